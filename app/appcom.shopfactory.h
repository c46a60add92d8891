// Creates the shop-platform manager of the platform chosen at login.
#pragma once

#include "appcom.shopport.h"

#include <functional>

// Null, with the reason in Error, when the platform is not available.
std::unique_ptr<TShopPort> CreateShopManager(TShopPlatform Platform, QString& Error);
