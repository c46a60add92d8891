// The order filter: each way of narrowing the order list, the filter
// window's values, and the main window's filter command.
#include "clock.h"
#include "dialogs.h"
#include "format_settings.h"
#include "login_window.h"
#include "main_window.h"
#include "order_filter.h"
#include "order_filter_window.h"
#include "order_rows.h"
#include "seller_input.h"
#include "test_util.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Once the filter window is the active window, its page Page chosen by a
// click on its tab.
bool ChoosePage(TFrm_filter* W, int Page) {
    // False when there is no window, it does not become active in time, or the tab cannot be
    // clicked; the tab is only clicked once the window is active.
    return W && QTest::qWaitForWindowActive(W) && ChooseTab(W->PageControl1, Page);
}

// The day picked from Picker's calendar as a seller does: a click on the
// picker's arrow opens the calendar, the arrow keys walk to the day and
// Return takes it.
bool PickDay(QDateEdit* Picker, QDate Day) {
    // The picker is drawn and hit-tested as a combo box.
    QStyleOptionComboBox box;
    // The option is filled from the picker itself and marked editable with all parts, so the style
    // computes the arrow's rectangle where the picker draws it.
    box.initFrom(Picker);
    box.editable = true;
    box.subControls = QStyle::SC_All;
    const QRect arrow = Picker->style()->subControlRect(QStyle::CC_ComboBox, &box,
                                                        QStyle::SC_ComboBoxArrow, Picker);
    ClickOn(Picker, arrow.center());
    QCalendarWidget* calendar = Picker->calendarWidget();
    // The calendar's top-level window is the popup; without a calendar there is no popup and the
    // pick fails.
    QWidget* popup = calendar ? calendar->window() : nullptr;
    if (!popup || !QTest::qWaitForWindowExposed(popup))
        return false;
    // Keys go to the popup's own window, where the calendar has focus.
    QWindow* keys = popup->windowHandle();
    auto shown = [calendar] { return calendar->selectedDate(); };
    // Page Down or Page Up moves a month at a time until year and month match; from 2020-12-14 to
    // 2020-12-13 this loop does nothing and one Left follows.
    while (shown().year() != Day.year() || shown().month() != Day.month())
        QTest::keyClick(keys, shown() < Day ? Qt::Key_PageDown : Qt::Key_PageUp);
    // Then Right or Left walks a day at a time to the day itself.
    while (shown() != Day)
        QTest::keyClick(keys, shown() < Day ? Qt::Key_Right : Qt::Key_Left);
    QTest::keyClick(keys, Qt::Key_Return);
    // Return must close the popup and leave the day in the picker.
    return QTest::qWaitFor([popup] { return !popup->isVisible(); }) && Picker->date() == Day;
}

// Time typed into Picker over its hours, chosen by a double click.
bool TypeTime(QTimeEdit* Picker, QTime Time) {
    // The time edit's inner line edit, which the double click lands on.
    auto* text = Picker->findChild<QLineEdit*>();
    if (!text)
        return false;
    // One digit's width plus 2 px in from the left, halfway down: inside the hours, which a double
    // click selects.
    const QPoint hours(text->fontMetrics().horizontalAdvance(u'0') + 2, text->height() / 2);
    QWidget* top = Picker->window();
    // The double click goes through the top-level window at the point mapped into it, as the
    // window system would deliver it.
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       text->mapTo(top, hours));
    // A window that closed meanwhile leaves nothing to type into.
    if (!Picker->hasFocus())
        return false;
    // The whole time is typed in the picker's own display format, so each section gets text in the
    // form the picker expects.
    Type(Time.toString(Picker->displayFormat()));
    return Picker->time() == Time;
}

// The period From to To entered as a seller does: each day picked from its
// calendar, each time typed.
bool EnterPeriod(TFrm_filter* W, const QDateTime& From, const QDateTime& To) {
    // Start day, start time, end day, end time, in that order; the first step that fails ends the
    // entry with false.
    return PickDay(W->dt_startday, From.date()) && TypeTime(W->dt_starttime, From.time()) &&
           PickDay(W->dt_endday, To.date()) && TypeTime(W->dt_endtime, To.time());
}

