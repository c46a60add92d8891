// The text a seller reads for an error that ends a command: the transport's
// and the JSON reader's own (English) words only follow a Chinese text in
// brackets; the program's own errors already speak Chinese.
#pragma once

#include <QString>
#include <exception>

QString SellerErrorText(const std::exception& E);
