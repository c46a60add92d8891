/*
 * Builds the filter dialog and the controller that shows it. TFrm_filter lays out five tab pages,
 * whose indexes are read back as TOrderFilterType values, plus "筛选" and "取消" buttons. It rejects
 * itself when it loses activation, and it loads files dropped on the order-number memo.
 * TFilterPopup owns one window and seeds its period pickers. It shows the window modally at a
 * screen point, and on accept TakeValues turns the current page into texts that ApplyOrderFilter
 * parses.
 */
#include "order_filter_window.h"
#include "clock.h"
#include "format_settings.h"
#include "order_filter.h"
#include "text_codec.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <limits>

namespace {

// The two lines are joined by a newline, and the text can be selected with the mouse.
QLabel* Note(const QString& Line1, const QString& Line2, QWidget* Parent) {
    auto* l = new QLabel(Line1 + u'\n' + Line2, Parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QSpinBox* WholeNumber(const QString& Name, QWidget* Parent) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    // The full int range means typed values are never clamped; negative bounds are allowed.
    s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Room for amounts, not for the widest whole number.
    s->setMinimumWidth(90);
    return s;
}

QHBoxLayout* Range(const QString& Caption, QSpinBox* From, QSpinBox* To, QWidget* Parent) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Caption, Parent));
    row->addWidget(From);
    row->addWidget(new QLabel(QStringLiteral("~"), Parent));
    row->addWidget(To);
    return row;
}

} // namespace

