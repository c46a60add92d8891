// The process's format settings: how the program writes and reads back its
// own date-time and number texts (the order filter's period, pay times and
// amounts of the order list). Texts exchanged with services use fixed
// formats and never go through here. The main window sets "-" as date
// separator at start; everything runs on the UI thread.
#pragma once

#include <QDateTime>
#include <QString>
#include <stdexcept>

struct TFormatSettings {
    // "/" in ShortDateFormat stands for DateSeparator, ":" in LongTimeFormat
    // for TimeSeparator (Qt's letters otherwise: yyyy, M, d, H, mm, ss).
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("yyyy/M/d");
    QString LongTimeFormat = QStringLiteral("H:mm:ss");
    QChar DecimalSeparator = u'.';
};

// The one object of the process.
TFormatSettings& FormatSettings();

// Short date, a space, long time; the time is left out at exactly midnight.
QString DateTimeToStr(const QDateTime& Value, const TFormatSettings& Fmt = FormatSettings());
QString DateToStr(const QDate& Value, const TFormatSettings& Fmt = FormatSettings());

// Reads a date, a date and a time, or a time alone (on 1899-12-30) written
// with the settings' separators in the order of the short date format. The
// year may have two digits (50 and above: 19xx); a date of two numbers is
// month and day of the current year. The time is H:m, H:m:s or H:m:s.zzz.
// False for anything else or an impossible date or time.
bool TryStrToDateTime(const QString& Text, QDateTime& Value,
                      const TFormatSettings& Fmt = FormatSettings());
// A decimal number with the settings' decimal separator, blanks around
// allowed.
bool TryStrToFloat(const QString& Text, double& Value,
                   const TFormatSettings& Fmt = FormatSettings());
// A decimal integer (blanks around allowed); Default when it is none.
int StrToIntDef(const QString& Text, int Default);

// A date-time text of a service that names no date and time (a day 32, a
// 30 February, an hour 25, or no date at all): the date conversion error. Its
// text is the seller's: "服务应答无法读取（<What>“<Value>”不是有效的日期和时间）",
// the value with control characters escaped and cut after 64 characters.
class EDateTimeError : public std::runtime_error {
  public:
    EDateTimeError(const QString& What, const QString& Value);
};