const QString Sn1 = QStringLiteral("201212-000000000000001");
const QString Sn2 = QStringLiteral("201212-000000000000002");
// Differs from the other two in its date part as well.
const QString Sn3 = QStringLiteral("201213-000000000000003");
// Matches no row of the fixture.
const QString Missing = QStringLiteral("999999-000000000000000");

class OrderFilter : public ::testing::Test {
  protected:
    // Dialogs are answered, dates are written with '-', and the clock is fixed at 2020-12-14
    // 09:00. The rows' pay times are 12-12 23:30, 12-13 0:30 and 12-13 10:00, their amounts 19.90,
    // 20 and 5.5, their messages 加急, none and 送人 加急.
    void SetUp() override {
        TDialogs::SetAnswering(true);
        FormatSettings().DateSeparator = u'-';
        Clock.Set(QDateTime(QDate(2020, 12, 14), QTime(9, 0)));
        TClock::SetInstance(&Clock);
        View.setColumnCount(ordcol::Count);
        // Captions out of order, so renumbering shows.
        AddOrderRow(&View,
                    {Sn1, QStringLiteral("张三"), QStringLiteral("13800000001"),
                     QStringLiteral("广东省 深圳市 南山区 科技园8栋"), QStringLiteral("加急"),
                     QStringLiteral("2020-12-12 23:30:00"), QStringLiteral("19.90")},
                    QStringLiteral("7"));
        AddOrderRow(&View,
                    {Sn2, QStringLiteral("李四"), QStringLiteral("13900000002"),
                     QStringLiteral("浙江省 杭州市 西湖区 文三路"), QString(),
                     QStringLiteral("2020-12-13 0:30:00"), QStringLiteral("20")},
                    QStringLiteral("8"));
        AddOrderRow(&View,
                    {Sn3, QStringLiteral("王五"), QStringLiteral("13700000003"),
                     QStringLiteral("江苏省 苏州市 工业园区 星湖街"), QStringLiteral("送人 加急"),
                     QStringLiteral("2020-12-13 10:00:00"), QStringLiteral("5.5")},
                    QStringLiteral("9"));
    }
    // Undoes each step of SetUp, which lets the table test below rebuild the fixture between
    // cases.
    void TearDown() override {
        TClock::SetInstance(nullptr);
        FormatSettings() = TFormatSettings();
        TDialogs::SetAnswering(false);
    }

    // Holds no time until SetUp sets one.
    TFixedClock Clock{QDateTime()};
    QTreeWidget View;
};

struct TFilterCase {
    const char* Name;
    // One of the oft_ pages, handed to ApplyOrderFilter with Filters.
    int Type;
    QStringList Filters;
    QStringList Kept;     // order numbers left, in list order
    bool Renumbered;      // captions 1..n, rows ticked
    QStringList Messages; // shown
};

