// The main window: the gift-site sign-in at first showing, the order page
// (fetch, one-key ship) and the shop page. The commands' logic lives in
// list_views.h, ship_run.h and one_key_presses.h; this window wires them to
// its controls.
#pragma once

#include "one_key_presses.h"
#include "ship_run.h"
#include "shared_types.h"
#include "updater.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class TLipinWeb_Q42;
class TShopManagerBase;
class TOstrelCustomFormEx;
class TTitleTabsHost;
class Tfrm_Update;
struct TLoginParam;

// Posted to the main window: refresh of the shop list.
inline constexpr int WM_SHOPREFRESH = 3025;
// Posted to the main window by the update check.
inline constexpr int WM_APPUPDATE = 5025;
// The running version, as the update manifest writes versions.
inline constexpr int KAppVersion = 20201213;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // ProgramDir holds Appset.ini and Multishops.db (the program folder
    // unless a test gives its own; a test's folder also holds the purchase
    // ledger, which the program keeps in the data folder).
    explicit TForm1(const QString& ProgramDir = {}, QWidget* Parent = nullptr);
    ~TForm1() override;

    // Writes the web engine library to the data folder (when it differs) and
    // points the engine loader at it. Raises when it cannot be written.
    static void PlaceWebEngine();

    // The show handler; the first run signs in to the gift site.
    void FormShow();
    void ShowStatus(const QString& Text);
    QString StatusText() const;

    // The commands, as their buttons run them.
    void btn_getorderlistClick();
    void btn_onekeysendClick();
    void btn_selectallClick();
    void btn_expdefaultClick();
    void btn_loginshopClick();
    void btn_shopselectClick();
    void btn_shopdeleteClick();
    void btn_shopstateClick();
    void btn_shopclearClick();
    void btn_shopreloadClick();
    void doGetResult(TObject* Sender, const TResultInfo& Res);
    void btn_ordfilterClick();
    void btn_exportClick();

    // The links, the update hooks and the usage post (main_window_links.cpp).
    void InitUrlLabels();
    void doUrlLabelClick(QLabel* Sender);
    // Starts the update check (its worker thread creates the updater and
    // asks for message 5025 when a newer version is offered).
    void StartAppUpdateCheck();
    // Message 5025: the download runs on a worker thread.
    void doMsgUpddate();
    // On the UI thread: the download's progress and its end (a success
    // starts the program again and ends this one).
    void doUpdateProgress(TObject* Sender, qint64 Apec);
    void doAppUpdateDone(TObject* Sender, const TUpdateResult& bresult);
    // Starts the updated program and ends this one (the window closes
    // first).
    void FinishUpdate();
    // Starts the usage post on a worker thread.
    void StartUsageStatistic();
    std::shared_ptr<Tappupdater> AppUpdater() const { return FAppupdate; }

    TLipinWeb_Q42* LipinManage() const { return FLipinManage.get(); }
    TShopManagerBase* ShopManage() const { return FShopManage.get(); }
    bool Terminated() const { return FTerminated; }
    bool Running() const;

    // Seams for tests and the demo: the manager factory, the login dialog,
    // the ship run's pauses and what ending the program does.
    std::function<std::unique_ptr<TShopManagerBase>(TShopPlatform, QString&)> ShopFactory;
    std::function<bool(TLoginParam&)> LoginDialog;
    std::function<void(int)> Pause;
    std::function<void()> OnTerminate;
    // The update check and the usage post at showing: on for the program in
    // its own folder, off for a window given a folder of its own (tests)
    // until they ask for them.
    bool BackgroundWork = false;
    // The program file an update replaces and the restart starts.
    QString ProgramFile;
    // Opens a link (the desktop's browser) and starts a program file.
    std::function<void(const QString&)> OpenUrl;
    std::function<bool(const QString&)> StartProgram;

    // Components, named as the tests find them.
    TOstrelCustomFormEx* OstrelCustomFormEx1; // the caption, its tabs and the border
    TTitleTabsHost* OstrelWin10TitleTabs1;    // its active tab chooses the page
    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet3;
    QGroupBox* gb_choice;
    QComboBox* cb_Addrlist;
    QComboBox* cb_Goodslist;
    QLabel* lb_Balance;
    QPushButton* btn_expdefault;
    QPushButton* btn_loginshop1;
    QPushButton* btn_getorderlist;
    QPushButton* btn_selectall;
    QPushButton* btn_ordfilter;
    QCheckBox* cb_decode;
    QPushButton* btn_onekeysend;
    QPushButton* btn_export;
    QTreeWidget* Lv_orderlist;
    QWidget* gp_shopbtns;
    QPushButton* btn_pddlogin;
    QPushButton* btn_shopselect;
    QPushButton* btn_shopdelete;
    QPushButton* btn_shopstate;
    QPushButton* btn_shopclear;
    QPushButton* btn_shopreload;
    QTreeWidget* lv_shoplist;
    QWidget* gp_Bottom;
    QLabel* Lb_webmsg;
    QLabel* lb_url_1;
    QLabel* lb_url_2;
    QLabel* lb_url_3;
    QLabel* lb_url_4;
    QLabel* lb_url_5;
    QLabel* lb_url_6;
    QLabel* lb_url_7;
    QLabel* lb_url_8;
    QStatusBar* StatusBar1;

  protected:
    void showEvent(QShowEvent* Event) override;
    void customEvent(QEvent* Event) override;
    // Closing during a run stops it first; the window closes after the
    // current row.
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void FormCreate();
    void BuildOrderPage();
    void BuildShopPage();
    // False when the program is ending.
    bool doLipinLogin();
    void LoadLipinLists();
    void doMsgShopRefresh();
    void doOneKeySend();
    void doWebLogined(TObject* Sender);
    void doShopLogin(TObject* Sender);
    void Terminate();
    // Opens the purchase ledger's file again when it could not be opened or
    // failed since.
    void ReopenLedger();
    // Opens a failed ledger again and writes what the rows hold of purchases
    // into it. What the file could not take, one line an order (as
    // TShipRun::Unwritten), with the reason in Failure; empty when all of it
    // is written.
    QStringList WriteHeldPurchases(QString& Failure);
    // Before Command (its button's text) lets go of the rows: writes what
    // they hold of purchases into the ledger. False, with the status and a
    // box naming the orders, when the file cannot take it: the command is
    // not carried out then.
    bool KeepHeldPurchases(const QString& Command);
    // Runs a command; an error it raises is shown as a message. False then.
    bool Guard(const std::function<void()>& Command);
    // Asks for the shop list to be refreshed (message 3025); safe from any
    // thread.
    void PostShopRefresh();
    // A shop command: nothing without a manager; the list is refreshed after
    // it unless it raised (its error is shown once).
    void RunShopCommand(const std::function<void()>& Command);
    void lv_shoplistItemChecked(int Row, bool Ticked);
    void BuildUrlLabels();
    Tfrm_Update* UpdateWindow();

    QString FProgramDir;
    std::unique_ptr<TLipinWeb_Q42> FLipinManage;
    // Purchases of this and earlier sessions, so a fetched-again order is not
    // bought twice.
    TPurchaseLedger FPurchases;
    std::unique_ptr<TShopManagerBase> FShopManage;
    bool FStopwork = false;
    bool FTerminated = false;
    bool FShowPending = false;
    TShopPlatform FPlatform = spf_PDD_DDDD;
    QDateTime FFilterTimeStart, FFilterTimeEnd;
    // Made on the update-check thread, handed to the window with message 5025.
    std::shared_ptr<Tappupdater> FAppupdate;
    int FPressX = -1;
    // What a press on the one-key button means: a stop, a start or nothing.
    TOneKeyPresses FOneKeyPresses;
    // When the mouse press the one-key button is handling was made (the
    // window system's milliseconds; -1: none, the press is a key's or the
    // program's; KOneKeyPressHeld: the button held, the pointer moving, so
    // the press it tells is the one already told).
    qint64 FOneKeyMousePress = -1;
    static constexpr qint64 KOneKeyPressHeld = -2;
    // What the window does once the run going has ended: close (the seller
    // closed it during the run) or put the installed update in place.
    enum class TAfterRun { Nothing, Close, Update };
    TAfterRun FAfterRun = TAfterRun::Nothing;
    // The last run stopped because the purchase ledger failed.
    bool FLedgerFailed = false;
};
