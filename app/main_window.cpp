#include "main_window.h"

#include "error_texts.h"
#include "clock.h"
#include "event_pump.h"
#include "dialogs.h"
#include "format_settings.h"
#include "service_hosts.h"
#include "list_views.h"
#include "login_window.h"
#include "ship_run.h"
#include "shop_factory.h"
#include "main_title_tabs.h"
#include "work_paths.h"
#include "engine_loader.h"
#include "title_tabs_host.h"
#include "giftsite_client.h"
#include "shop_manager_base.h"
#include "buttons.h"
#include "form_skin.h"
#include "panels.h"
#include "title_tabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QApplication>
#include <exception>
#include <utility>

namespace {

const QString KRunCaption = QStringLiteral("一键发货");
const QString KStopCaption = QStringLiteral("停止发货");
const QString KPartlyDelivered = QStringLiteral("发货已结束，部分订单未发货");
const QString KLedgerStopped = QStringLiteral("发货已停止，购买记录无法保存");
// Before the reason of a ledger that cannot take what the rows hold.
const QString KLedgerUnusable = QStringLiteral("购买记录无法保存：");
// A stop that left ticked orders unprocessed.
const QString KStoppedUnreached = QStringLiteral("发货已停止，还有 %1 个勾选的订单未处理");
const char* const KTag = "Tag";

QPushButton* RowButton(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* b = new TOstrelAdvIconButton(Parent);
    b->setText(Caption);
    b->setObjectName(Name);
    b->setFixedSize(96, 28);
    // Centred captions and a grey edge, so the flat buttons read as buttons.
    b->CaptionOption()->SetAlignment(taCenter);
    b->Border()->Color()->SetNormal(0xADADAD);
    return b;
}

// A panel of the window: a vertical gradient (or one colour) with border
// lines on the given sides.
TOstrelAdvPanel* Panel(const QString& Name, TColor From, TColor To, TBordLayout Sides,
                       QWidget* Parent) {
    auto* p = new TOstrelAdvPanel(Parent);
    p->setObjectName(Name);
    p->GradientColors()->SetStartColor(From);
    p->GradientColors()->SetEndColor(To);
    p->GradientColors()->SetStyle(From == To ? gs_NoGradient : gs_Vertical);
    p->Border()->SetColor(0xCCCCCC);
    p->Border()->SetBorderLayout(Sides);
    return p;
}

} // namespace

TForm1::TForm1(const QString& ProgramDir, QWidget* Parent)
    : QWidget(Parent),
      FProgramDir(ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDir),
      FOneKeyPresses(QApplication::doubleClickInterval()) {
    setObjectName(QStringLiteral("Form1"));
    ShopFactory = CreateShopManager;
    // The login dialog has no owner: it stands centred on the desktop.
    LoginDialog = [](TLoginParam& p) { return ShowLoginDialog(p, nullptr); };
    Pause = [](int ms) { PumpSleep(ms); };
    // The program in its own folder checks for updates and posts its usage.
    BackgroundWork = FProgramDir == QCoreApplication::applicationDirPath();
    ProgramFile = BackgroundWork ? QCoreApplication::applicationFilePath()
                                 : QDir(FProgramDir).filePath(QStringLiteral("dravik"));
    FormCreate();
}

TForm1::~TForm1() {
    // FormDestroy: the client saves Appset.ini, then the manager goes.
    FLipinManage.reset();
    FShopManage.reset();
}

void TForm1::PlaceWebEngine() {
    ExtractNodeDll();
    SetWkeLibFileName(GetNodeDllPath());
}

