// The process's format settings: date-time texts the program writes and
// reads back itself.
#include "format_settings.h"
#include "test_util.h"

#include <gtest/gtest.h>

namespace {

// With default settings the expected texts put the date as year/month/day and the time as
// hours:minutes:seconds, with month, day and hour unpadded and minutes and seconds padded to two
// digits; only the mark between date parts follows DateSeparator.
TEST(FormatSettings, WritesShortDateAndLongTimeWithTheDateSeparator) {
    TFormatSettings fmt;
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2020, 12, 3), QTime(8, 5, 9)), fmt),
              QStringLiteral("2020/12/3 8:05:09"));
    fmt.DateSeparator = u'-';
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2020, 12, 3), QTime(8, 5, 9)), fmt),
              QStringLiteral("2020-12-3 8:05:09"));
    // Midnight: the date alone.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2020, 12, 3), QTime(0, 0)), fmt),
              QStringLiteral("2020-12-3"));
}

// An invalid expected value marks a text that must be refused: the rows show blanks around the
// text trimmed, seconds and milliseconds optional, the two-digit year 20 read as 2020, and slashes
// refused once DateSeparator is '-'.
TEST(FormatSettings, ReadsWhatItWritesAndTheServicesTexts) {
    TFormatSettings fmt;
    fmt.DateSeparator = u'-';
    const struct {
        const char* Text;
        QDateTime Value; // invalid: not readable
    } cases[] = {
        {"2020-12-13 10:00:00", QDateTime(QDate(2020, 12, 13), QTime(10, 0))},
        {"2020-12-3 8:05:09", QDateTime(QDate(2020, 12, 3), QTime(8, 5, 9))},
        {" 2020-12-13 ", QDateTime(QDate(2020, 12, 13), QTime(0, 0))},
        {"2020-12-13 23:59", QDateTime(QDate(2020, 12, 13), QTime(23, 59))},
        {"2020-12-13 10:00:00.250", QDateTime(QDate(2020, 12, 13), QTime(10, 0, 0, 250))},
        {"20-12-13", QDateTime(QDate(2020, 12, 13), QTime(0, 0))},
        {"2020/12/13", QDateTime()},
        {"2020-13-01", QDateTime()},
        {"2020-12-13 25:00:00", QDateTime()},
        {"", QDateTime()},
        {"昨天", QDateTime()},
    };
    for (const auto& c : cases) {
        QDateTime v;
        const bool ok = TryStrToDateTime(QString::fromUtf8(c.Text), v, fmt);
        // The flag is checked for every row and the value only where reading succeeded; the row's
        // text goes into the message so a failure names it.
        EXPECT_EQ(ok, c.Value.isValid()) << c.Text;
        if (ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
    const QDateTime t(QDate(2021, 1, 2), QTime(3, 4, 5));
    QDateTime back;
    ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(t, fmt), back, fmt));
    EXPECT_EQ(back, t);
}

// The dot is the decimal mark and blanks around a number are ignored; a comma or a currency sign
// makes the read fail, and StrToIntDef gives back its default for text that is no integer.
TEST(FormatSettings, Numbers) {
    double v = -1;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral(" 19.90 "), v));
    EXPECT_DOUBLE_EQ(v, 19.9);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("19,90"), v));
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("¥19"), v));
    EXPECT_EQ(StrToIntDef(QStringLiteral(" 12 "), 2), 12);
    EXPECT_EQ(StrToIntDef(QStringLiteral("x"), 2), 2);
}

} // namespace