TEST_F(OrderFilter, EachWayOfNarrowing) {
    const QStringList all = {Sn1, Sn2, Sn3};
    const TFilterCase cases[] = {
        {"keyword in the name", oft_Keyword, {"0", QStringLiteral("张")}, {Sn1}, true, {}},
        {"keyword in the address", oft_Keyword, {"1", QStringLiteral("杭州")}, {Sn2}, true, {}},
        {"keyword in the message",
         oft_Keyword,
         {"2", QStringLiteral(" 加急 ")},
         {Sn1, Sn3},
         true,
         {}},
        {"keyword in the phone", oft_Keyword, {"3", QStringLiteral("1390")}, {Sn2}, true, {}},
        {"field not a number: the message",
         oft_Keyword,
         {"x", QStringLiteral("送人")},
         {Sn3},
         true,
         {}},
        {"keyword is case-sensitive", oft_Keyword, {"1", QStringLiteral("abc")}, {}, true, {}},
        {"keyword of blanks changes nothing",
         oft_Keyword,
         {"3", QStringLiteral("   ")},
         all,
         false,
         {}},
        {"one line changes nothing", oft_Keyword, {"0"}, all, false, {}},
        {"field outside 0 to 3 deletes nothing",
         oft_Keyword,
         {"7", QStringLiteral("张")},
         all,
         true,
         {}},
        {"no row matches: empty list", oft_Keyword, {"0", QStringLiteral("赵六")}, {}, true, {}},
        {"period across midnight",
         oft_PayTime,
         {QStringLiteral("2020-12-12 23:00:00"), QStringLiteral("2020-12-13 1:00:00")},
         {Sn1, Sn2},
         true,
         {}},
        {"period bounds are strict",
         oft_PayTime,
         {QStringLiteral("2020-12-12 23:30:00"), QStringLiteral("2020-12-13 10:00:00")},
         {Sn2},
         true,
         {}},
        {"period from a midnight text",
         oft_PayTime,
         {QStringLiteral("2020-12-13"), QStringLiteral("2020-12-14")},
         {Sn2, Sn3},
         true,
         {}},
        {"period the wrong way round",
         oft_PayTime,
         {QStringLiteral("2020-12-14"), QStringLiteral("2020-12-13")},
         all,
         false,
         {QStringLiteral("起始时间不应大于结束时间!")}},
        {"amount bounds are inclusive", oft_Amount, {"6", "20"}, {Sn1, Sn2}, true, {}},
        {"amount low equal to a row's", oft_Amount, {"20", "30"}, {Sn2}, true, {}},
        {"amount bound not a number is 0", oft_Amount, {"abc", "10"}, {Sn3}, true, {}},
        {"amount bounds the wrong way round",
         oft_Amount,
         {"30", "20"},
         all,
         false,
         {QStringLiteral("起始价格不应大于结束价格!")}},
        {"discount page only renumbers", oft_Discount, {"0", "1"}, all, true, {}},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture is torn down and rebuilt for each case, so every case starts from the three
        // unticked rows captioned 7, 8 and 9.
        TearDown();
        View.clear();
        SetUp();
        // Clears messages left from earlier cases so only this case's ones are compared.
        TDialogs::ClearShown();
        ApplyOrderFilter(c.Type, &View, c.Filters);
        EXPECT_EQ(Column(&View, ordcol::OrderSn), c.Kept);
        EXPECT_EQ(TDialogs::Shown(), c.Messages);
        // A list that was filtered is renumbered 1 to n in its new order.
        if (c.Renumbered) {
            QStringList numbers;
            for (int i = 0; i < c.Kept.size(); ++i)
                numbers << QString::number(i + 1);
            EXPECT_EQ(Column(&View, ordcol::Caption), numbers);
            // Ticks are checked only where rows were removed and the page is not the discount
            // page.
            if (c.Type != oft_Discount && c.Kept.size() < 3) {
                EXPECT_EQ(Ticks(&View), QList<bool>(c.Kept.size(), true));
            }
        } else {
            // A filter that changed nothing keeps the old captions and ticks no row.
            EXPECT_EQ(Column(&View, ordcol::Caption), (QStringList{"7", "8", "9"}));
            EXPECT_EQ(Ticks(&View), QList<bool>(3, false));
        }
    }
}

TEST_F(OrderFilter, PayTimeThatCannotBeReadCountsAsTodayMidnight) {
    // Unreadable as a time, this counts as today's midnight, 2020-12-14 00:00 by the fixed clock,
    // which lies inside 12-13 23:00 to 12-14 1:00; the other two rows' times fall outside it.
    View.topLevelItem(0)->setText(ordcol::PayTime, QStringLiteral("昨天"));
    ApplyOrderFilter(oft_PayTime, &View,
                     {QStringLiteral("2020-12-13 23:00:00"), QStringLiteral("2020-12-14 1:00:00")});
    EXPECT_EQ(Column(&View, ordcol::OrderSn), QStringList{Sn1});
}