void TForm1::FormCreate() {
    // Dates this program writes and reads back itself (the filter's period).
    FormatSettings().DateSeparator = u'-';
    // The program places its engine library in the user's data folder; tests
    // give a program folder of their own and leave that folder alone.
    QString engineError;
    if (FProgramDir == QCoreApplication::applicationDirPath()) {
        try {
            PlaceWebEngine();
        } catch (const std::exception& e) {
            engineError = QString::fromUtf8(e.what());
        }
    }
    // Tahoma 8 (11 pixels at 96 per inch) drawn at 12 pixels, so that
    // Chinese captions stay legible.
    setFont(MappedFont(QStringLiteral("Tahoma"), 11));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The strip lives in the skinned caption, not in the layout.
    OstrelWin10TitleTabs1 = CreateTitleTabs(this);
    OstrelWin10TitleTabs1->hide();

    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget(PageControl1);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet3 = new QWidget(PageControl1);
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addWidget(TabSheet1);
    PageControl1->addWidget(TabSheet3);
    root->addWidget(PageControl1, 1);
    BuildOrderPage();
    BuildShopPage();

    gp_Bottom = Panel(QStringLiteral("gp_Bottom"), 0xF5F5F5, 0xF5F5F5, bl_top, this);
    gp_Bottom->setFixedHeight(39);
    Lb_webmsg = new QLabel(gp_Bottom);
    Lb_webmsg->setObjectName(QStringLiteral("Lb_webmsg"));
    Lb_webmsg->hide();
    BuildUrlLabels();
    root->addWidget(gp_Bottom);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    root->addWidget(StatusBar1);

    // The caption: 31 pixels (26 maximised), its text in 微软雅黑 at 13
    // pixels, a border of 13421772, the title tabs painted in it.
    OstrelCustomFormEx1 = new TOstrelCustomFormEx(this);
    OstrelCustomFormEx1->setObjectName(QStringLiteral("OstrelCustomFormEx1"));
    OstrelCustomFormEx1->Title()->SetNormalHeight(31);
    OstrelCustomFormEx1->Title()->SetMaximizedHeight(26);
    OstrelCustomFormEx1->Title()->Color()->SetStartColor(clWhite);
    OstrelCustomFormEx1->Caption()->Font()->SetSize(10);
    OstrelCustomFormEx1->Border()->SetColor(13421772);
    OstrelCustomFormEx1->SetTitleTabs(OstrelWin10TitleTabs1->TitleTabs());
    OstrelCustomFormEx1->SetActive(true);
    // Client area 877 x 514 inside the caption and the border.
    const QMargins nc = OstrelCustomFormEx1->NonClientMargins();
    resize(877 + nc.left() + nc.right(), 514 + nc.top() + nc.bottom());

    PageControl1->setCurrentIndex(0);
    OstrelWin10TitleTabs1->SetTabsEnabled(false);
    OstrelWin10TitleTabs1->OnActiveIndexChanged = [this](TObject*, int Index) {
        if (Index >= 0 && Index < PageControl1->count())
            PageControl1->setCurrentIndex(Index);
    };
    FFilterTimeEnd = TClock::Instance().Now();
    FFilterTimeStart = FFilterTimeEnd.addDays(-1);
    InitUrlLabels();
    QCoreApplication::instance()->setApplicationName(QStringLiteral("Dravik  V20201213"));
    setWindowTitle(QStringLiteral("Dravik "));

    if (!engineError.isEmpty())
        ShowStatus(engineError);

    FLipinManage =
        std::make_unique<TLipinWeb_Q42>(QDir(FProgramDir).filePath(QStringLiteral("Appset.ini")));
    FLipinManage->OnWebLogined = [this](TObject* s) { doWebLogined(s); };
    FLipinManage->OnShowLog = [](TObject*, const QString&) {};
    // The demo points a fresh installation at the simulated gift site.
    const QString demoDomain = ServiceValue(QStringLiteral("giftsite_domain"));
    if (FLipinManage->Domain().isEmpty() && !demoDomain.isEmpty())
        FLipinManage->SetDomain(demoDomain);
}