TFrm_filter::TFrm_filter(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("Frm_filter"));
    // A pop-up window with a sizing frame and no caption.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(319, 391);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    // Pages must be added in TOrderFilterType order, because TakeValues reads currentIndex as the
    // filter type.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Five tabs do not fit the window's width: the bar scrolls instead of
    // widening the window.
    PageControl1->setUsesScrollButtons(true);
    root->addWidget(PageControl1, 1);

    auto* numbers = new QWidget(PageControl1);
    auto* nl = new QVBoxLayout(numbers);
    nl->addWidget(Note(QStringLiteral("说明：在如下文本框中输入订单号（一行一个），点击"),
                       QStringLiteral("筛选后订单号不在该列表中的记录将不会显示。"), numbers));
    mm_Filter = new QPlainTextEdit(numbers);
    mm_Filter->setObjectName(QStringLiteral("mm_Filter"));
    mm_Filter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mm_Filter->setAcceptDrops(true);
    // Drops arrive at the viewport of a QPlainTextEdit, not at the edit itself, so the filter is
    // installed there.
    mm_Filter->viewport()->installEventFilter(this);
    nl->addWidget(mm_Filter, 1);
    PageControl1->addTab(numbers, QStringLiteral("订单筛选"));

    auto* keyword = new QWidget(PageControl1);
    auto* kl = new QVBoxLayout(keyword);
    kl->addWidget(Note(QStringLiteral("说明：在如下文本框中输入特定的文字或符号，点击筛"),
                       QStringLiteral("选后只有地址或卖家留言中包含此关键字才会显示。"), keyword));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(new QLabel(QStringLiteral("筛选字段"), keyword));
    cb_filterkey = new QComboBox(keyword);
    cb_filterkey->setObjectName(QStringLiteral("cb_filterkey"));
    // The item order must follow TOrderFilterField, because the current index is sent as the field
    // number.
    cb_filterkey->addItems({QStringLiteral("姓名过滤"), QStringLiteral("地址过滤"),
                            QStringLiteral("留言过滤"), QStringLiteral("手机号过滤")});
    cb_filterkey->setCurrentIndex(off_Memo);
    fieldRow->addWidget(cb_filterkey, 1);
    kl->addLayout(fieldRow);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(new QLabel(QStringLiteral("筛选关键字："), keyword));
    ed_key = new QLineEdit(keyword);
    ed_key->setObjectName(QStringLiteral("ed_key"));
    keyRow->addWidget(ed_key, 1);
    kl->addLayout(keyRow);
    kl->addStretch();
    PageControl1->addTab(keyword, QStringLiteral("暗号筛选"));

    auto* period = new QWidget(PageControl1);
    auto* pl = new QVBoxLayout(period);
    // The pickers are parented to the period page, which owns them.
    auto dayPicker = [period](const QString& Name) {
        auto* d = new QDateEdit(period);
        d->setObjectName(Name);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    auto timePicker = [period](const QString& Name) {
        auto* t = new QTimeEdit(period);
        t->setObjectName(Name);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    dt_startday = dayPicker(QStringLiteral("dt_startday"));
    dt_starttime = timePicker(QStringLiteral("dt_starttime"));
    dt_endday = dayPicker(QStringLiteral("dt_endday"));
    dt_endtime = timePicker(QStringLiteral("dt_endtime"));
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel(QStringLiteral("起始时间："), period));
    startRow->addWidget(dt_startday);
    startRow->addWidget(dt_starttime);
    pl->addLayout(startRow);
    auto* endRow = new QHBoxLayout;
    endRow->addWidget(new QLabel(QStringLiteral("结束时间："), period));
    endRow->addWidget(dt_endday);
    endRow->addWidget(dt_endtime);
    pl->addLayout(endRow);
    pl->addStretch();
    PageControl1->addTab(period, QStringLiteral("时间筛选"));

    auto* amount = new QWidget(PageControl1);
    auto* al = new QVBoxLayout(amount);
    paystart = WholeNumber(QStringLiteral("paystart"), amount);
    payend = WholeNumber(QStringLiteral("payend"), amount);
    al->addLayout(Range(QStringLiteral("实付金额在："), paystart, payend, amount));
    al->addStretch();
    PageControl1->addTab(amount, QStringLiteral("金额筛选"));

    auto* discount = new QWidget(PageControl1);
    auto* dl = new QVBoxLayout(discount);
    se_disstart = WholeNumber(QStringLiteral("se_disstart"), discount);
    se_disend = WholeNumber(QStringLiteral("se_disend"), discount);
    dl->addLayout(Range(QStringLiteral("优惠金额在："), se_disstart, se_disend, discount));
    dl->addStretch();
    PageControl1->addTab(discount, QStringLiteral("优惠筛选"));
    // The discount page is offered only when the caller asks for it.
    PageControl1->setTabVisible(oft_Discount, false);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    Button1 = new QPushButton(QStringLiteral("筛选"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    bottom->addWidget(Button1);
    bottom->addWidget(Button2);
    // With no frame to drag, the grip is how the window is resized.
    bottom->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    root->addLayout(bottom);
    // The result set here is what exec returns to TFilterPopup::popup.
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// When the file cannot be opened, this returns false and the memo keeps its text.
bool TFrm_filter::LoadMemoFile(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // Files saved by Windows tools are often GBK; UTF-8 is tried first.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence is enough to decode the whole file again as GBK.
    if (utf8.hasError())
        text = DecodeText(bytes, QStringLiteral("gbk"));
    mm_Filter->setPlainText(text);
    return true;
}

void TFrm_filter::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    // Closing ("筛选" or "取消") hides the window while it is still the
    // active one, and the activation change that brings arrives while it is
    // still visible. Hiding marks it hidden first, though: that change is the
    // closing itself, not the seller turning to another window, and must not
    // overturn "筛选".
    if (Event->type() != QEvent::ActivationChange || isHidden() || !isVisible() || isActiveWindow())
        return;
    // A date picker's calendar or a message box of ours is no leaving.
    const QWidget* modal = QApplication::activeModalWidget();
    // reject gives exec a rejected result, so popup returns false and no filter is applied.
    if (!QApplication::activePopupWidget() && (!modal || modal == this))
        reject();
}

bool TFrm_filter::eventFilter(QObject* Watched, QEvent* Event) {
    // Only drops carrying URLs are taken over; a plain text drop goes on to the default handling
    // and is inserted as text.
    if (Watched == mm_Filter->viewport() && Event->type() == QEvent::Drop) {
        const auto* drop = static_cast<QDropEvent*>(Event);
        if (drop->mimeData()->hasUrls()) {
            // Each file in turn: the last one's text stays.
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile() && url.toLocalFile().size() <= 254)
                    LoadMemoFile(url.toLocalFile());
            // The drop is consumed even when no file could be loaded.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// The window has no parent, so this object owns it; copying is deleted so it is never deleted
// twice. The period starts as today from 00:00:00 to 23:59:59.
TFilterPopup::TFilterPopup() : FWindow(new TFrm_filter) {
    const QDate today = TClock::Instance().Now().date();
    SetStartTime(QDateTime(today, QTime(0, 0)));
    SetEndTime(QDateTime(today, QTime(23, 59, 59)));
}

TFilterPopup::~TFilterPopup() {
    delete FWindow;
}

// The stored value and the pickers are kept in step; only TakeValues on the period page reads the
// pickers back.
void TFilterPopup::SetStartTime(const QDateTime& Value) {
    FStartTime = Value;
    FWindow->dt_startday->setDate(Value.date());
    FWindow->dt_starttime->setTime(Value.time());
}

void TFilterPopup::SetEndTime(const QDateTime& Value) {
    FEndTime = Value;
    FWindow->dt_endday->setDate(Value.date());
    FWindow->dt_endtime->setTime(Value.time());
}

// The window is moved before exec so it opens at the point. The discount tab is never hidden again
// here, so once shown it stays shown for this window's life.
bool TFilterPopup::popup(int X, int Y) {
    FWindow->move(X, Y);
    if (FDisCount)
        FWindow->PageControl1->setTabVisible(oft_Discount, true);
    // On rejection, FilterType and FilterList keep their earlier values.
    if (FWindow->exec() != QDialog::Accepted)
        return false;
    TakeValues();
    return true;
}

// Values are appended to Filters.
void TFilterPopup::TakeValues() {
    TFrm_filter* w = FWindow;
    FFilterType = w->PageControl1->currentIndex();
    switch (FFilterType) {
    case oft_OrderNumbers: {
        // The memo is rewritten to only the picked numbers, one per line. If none are found,
        // Filters stays empty, and ByOrderNumbers then keeps every row once the seller confirms.
        const QStringList numbers = PickOrderNumbers(w->mm_Filter->toPlainText());
        w->mm_Filter->setPlainText(numbers.join(u'\n'));
        Filters << numbers;
        break;
    }
    case oft_Keyword:
        // The keyword is sent untrimmed; ByKeyword trims it.
        Filters << QString::number(w->cb_filterkey->currentIndex()) << w->ed_key->text();
        break;
    case oft_PayTime: {
        // The time pickers take the day pickers' dates.
        FStartTime = QDateTime(w->dt_startday->date(), w->dt_starttime->time());
        FEndTime = QDateTime(w->dt_endday->date(), w->dt_endtime->time());
        // These texts are parsed back by TryStrToDateTime in ByPayTime.
        Filters << DateTimeToStr(FStartTime) << DateTimeToStr(FEndTime);
        break;
    }
    case oft_Amount:
        Filters << QString::number(w->paystart->value()) << QString::number(w->payend->value());
        break;
    case oft_Discount:
        // ApplyOrderFilter does not filter on these values; for type 4 it only renumbers.
        Filters << QString::number(w->se_disstart->value())
                << QString::number(w->se_disend->value());
        break;
    default:
        break;
    }
}