TEST_F(OrderFilter, OrderNumbersKeepTheirRowsAndReportTheMissing) {
    // Cleared first, so the text checked below comes from the filter.
    QGuiApplication::clipboard()->clear();
    // The leading blank of Sn3 is ignored and the empty entry finds nothing; the rows stay in list
    // order, Sn1 before Sn3, not in the order given.
    ApplyOrderFilter(oft_OrderNumbers, &View, {QStringLiteral(" ") + Sn3, QString(), Missing, Sn1});
    EXPECT_EQ(Column(&View, ordcol::OrderSn), (QStringList{Sn1, Sn3}));
    EXPECT_EQ(Column(&View, ordcol::Caption), (QStringList{"1", "2"}));
    EXPECT_EQ(Ticks(&View), (QList<bool>{true, true}));
    // The confirmation comes first, then one message naming each missing number; the clipboard
    // receives the missing numbers each followed by a newline.
    EXPECT_EQ(
        TDialogs::Shown(),
        (QStringList{QStringLiteral("是否删除以下没有输入的订单"),
                     Missing + QStringLiteral("未找到\n未找到的订单号已复制到剪贴板!!!!!!!!!!")}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Missing + u'\n');
}

TEST_F(OrderFilter, OrderNumbersCancelledOrEmpty) {
    // The confirmation is answered No: no row is deleted and even the captions stay as they were.
    TDialogs::QueueAnswer(false);
    ApplyOrderFilter(oft_OrderNumbers, &View, {Sn1});
    EXPECT_EQ(Column(&View, ordcol::Caption), (QStringList{"7", "8", "9"}));
    EXPECT_EQ(View.topLevelItemCount(), 3);

    // An empty list deletes no row yet still renumbers 1, 2, 3.
    ApplyOrderFilter(oft_OrderNumbers, &View, {});
    EXPECT_EQ(Column(&View, ordcol::OrderSn), (QStringList{Sn1, Sn2, Sn3}));
    EXPECT_EQ(Column(&View, ordcol::Caption), (QStringList{"1", "2", "3"}));
}

TEST_F(OrderFilter, OfRowsWithTheSameNumberTheLastStays) {
    // A second row carrying Sn1, added after the other three.
    QTreeWidgetItem* twin = AddOrderRow(&View, {Sn1, QStringLiteral("张三二")});
    ApplyOrderFilter(oft_OrderNumbers, &View, {Sn1});
    // Only one row is left, the later of the two with Sn1.
    ASSERT_EQ(View.topLevelItemCount(), 1);
    EXPECT_EQ(View.topLevelItem(0), twin);
}

TEST(OrderNumbers, PickedOutOfAnyText) {
    // The second number spans two literals that join into one unbroken text; the trailing number,
    // shorter than the others, is not picked.
    EXPECT_EQ(PickOrderNumbers(QStringLiteral("单号：201212-000000000000001，还有201212-"
                                              "000000000000002 谢谢\n201212-00000000000000")),
              (QStringList{Sn1, Sn2}));
    // Full-width digits are not taken as digits.
    EXPECT_TRUE(PickOrderNumbers(QStringLiteral("２０１２１２-000000000000001")).isEmpty());
}

// The same fixture, for tests of the filter window itself.
class FilterWindow : public OrderFilter {};

TEST_F(FilterWindow, ValuesOfEachPage) {
    TFilterPopup popup;
    TFrm_filter* w = popup.Window();
    // Defaults: today from midnight to 23:59:59, the message field, no
    // discount tab.
    EXPECT_EQ(popup.StartTime(), QDateTime(QDate(2020, 12, 14), QTime(0, 0)));
    EXPECT_EQ(popup.EndTime(), QDateTime(QDate(2020, 12, 14), QTime(23, 59, 59)));
    EXPECT_EQ(w->cb_filterkey->currentText(), QStringLiteral("留言过滤"));
    EXPECT_FALSE(w->PageControl1->isTabVisible(oft_Discount));

    w->mm_Filter->setPlainText(QStringLiteral("请发 ") + Sn1 + QStringLiteral("，") + Sn2 +
                               QStringLiteral(" 两单\n其他"));
    w->PageControl1->setCurrentIndex(oft_OrderNumbers);
    // Reads the current page; for order numbers it also replaces the memo's text with the numbers
    // picked out of it, one per line.
    popup.TakeValues();
    EXPECT_EQ(popup.FilterType(), oft_OrderNumbers);
    EXPECT_EQ(popup.FilterList(), (QStringList{Sn1, Sn2}));
    EXPECT_EQ(w->mm_Filter->toPlainText(), Sn1 + u'\n' + Sn2);

    TFilterPopup keyword;
    keyword.Window()->PageControl1->setCurrentIndex(oft_Keyword);
    keyword.Window()->cb_filterkey->setCurrentIndex(off_Phone);
    keyword.Window()->ed_key->setText(QStringLiteral(" 138 "));
    keyword.TakeValues();
    // The field number as text, then the keyword with its blanks kept; off_Phone comes out as 3.
    EXPECT_EQ(keyword.FilterList(), (QStringList{"3", " 138 "}));

    TFilterPopup period;
    period.SetStartTime(QDateTime(QDate(2020, 12, 13), QTime(0, 0)));
    period.SetEndTime(QDateTime(QDate(2020, 12, 13), QTime(8, 5, 9)));
    period.Window()->PageControl1->setCurrentIndex(oft_PayTime);
    period.TakeValues();
    // A start at midnight is given as the date alone; the end's hour is written without a leading
    // zero.
    EXPECT_EQ(period.FilterList(),
              (QStringList{QStringLiteral("2020-12-13"), QStringLiteral("2020-12-13 8:05:09")}));
    // The end time keeps what was set.
    EXPECT_EQ(period.EndTime(), QDateTime(QDate(2020, 12, 13), QTime(8, 5, 9)));

    TFilterPopup amount;
    amount.Window()->PageControl1->setCurrentIndex(oft_Amount);
    amount.Window()->paystart->setValue(-5);
    amount.Window()->payend->setValue(120);
    amount.TakeValues();
    // Amounts are passed on as entered, a negative one included.
    EXPECT_EQ(amount.FilterList(), (QStringList{"-5", "120"}));
}

TEST_F(FilterWindow, AFileDroppedOnTheMemoIsLoaded) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("orders.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((Sn3 + QStringLiteral(",") + Sn1).toUtf8());
    f.close();
    TFilterPopup popup;
    popup.Window()->mm_Filter->setPlainText(QStringLiteral("旧内容"));
    // The file's text replaces the memo's old text.
    ASSERT_TRUE(popup.Window()->LoadMemoFile(file));
    popup.TakeValues();
    // The numbers keep the order they had in the file.
    EXPECT_EQ(popup.FilterList(), (QStringList{Sn3, Sn1}));
}

TEST_F(FilterWindow, PopupReturnsOnlyOnOk) {
    TFilterPopup popup;
    // Asks for the discount tab, hidden by default.
    popup.SetDisCount(true);
    bool active = false;
    // The queued call runs inside popup's modal wait, once the window is shown.
    QTimer::singleShot(0, [&] {
        TFrm_filter* w = popup.Window();
        active = ChoosePage(w, oft_Amount);
        EXPECT_EQ(w->pos(), QPoint(40, 60));
        EXPECT_TRUE(w->PageControl1->isTabVisible(oft_Discount));
        // To look at.
        w->PageControl1->setCurrentIndex(oft_OrderNumbers);
        // Screenshots of three pages, for a person to look at; nothing checks them.
        w->grab().save(ShotPath(QStringLiteral("order_filter.png")));
        w->PageControl1->setCurrentIndex(oft_PayTime);
        w->grab().save(ShotPath(QStringLiteral("order_filter_time.png")));
        w->PageControl1->setCurrentIndex(oft_Amount);
        w->grab().save(ShotPath(QStringLiteral("order_filter_amount.png")));
        ClickOn(w->paystart);
        // Only the low bound is typed; the high bound stays 0, as FilterList shows below.
        Type(QStringLiteral("12"));
        ClickOn(w->Button1);
        // Should the click not close it, the test goes on (and fails).
        if (w->isVisible())
            w->reject();
    });
    // Shown at 40, 60, returning true because Button1 closed it.
    EXPECT_TRUE(popup.popup(40, 60));
    EXPECT_TRUE(active);
    EXPECT_EQ(popup.FilterType(), oft_Amount);
    EXPECT_EQ(popup.FilterList(), (QStringList{"12", "0"}));

    TFilterPopup cancelled;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(cancelled.Window()));
        // Button2 closes the window; popup then returns false and leaves the list empty.
        ClickOn(cancelled.Window()->Button2);
        if (cancelled.Window()->isVisible())
            cancelled.Window()->reject();
    });
    EXPECT_FALSE(cancelled.popup(0, 0));
    EXPECT_TRUE(cancelled.FilterList().isEmpty());
}

} // namespace