void TForm1::BuildOrderPage() {
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(4, 4, 4, 4);
    // The top of the page (the choice and the button row) and the order
    // list stand on panels of their own.
    auto* top = Panel(QStringLiteral("gp_ordertop"), clWhite, 0xF6EEE8, bl_All, TabSheet1);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 6);
    gb_choice = new QGroupBox(QStringLiteral("选择物品："), TabSheet1);
    gb_choice->setObjectName(QStringLiteral("gb_choice"));
    gb_choice->setFixedHeight(169);
    auto* g = new QGridLayout(gb_choice);
    g->addWidget(new QLabel(QStringLiteral("选择地址："), gb_choice), 0, 0);
    cb_Addrlist = new QComboBox(gb_choice);
    cb_Addrlist->setObjectName(QStringLiteral("cb_Addrlist"));
    cb_Addrlist->setFixedWidth(400);
    cb_Addrlist->setStyleSheet(
        QStringLiteral("QComboBox QAbstractItemView::item { min-height: 20px; }"));
    g->addWidget(cb_Addrlist, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("当前余额："), gb_choice), 0, 2);
    lb_Balance = new QLabel(QStringLiteral("0.00"), gb_choice);
    lb_Balance->setObjectName(QStringLiteral("lb_Balance"));
    lb_Balance->setStyleSheet(QStringLiteral("color: purple;"));
    g->addWidget(lb_Balance, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("选择快递："), gb_choice), 1, 0);
    cb_Goodslist = new QComboBox(gb_choice);
    cb_Goodslist->setObjectName(QStringLiteral("cb_Goodslist"));
    cb_Goodslist->setFixedWidth(400);
    cb_Goodslist->setStyleSheet(
        QStringLiteral("QComboBox QAbstractItemView::item { min-height: 20px; }"));
    g->addWidget(cb_Goodslist, 1, 1);
    btn_expdefault =
        RowButton(QStringLiteral("btn_expdefault"), QStringLiteral("设为默认"), gb_choice);
    g->addWidget(btn_expdefault, 1, 2);
    g->setColumnStretch(4, 1);
    topLayout->addWidget(gb_choice);

    auto* row = new QHBoxLayout;
    btn_loginshop1 =
        RowButton(QStringLiteral("btn_loginshop1"), QStringLiteral("登录店铺"), TabSheet1);
    btn_getorderlist =
        RowButton(QStringLiteral("btn_getorderlist"), QStringLiteral("获取订单"), TabSheet1);
    btn_selectall =
        RowButton(QStringLiteral("btn_selectall"), QStringLiteral("全选订单"), TabSheet1);
    btn_ordfilter =
        RowButton(QStringLiteral("btn_ordfilter"), QStringLiteral("筛选订单"), TabSheet1);
    cb_decode = new QCheckBox(QStringLiteral("解密订单"), TabSheet1);
    cb_decode->setObjectName(QStringLiteral("cb_decode"));
    cb_decode->hide();
    btn_onekeysend = RowButton(QStringLiteral("btn_onekeysend"), KRunCaption, TabSheet1);
    btn_onekeysend->setProperty(KTag, 0);
    btn_export = RowButton(QStringLiteral("btn_export"), QStringLiteral("导出订单"), TabSheet1);
    for (QWidget* w :
         {static_cast<QWidget*>(btn_loginshop1), static_cast<QWidget*>(btn_getorderlist),
          static_cast<QWidget*>(btn_selectall), static_cast<QWidget*>(btn_ordfilter),
          static_cast<QWidget*>(cb_decode), static_cast<QWidget*>(btn_onekeysend),
          static_cast<QWidget*>(btn_export)})
        row->addWidget(w);
    row->addStretch();
    topLayout->addLayout(row);
    page->addWidget(top);

    Lv_orderlist = new QTreeWidget(TabSheet1);
    Lv_orderlist->setObjectName(QStringLiteral("Lv_orderlist"));
    SetupOrderList(Lv_orderlist);
    auto* listPanel = Panel(QStringLiteral("gp_orderlist"), clWhite, clWhite, bl_All, TabSheet1);
    auto* listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(1, 1, 1, 1);
    listLayout->addWidget(Lv_orderlist);
    page->addWidget(listPanel, 1);

    connect(btn_loginshop1, &QPushButton::clicked, this, [this] { btn_loginshopClick(); });
    connect(btn_getorderlist, &QPushButton::clicked, this, [this] { btn_getorderlistClick(); });
    connect(btn_selectall, &QPushButton::clicked, this, [this] { btn_selectallClick(); });
    // Every press of the one-key button (the mouse's, a key's, the
    // program's) is told to its rule with what the button read then.
    connect(btn_onekeysend, &QPushButton::pressed, this, [this] {
        const qint64 at = std::exchange(FOneKeyMousePress, -1);
        if (at != KOneKeyPressHeld)
            FOneKeyPresses.Press(at, Running());
    });
    connect(btn_onekeysend, &QPushButton::clicked, this, [this] { btn_onekeysendClick(); });
    connect(btn_expdefault, &QPushButton::clicked, this, [this] { btn_expdefaultClick(); });
    connect(btn_ordfilter, &QPushButton::clicked, this, [this] { btn_ordfilterClick(); });
    connect(btn_export, &QPushButton::clicked, this, [this] { btn_exportClick(); });
}

