// Single-pass readers of the shipping-assistant service's two large answers,
// straight from their UTF-8 bytes without building a document tree: a shop
// with thousands of waiting parcels answers a megabyte of JSON, and building
// the tree and reading it back costs more than the transfer itself.
//
// They read exactly what the document-tree readers read: the same checking
// cursor and the same conversions of strings and numbers (json.h; a member
// read as text takes a string's text, or a number or Boolean as written; a
// missing one reads empty), and they validate the whole text on the way.
// Each answers false when the text is not valid JSON or is laid out in a way
// they leave to the tree reader (a member read as text that holds an object
// or array, a tradesTogether element that is no object or has a member name
// that is not plain ASCII); the caller then
// reads the text with the tree, which also gives the error for text that is
// not JSON. A body's leading byte-order mark is the caller's to drop
// (WithoutUtf8Bom), as for the tree.
#pragma once

#include "json.h"
#include "shared_types.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The trade-detail answer: Success as "data" present and "result" = 100;
// on success (or whatever the result when AnyResult), one record per package
// appended to Orders, to Trades when given its package's trade ids and to
// Numbers when given all its numbers (as ParseTaobaoTrades does). Nothing is
// appended when it answers false.
bool ReadTradeDetailAnswer(const QByteArray& Utf8, bool& Success, QList<TOrderInfo>& Orders,
                           bool AnyResult = false, QList<QStringList>* Trades = nullptr,
                           QList<QStringList>* Numbers = nullptr);

// The trade-query answer: Success as "result" = 100; on success the compact
// JSON text of "tradesTogether" of "data" with each element's "tids"
// replaced by the text of its "togetherId" (TogetherIds; empty when the
// array is missing or empty) and the text of "randCacheKey" of "data".
bool ReadTradeQueryAnswer(const QByteArray& Utf8, bool& Success, QByteArray& TogetherIds,
                          QString& RandCacheKey);
// The same from the answer's document tree, for any layout: an element of
// "tradesTogether" that is no object stands for an empty one. For an answer
// the one-pass reader takes, the same bytes.
void ReadTradeQueryRoot(const TJsonObject& Root, bool& Success, QByteArray& TogetherIds,
                        QString& RandCacheKey);