namespace {

// The filter window the main window has open.
TFrm_filter* OpenFilterWindow() {
    // Null when no modal widget is open or the one open is no filter window.
    return qobject_cast<TFrm_filter*>(QApplication::activeModalWidget());
}

// The main window as a seller has it: shown and active, the order page
// holding the fixture's rows (the sign-in is left out: cancelled).
class FilterButton : public OrderFilter {
  protected:
    void SetUp() override {
        OrderFilter::SetUp();
        Form = std::make_unique<TForm1>(Dir.path());
        // The sign-in is refused at once, and terminating does nothing, so the main window stays
        // open for the test.
        Form->LoginDialog = [](TLoginParam&) { return false; };
        Form->OnTerminate = [] {};
        ASSERT_TRUE(ShownActive(Form.get()));
        // Waits for the refused sign-in to be fully handled before the order list is filled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Terminated(); }));
        for (int i = 0; i < View.topLevelItemCount(); ++i)
            Form->Lv_orderlist->addTopLevelItem(View.topLevelItem(i)->clone());
    }
    void TearDown() override {
        Form.reset();
        OrderFilter::TearDown();
    }
    // Presses "筛选订单"; While runs in the filter window once it is open.
    // The window is closed as "取消" should While leave it open.
    void Filter(const std::function<void(TFrm_filter*)>& While) {
        // Queued before the click, so it runs inside the filter window's modal wait; rejecting a
        // window left open lets the click return.
        QTimer::singleShot(0, Form.get(), [While] {
            TFrm_filter* w = OpenFilterWindow();
            EXPECT_TRUE(w);
            if (!w)
                return;
            While(w);
            if (w->isVisible())
                w->reject();
        });
        ClickOn(Form->btn_ordfilter);
    }
    QStringList Rows() const { return Column(Form->Lv_orderlist, ordcol::OrderSn); }