void TForm1::BuildShopPage() {
    auto* page = new QVBoxLayout(TabSheet3);
    page->setContentsMargins(4, 4, 4, 4);
    gp_shopbtns = Panel(QStringLiteral("gp_shopbtns"), clWhite, 0xF6EEE8, bl_All, TabSheet3);
    gp_shopbtns->setFixedHeight(49);
    auto* row = new QHBoxLayout(gp_shopbtns);
    btn_pddlogin =
        RowButton(QStringLiteral("btn_pddlogin"), QStringLiteral("登录店铺"), gp_shopbtns);
    btn_shopselect =
        RowButton(QStringLiteral("btn_shopselect"), QStringLiteral("全选"), gp_shopbtns);
    btn_shopdelete =
        RowButton(QStringLiteral("btn_shopdelete"), QStringLiteral("删除店铺"), gp_shopbtns);
    btn_shopstate =
        RowButton(QStringLiteral("btn_shopstate"), QStringLiteral("刷新状态"), gp_shopbtns);
    btn_shopclear =
        RowButton(QStringLiteral("btn_shopclear"), QStringLiteral("删除无效"), gp_shopbtns);
    btn_shopreload =
        RowButton(QStringLiteral("btn_shopreload"), QStringLiteral("重新加载"), gp_shopbtns);
    for (QPushButton* b : {btn_pddlogin, btn_shopselect, btn_shopdelete, btn_shopstate,
                           btn_shopclear, btn_shopreload})
        row->addWidget(b);
    row->addStretch();
    page->addWidget(gp_shopbtns);
    lv_shoplist = new QTreeWidget(TabSheet3);
    lv_shoplist->setObjectName(QStringLiteral("lv_shoplist"));
    SetupShopList(lv_shoplist);
    page->addWidget(lv_shoplist, 1);

    connect(btn_pddlogin, &QPushButton::clicked, this, [this] { btn_loginshopClick(); });
    connect(btn_shopselect, &QPushButton::clicked, this, [this] { btn_shopselectClick(); });
    connect(btn_shopdelete, &QPushButton::clicked, this, [this] { btn_shopdeleteClick(); });
    connect(btn_shopstate, &QPushButton::clicked, this, [this] { btn_shopstateClick(); });
    connect(btn_shopclear, &QPushButton::clicked, this, [this] { btn_shopclearClick(); });
    connect(btn_shopreload, &QPushButton::clicked, this, [this] { btn_shopreloadClick(); });
    connect(lv_shoplist, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) {
                if (column == shopcol::Caption)
                    lv_shoplistItemChecked(lv_shoplist->indexOfTopLevelItem(item),
                                           item->checkState(shopcol::Caption) == Qt::Checked);
            });
    lv_shoplist->viewport()->installEventFilter(this);
    btn_onekeysend->installEventFilter(this);
    connect(lv_shoplist, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem*, int) {
        if (FShopManage && FPressX >= 0)
            Guard([this] { ShopListPress(*FShopManage, lv_shoplist, FPressX); });
        FPressX = -1;
    });
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lv_shoplist->viewport() && Event->type() == QEvent::MouseButtonPress)
        FPressX = static_cast<QMouseEvent*>(Event)->position().toPoint().x() +
                  lv_shoplist->header()->offset();
    // When the mouse presses on the one-key button were made: a press waits
    // in the queue while a purchase blocks the window, so the time it is
    // handled says nothing of when the seller pressed. The button's pressed
    // signal, which follows at once, takes the time.
    if (Watched == btn_onekeysend) {
        const QEvent::Type type = Event->type();
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            FOneKeyMousePress = static_cast<qint64>(static_cast<QMouseEvent*>(Event)->timestamp());
        else if (type == QEvent::MouseButtonRelease || type == QEvent::KeyPress)
            FOneKeyMousePress = -1;
        // A pointer that slipped off the held button and comes back presses
        // it again: still the seller's one press, made when it was made and
        // on what the button read then (a stop press held across the run's
        // end stays a stop).
        else if (type == QEvent::MouseMove &&
                 (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton))
            FOneKeyMousePress = KOneKeyPressHeld;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TForm1::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The show handler runs once the window is on screen. A window coming
    // back from the taskbar gets a spontaneous show event, but it does not
    // become visible then: no new showing (no second login window while the
    // first is open, no jump back to the order page).
    if (Event->spontaneous())
        return;
    if (!FShowPending) {
        FShowPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FShowPending = false;
                FormShow();
            },
            Qt::QueuedConnection);
    }
}

