// The text a seller reads for an error that ends a command: "网络故障" for a
// transport failure, with the transport's own words in brackets after it;
// "服务应答无法读取" for an unreadable answer, with the reader's detail; the
// program's own errors as they are.
#pragma once

#include <QString>
#include <exception>

QString SellerErrorText(const std::exception& E);