    QTemporaryDir Dir;
    std::unique_ptr<TForm1> Form;
};

struct TButtonCase {
    const char* Name;
    int Page;
    std::function<void(TFrm_filter*)> Enter;
    QStringList Kept;
    QStringList Shown;
};

TEST_F(FilterButton, FilterOnTheActiveWindowNarrowsTheList) {
    const TButtonCase cases[] = {
        {"keyword in the address",
         oft_Keyword,
         [](TFrm_filter* w) {
             PickItem(w->cb_filterkey, off_Address);
             ClickOn(w->ed_key);
             Type(QStringLiteral("杭州"));
         },
         {Sn2},
         {}},
        {"keyword in the message, the field offered first",
         oft_Keyword,
         [](TFrm_filter* w) {
             ClickOn(w->ed_key);
             Type(QStringLiteral("加急"));
         },
         {Sn1, Sn3},
         {}},
        {"order numbers typed into the memo, the deletion confirmed",
         oft_OrderNumbers,
         [](TFrm_filter* w) {
             ClickOn(w->mm_Filter);
             Type(Sn3 + QStringLiteral(", ") + Sn1);
             // Queued before OK, so the deletion's confirmation gets it.
             TDialogs::QueueAnswer(true); // OK to the confirmation
         },
         {Sn1, Sn3},
         {QStringLiteral("是否删除以下没有输入的订单")}},
        {"period",
         oft_PayTime,
         [](TFrm_filter* w) {
             EXPECT_TRUE(EnterPeriod(w, QDateTime(QDate(2020, 12, 13), QTime(0, 0)),
                                     QDateTime(QDate(2020, 12, 13), QTime(12, 0))));
         },
         {Sn2, Sn3},
         {}},
    };
    for (const TButtonCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The order list is filled afresh for each case.
        Form->Lv_orderlist->clear();
        for (int i = 0; i < View.topLevelItemCount(); ++i)
            Form->Lv_orderlist->addTopLevelItem(View.topLevelItem(i)->clone());
        TDialogs::ClearShown();
        bool chosen = false;
        Filter([&](TFrm_filter* w) {
            chosen = ChoosePage(w, c.Page);
            c.Enter(w);
            // Button1 applies the filter and closes the window.
            ClickOn(w->Button1);
        });
        EXPECT_TRUE(chosen);
        EXPECT_EQ(Rows(), c.Kept);
        QStringList numbers;
        for (int i = 0; i < c.Kept.size(); ++i)
            numbers << QString::number(i + 1);
        EXPECT_EQ(Column(Form->Lv_orderlist, ordcol::Caption), numbers);
        EXPECT_EQ(Ticks(Form->Lv_orderlist), QList<bool>(c.Kept.size(), true));
        EXPECT_EQ(TDialogs::Shown(), c.Shown);
    }
}

TEST_F(FilterButton, OpensUnderTheButtonOnThePeriodUsedLast) {
    QDateTime opened;
    Filter([&](TFrm_filter* w) {
        // At start: from this time yesterday up to now.
        opened = QDateTime(w->dt_startday->date(), w->dt_starttime->time());
        // The window opens at the button's lower left corner, in screen coordinates.
        EXPECT_EQ(w->pos(),
                  Form->btn_ordfilter->mapToGlobal(QPoint(0, Form->btn_ordfilter->height())));
        EXPECT_TRUE(ChoosePage(w, oft_PayTime));
        EXPECT_TRUE(EnterPeriod(w, QDateTime(QDate(2020, 12, 13), QTime(0, 0)),
                                QDateTime(QDate(2020, 12, 13), QTime(12, 0))));
        ClickOn(w->Button1);
    });
    EXPECT_EQ(opened, QDateTime(QDate(2020, 12, 13), QTime(9, 0)));
    EXPECT_EQ(Rows(), (QStringList{Sn2, Sn3}));

    // The next filter opens on the period used last; cancelled, it changes
    // nothing.
    Filter([&](TFrm_filter* w) {
        // The end fields show the end entered in the earlier filter.
        opened = QDateTime(w->dt_endday->date(), w->dt_endtime->time());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        // Button2 cancels; the list stays as the first filter left it.
        ClickOn(w->Button2);
    });
    EXPECT_EQ(opened, QDateTime(QDate(2020, 12, 13), QTime(12, 0)));
    EXPECT_EQ(Rows(), (QStringList{Sn2, Sn3}));
}

TEST_F(FilterButton, LosingActivationClosesTheWindowAsCancel) {
    struct TLeave {
        const char* Name;
        std::function<void(QWidget* Other)> Leave;
    };
    const TLeave cases[] = {
        {"another window of the program becomes active",
         [](QWidget* Other) {
             Other->show();
             Other->activateWindow();
         }},
        {"another program becomes active",
         [](QWidget*) {
             // Activating no window stands for activation moving to another program; synchronous
             // delivery handles it before the call returns.
             QWindowSystemInterface::handleWindowActivated<
                 QWindowSystemInterface::SynchronousDelivery>(nullptr);
         }},
    };
    for (const TLeave& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget other;
        bool closed = false;
        Filter([&](TFrm_filter* w) {
            EXPECT_TRUE(ChoosePage(w, oft_Keyword));
            ClickOn(w->ed_key);
            Type(QStringLiteral("张"));
            c.Leave(&other);
            // Waits up to 3 s for the window to close itself.
            closed = QTest::qWaitFor([w] { return !w->isVisible(); }, 3000);
        });
        EXPECT_TRUE(closed);
        // The typed keyword was never applied: all rows stay, and so do their captions.
        EXPECT_EQ(Rows(), (QStringList{Sn1, Sn2, Sn3}));
        EXPECT_EQ(Column(Form->Lv_orderlist, ordcol::Caption), (QStringList{"7", "8", "9"}));
        // The main window is the seller's again.
        other.hide();
        // Activation is handed back so the next case starts from the main window.
        Form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
}

} // namespace