void TForm1::FormShow() {
    if (!FLipinManage->Logined()) {
        if (!doLipinLogin())
            return;
        QString error;
        FShopManage = ShopFactory(FPlatform, error);
        if (!FShopManage) {
            TDialogs::ShowMessage(this, error);
            Terminate();
            return;
        }
        FLipinManage->SetDefaultPlatform(FPlatform);
        try {
            LoadLipinLists();
            FShopManage->OnShopLogin = [this](TObject* s) { doShopLogin(s); };
            FShopManage->OnShowLog = [](TObject*, const QString&) {};
            FShopManage->OnGetResult = [this](TObject* s, const TResultInfo& r) {
                doGetResult(s, r);
            };
            FShopManage->LoadFromFile(QDir(FProgramDir).filePath(QStringLiteral("Multishops.db")));
            // The purchase ledger survives restarts in the data folder (a
            // window given a folder of its own keeps it there); a file it
            // cannot use is reported, tried again at each one-key ship, and
            // no run buys until it can be used.
            FPurchases.OnError = [this](TObject*, const QString& t) { ShowStatus(t); };
            FPurchases.Open(QDir(FProgramDir == QCoreApplication::applicationDirPath()
                                     ? GetDataDir()
                                     : FProgramDir)
                                .filePath(TPurchaseLedger::FileName()));
        } catch (const std::exception& e) {
            TDialogs::ShowMessage(this, SellerErrorText(e));
            return;
        }
        PostShopRefresh();
        if (BackgroundWork)
            StartAppUpdateCheck();
    }
    OstrelWin10TitleTabs1->SetTabIndex(0);
    PageControl1->setCurrentIndex(0);
    if (BackgroundWork)
        StartUsageStatistic();
}

bool TForm1::doLipinLogin() {
    for (;;) {
        TLoginParam p;
        p.remember = FLipinManage->Remember();
        p.domain = FLipinManage->Domain();
        p.qqlogin = false;
        p.showMain = false;
        p.spplatform = static_cast<TShopPlatform>(FLipinManage->DefaultPlatform());
        if (p.remember) {
            p.user = FLipinManage->UserName();
            p.pass = FLipinManage->Password();
        }
        bool loginError = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!LoginDialog(p)) {
                Terminate();
                return false;
            }
            FLipinManage->SetDomain(p.domain);
            try {
                FLipinManage->Login(p.user, p.pass, {});
            } catch (const std::exception&) {
                loginError = true;
                break;
            }
            if (FLipinManage->Logined())
                break;
            p.msg = QStringLiteral("登录失败，请检测用户名及密码");
        }
        if (FLipinManage->Logined()) {
            // Stored as the default only once its manager exists (FormShow).
            FPlatform = p.spplatform;
            FLipinManage->SetRemember(p.remember);
            if (p.remember) {
                FLipinManage->SetUserName(p.user);
                FLipinManage->SetPassword(p.pass);
            }
            return true;
        }
        // Without a gift-site account nothing else can work: after a failed
        // request the seller may try again (another domain, the network
        // back) or end the program.
        if (loginError &&
            TDialogs::Ask(this, QStringLiteral("登录出错！\n是否重新登录？选择“否”将退出程序。")))
            continue;
        Terminate();
        return false;
    }
}

