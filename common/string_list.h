// The splitting rules of a delimited string list (non-strict): leading blanks
// are skipped; an item ends at the delimiter or at any character with a code
// of 32 or less; a run that starts with the quote character is one item up to
// the closing quote, quotes removed and a doubled quote read as one; a
// delimiter at the very end adds one empty item.
#pragma once

#include <QString>
#include <QStringList>

QStringList SplitDelimitedText(const QString& Text, QChar Delimiter, QChar QuoteChar = u'"');

// The text a delimited string list gives for Items, the inverse of
// SplitDelimitedText: items joined by Delimiter, an item that holds the
// delimiter, the quote character or a character with a code of 32 or less
// written between quote characters with its quotes doubled; every other
// item as it is (so items without those characters join plainly).
QString JoinDelimitedText(const QStringList& Items, QChar Delimiter, QChar QuoteChar = u'"');
