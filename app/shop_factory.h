// Creates the shop-platform manager of the platform chosen at login.
#pragma once

#include "shop_manager_base.h"

#include <memory>

// Null, with the reason in Error, when the platform is not available.
std::unique_ptr<TShopManagerBase> CreateShopManager(TShopPlatform Platform, QString& Error);