void TForm1::LoadLipinLists() {
    FLipinManage->getStorelistByID(0);
    FLipinManage->getExpressListByID(0);
    cb_Addrlist->clear();
    for (int i = 0; i < FLipinManage->GetAddrCount(); ++i) {
        const TAddrInfo a = FLipinManage->GetAddrList(i);
        cb_Addrlist->addItem(a.Name + u',' + a.Tel + u',' + a.Province + a.city + a.area + a.Addrs);
    }
    if (cb_Addrlist->count() > 0)
        cb_Addrlist->setCurrentIndex(0);
    else
        cb_Addrlist->setCurrentIndex(-1);
    for (int i = 0; i < FLipinManage->GetGoodsCount(); ++i) {
        const TGoodsinfo g = FLipinManage->GetGoodsList(i);
        cb_Goodslist->addItem(g.fullname + QStringLiteral("  --价格：") + g.price);
    }
    if (cb_Goodslist->count() > 0)
        cb_Goodslist->setCurrentIndex(FLipinManage->DefaultGoods() < cb_Goodslist->count()
                                          ? FLipinManage->DefaultGoods()
                                          : 0);
    lb_Balance->setText(FLipinManage->getBalance());
}

void TForm1::Terminate() {
    FTerminated = true;
    if (OnTerminate)
        OnTerminate();
    else
        QCoreApplication::exit(0);
}

void TForm1::ShowStatus(const QString& Text) {
    StatusBar1->showMessage(Text);
}

QString TForm1::StatusText() const {
    return StatusBar1->currentMessage();
}

bool TForm1::Running() const {
    return btn_onekeysend->property(KTag).toInt() != 0;
}

bool TForm1::Guard(const std::function<void()>& Command) {
    try {
        Command();
        return true;
    } catch (const std::exception& e) {
        TDialogs::ShowMessage(this, SellerErrorText(e));
    }
    return false;
}

void TForm1::customEvent(QEvent* Event) {
    if (Event->type() == static_cast<QEvent::Type>(WM_SHOPREFRESH)) {
        doMsgShopRefresh();
        return;
    }
    if (Event->type() == static_cast<QEvent::Type>(WM_APPUPDATE)) {
        doMsgUpddate();
        return;
    }
    QWidget::customEvent(Event);
}

void TForm1::closeEvent(QCloseEvent* Event) {
    if (Running()) {
        FStopwork = true;
        if (FAfterRun == TAfterRun::Nothing)
            FAfterRun = TAfterRun::Close;
        Event->ignore();
        return;
    }
    // What the rows hold of purchases goes into the ledger before the rows
    // go; when the file still cannot take it, the seller is told what would
    // otherwise be lost without a word: the orders, with courier and number.
    QString failure;
    const QStringList lines = WriteHeldPurchases(failure);
    if (!lines.isEmpty())
        TDialogs::ShowMessage(this, KLedgerUnusable + failure +
                                        QStringLiteral("\n\n以下订单的购买没能写入购买记录，程序关"
                                                       "闭后不再记得它们。请记下快递和单号，再次"
                                                       "发货前先到礼品网站核对：\n\n") +
                                        lines.join(u'\n'));
    QWidget::closeEvent(Event);
}

void TForm1::ReopenLedger() {
    if ((!FPurchases.Persistent() || FLedgerFailed) && !FPurchases.File().isEmpty() &&
        FPurchases.Open(FPurchases.File()))
        FLedgerFailed = false;
}

QStringList TForm1::WriteHeldPurchases(QString& Failure) {
    if (!FShopManage)
        return {};
    ReopenLedger();
    try {
        TShipRun::WriteHeld(Lv_orderlist, FPurchases, *FShopManage);
        return {};
    } catch (const EPurchaseLedgerError& e) {
        // The next press of the one-key button opens the file again too.
        FLedgerFailed = true;
        Failure = e.Text();
    }
    return TShipRun::Unwritten(Lv_orderlist, FPurchases, *FShopManage);
}

bool TForm1::KeepHeldPurchases(const QString& Command) {
    QString failure;
    const QStringList lines = WriteHeldPurchases(failure);
    if (failure.isEmpty())
        return true;
    const QString status = Command + QStringLiteral("已取消，") + KLedgerUnusable + failure;
    ShowStatus(status);
    TDialogs::ShowMessage(
        this, status +
                  QStringLiteral("\n\n以下订单的购买还没有写入购买记录，列表不能丢下它们：\n\n") +
                  lines.join(u'\n') +
                  QStringLiteral("\n\n购买记录文件修好后再按“%1”即可。").arg(Command));
    return false;
}

void TForm1::doMsgShopRefresh() {
    if (!FShopManage)
        return;
    Guard([this] { RefreshShopList(*FShopManage, lv_shoplist); });
}

void TForm1::doWebLogined(TObject*) {
    OstrelWin10TitleTabs1->SetTabsEnabled(true);
}

void TForm1::doShopLogin(TObject*) {
    // Fired on the manager's worker thread: only post.
    PostShopRefresh();
}

void TForm1::doGetResult(TObject*, const TResultInfo& Res) {
    TShipRun::ApplyResult(Lv_orderlist, Res);
}

void TForm1::lv_shoplistItemChecked(int Row, bool Ticked) {
    if (!FShopManage || Row < 0 || Row >= FShopManage->ShopCount())
        return;
    if (FShopManage->getShopInfo(Row).Selected != Ticked)
        Guard([&] { FShopManage->ShopDB()->SelectShop(Row, Ticked); });
}

void TForm1::btn_getorderlistClick() {
    if (!FShopManage)
        return;
    // A fetch replaces the rows: what they hold of purchases is written
    // first, or the rows stay.
    if (FShopManage->EnableCount() > 0 && !KeepHeldPurchases(QStringLiteral("获取订单")))
        return;
    // A refused fetch leaves the rows as they are; after a fetch (also one an
    // error ended) the rows it brought read what the ledger holds.
    bool refused = false;
    Guard([this, &refused] {
        refused = !FetchOrders(
            *FShopManage, Lv_orderlist, [this](const QString& t) { ShowStatus(t); },
            [this](const QString& t) { TDialogs::ShowMessage(this, t); });
    });
    if (!refused)
        Guard([this] { TShipRun::RestorePurchases(Lv_orderlist, FPurchases, *FShopManage); });
}

void TForm1::btn_selectallClick() {
    SelectAllOrders(Lv_orderlist);
}

void TForm1::btn_expdefaultClick() {
    if (cb_Goodslist->currentIndex() >= 0)
        FLipinManage->SetDefaultGoods(cb_Goodslist->currentIndex());
}

void TForm1::btn_loginshopClick() {
    if (FShopManage)
        Guard([this] { FShopManage->LoginShop(QString()); });
}

void TForm1::btn_shopselectClick() {
    for (int i = 0; i < lv_shoplist->topLevelItemCount(); ++i)
        lv_shoplist->topLevelItem(i)->setCheckState(shopcol::Caption, Qt::Checked);
}

void TForm1::btn_shopdeleteClick() {
    if (!FShopManage)
        return;
    QTreeWidgetItem* item = lv_shoplist->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = lv_shoplist->indexOfTopLevelItem(item);
    RunShopCommand([&] { FShopManage->DeleteShop(row); });
}

void TForm1::btn_shopstateClick() {
    RunShopCommand([this] { FShopManage->CheckEnableAll(); });
}

void TForm1::btn_shopclearClick() {
    RunShopCommand([this] { FShopManage->DeleteDisabled(); });
}

void TForm1::btn_shopreloadClick() {
    PostShopRefresh();
}

void TForm1::PostShopRefresh() {
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(WM_SHOPREFRESH)));
}

void TForm1::RunShopCommand(const std::function<void()>& Command) {
    if (FShopManage && Guard(Command))
        PostShopRefresh();
}

void TForm1::btn_onekeysendClick() {
    // A press on 停止发货 stops the run whatever is ticked then (once the
    // run has returned there is nothing left to stop, and the next start
    // clears the flag).
    switch (FOneKeyPresses.Click(Running())) {
    case TOneKeyAnswer::Stop:
        FStopwork = true;
        return;
    case TOneKeyAnswer::Nothing:
        return;
    case TOneKeyAnswer::Start:
        break;
    }
    // Without a ticked row there is nothing to start.
    if (!FShopManage || CountTickedOrders(Lv_orderlist) == 0)
        return;
    FStopwork = false;
    btn_onekeysend->setText(KStopCaption);
    btn_onekeysend->setProperty(KTag, 1);
    doOneKeySend();
}

void TForm1::doOneKeySend() {
    OstrelWin10TitleTabs1->SetTabsEnabled(false);
    ShowStatus(QStringLiteral("正在发货，请稍候..."));
    const QList<QWidget*> locked = {btn_loginshop1, btn_ordfilter, btn_getorderlist, btn_export};
    for (QWidget* w : locked)
        w->setEnabled(false);
    // A ledger file that could not be opened, or that failed the last run,
    // is opened again at each run: the run goes on once it can be used.
    ReopenLedger();
    TShipRun run(Lv_orderlist, *FLipinManage, *FShopManage);
    run.AddrIndex = cb_Addrlist->currentIndex();
    run.GoodsIndex = cb_Goodslist->currentIndex();
    run.Decode = cb_decode->isChecked();
    run.Pause = Pause;
    run.StopRequested = [this] { return FStopwork; };
    run.Ledger = &FPurchases;
    run.ConfirmAgain = [this](const QString& Question) {
        return TDialogs::AskDefaultNo(this, Question);
    };
    QString error;
    const bool finished = run.Run(error);
    // Input the seller made while the run went and that still waits in the
    // queue (a click on 停止发货 during the run's last requests, which block
    // the window) belongs to the run: it is handled while the button still
    // reads 停止发货, and is a stop.
    PumpMessages();
    // The run has ended: the button says so before any box does.
    btn_onekeysend->setText(KRunCaption);
    btn_onekeysend->setProperty(KTag, 0);
    OstrelWin10TitleTabs1->SetTabsEnabled(true);
    for (QWidget* w : locked)
        w->setEnabled(true);
    // A run that an error ended says so and why; one that left an order
    // undelivered (a failed purchase or delivery, a stopped batch) says
    // that, each row saying why. Purchases that can no longer be remembered
    // stop the run, and the seller is told in a box.
    FLedgerFailed = !run.LedgerFailure().isEmpty();
    if (FLedgerFailed) {
        // The status bar and the box name the same cause in the same words.
        const QString stopped = KLedgerStopped + QStringLiteral("：") + run.LedgerFailure();
        ShowStatus(stopped);
        TDialogs::ShowMessage(this, stopped + QStringLiteral("\n\n为免重复购买，购买记录能保存之"
                                                             "前不会购买包裹；文件修好后再按"
                                                             "“一键发货”即可继续。"));
    } else if (!finished)
        ShowStatus(QStringLiteral("发货已停止：") + error);
    else if (run.Unreached() > 0)
        ShowStatus(KStoppedUnreached.arg(run.Unreached()));
    else if (run.AllDelivered())
        ShowStatus(QStringLiteral("发货已完成..."));
    else
        ShowStatus(KPartlyDelivered);
    switch (std::exchange(FAfterRun, TAfterRun::Nothing)) {
    case TAfterRun::Update:
        QMetaObject::invokeMethod(
            this, [this] { FinishUpdate(); }, Qt::QueuedConnection);
        break;
    case TAfterRun::Close:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case TAfterRun::Nothing:
        break;
    }
}
