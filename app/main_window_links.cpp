// The main window's link labels, update hooks and usage post. Worker
// threads never touch the window: they hand their results to the UI thread
// through closures queued to the application object, which check first that
// the window still exists. An error on a worker ends it silently.
#include "main_window.h"
#include "dialogs.h"
#include "giftsite_client.h"
#include "net_helpers.h"
#include "service_hosts.h"
#include "update_window.h"
#include "usage_statistics.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <thread>

namespace {

struct TUrlEntry {
    const char* Caption;
    const char* Template;
};

// Pages of the seller's gift site ("%s": the site's domain).
const TUrlEntry KUrls[8] = {
    {"网站首页", "http://%s/"},
    {"会员中心", "http://%s/user/mcenter/index.html"},
    {"购买流量", "http://%s/liuliang/buy/index.html"},
    {"账号充值", "http://%s/log/pay/pay.html"},
    {"已买单号", "http://%s/kongbao/order/index.html"},
    {"", ""},
    {"", ""},
    {"", ""},
};

// A label that answers a click.
class TUrlLabel : public QLabel {
  public:
    using QLabel::QLabel;
    std::function<void()> OnClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* Event) override {
        QLabel::mouseReleaseEvent(Event);
        if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) &&
            OnClick)
            OnClick();
    }
};

// Runs Work on a thread of its own; an error ends it without a word.
void RunWorker(std::function<void()> Work) {
    std::thread([Work = std::move(Work)] {
        try {
            Work();
        } catch (...) {
        }
    }).detach();
}

// Runs Work on the UI thread when the window still exists then.
void QueueToWindow(const QPointer<TForm1>& Window, std::function<void(TForm1*)> Work) {
    // A worker that ends while the program goes down has no one to tell.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return;
    QMetaObject::invokeMethod(
        app,
        [Window, Work = std::move(Work)] {
            if (Window)
                Work(Window.data());
        },
        Qt::QueuedConnection);
}

} // namespace

void TForm1::BuildUrlLabels() {
    auto* row = new QHBoxLayout(gp_Bottom);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    QLabel** labels[8] = {&lb_url_1, &lb_url_2, &lb_url_3, &lb_url_4,
                          &lb_url_5, &lb_url_6, &lb_url_7, &lb_url_8};
    for (int i = 0; i < 8; ++i) {
        auto* l = new TUrlLabel(gp_Bottom);
        l->setObjectName(QStringLiteral("lb_url_%1").arg(i + 1));
        l->setFixedWidth(80);
        QFont f = l->font();
        f.setUnderline(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: palette(link);"));
        l->setCursor(Qt::PointingHandCursor);
        row->addWidget(l);
        *labels[i] = l;
    }
    row->addStretch();
    if (!OpenUrl)
        OpenUrl = [](const QString& Url) { QDesktopServices::openUrl(QUrl(Url)); };
    if (!StartProgram)
        StartProgram = [](const QString& File) {
            return QProcess::startDetached(File, {}, QFileInfo(File).absolutePath());
        };
}

void TForm1::InitUrlLabels() {
    for (int i = 1; i <= 8; ++i) {
        auto* l = findChild<QLabel*>(QStringLiteral("lb_url_%1").arg(i));
        if (!l)
            continue;
        l->setText(QString::fromUtf8(KUrls[i - 1].Caption));
        l->setProperty("Tag", i - 1);
        if (auto* u = dynamic_cast<TUrlLabel*>(l))
            u->OnClick = [this, l] { doUrlLabelClick(l); };
    }
}

void TForm1::doUrlLabelClick(QLabel* Sender) {
    const int tag = Sender->property("Tag").toInt();
    if (tag < 0 || tag >= 8)
        return;
    const QString templ = QString::fromUtf8(KUrls[tag].Template);
    // The empty columns lead nowhere.
    if (templ.isEmpty())
        return;
    OpenUrl(FLipinManage->getTrueUrl(templ));
}

void TForm1::StartAppUpdateCheck() {
    const QPointer<TForm1> self(this);
    const QString url =
        ServiceOrigin(QStringLiteral("update")) + QStringLiteral("/update/newupdate.xml");
    const QString program = ProgramFile;
    // CheckAppUpdate: the manifest is fetched on the worker thread.
    RunWorker([self, url, program] {
        auto updater = std::make_shared<Tappupdater>(url, program);
        updater->UpdateFormat = QStringLiteral("xml");
        // The progress and the end reach the window on the UI thread.
        updater->OnUpdateProgress = [self](TObject* Sender, qint64 Apec) {
            QueueToWindow(self, [Sender, Apec](TForm1* w) { w->doUpdateProgress(Sender, Apec); });
        };
        updater->OnUpdateDone = [self](TObject* Sender, const TUpdateResult& R) {
            QueueToWindow(self, [Sender, R](TForm1* w) { w->doAppUpdateDone(Sender, R); });
        };
        if (updater->GetNewVersion() <= KAppVersion)
            return;
        QueueToWindow(self, [updater](TForm1* w) {
            w->FAppupdate = updater;
            w->ShowStatus(QStringLiteral("检测到有更新..."));
            QCoreApplication::postEvent(w, new QEvent(static_cast<QEvent::Type>(WM_APPUPDATE)));
        });
    });
}

void TForm1::doMsgUpddate() {
    if (!FAppupdate)
        return;
    setWindowTitle(QStringLiteral("正在更新"));
    ShowStatus(QStringLiteral("正在下载更新文件..."));
    QCoreApplication::processEvents();
    const std::shared_ptr<Tappupdater> updater = FAppupdate;
    RunWorker([updater] { updater->doUpdate(); });
}

Tfrm_Update* TForm1::UpdateWindow() {
    auto* w = findChild<Tfrm_Update*>(QString(), Qt::FindDirectChildrenOnly);
    if (!w) {
        w = new Tfrm_Update(this);
        w->hide();
    }
    return w;
}

void TForm1::doUpdateProgress(TObject*, qint64 Apec) {
    if (Apec < 5)
        return;
    Tfrm_Update* w = UpdateWindow();
    if (!w->isVisible()) {
        w->show();
        hide();
    }
    w->SetUpdateProgress(Apec);
}

void TForm1::doAppUpdateDone(TObject*, const TUpdateResult& bresult) {
    // The update window stays on top of every window: it goes before the
    // result is shown, or the text would sit behind it. After a failure the
    // old program goes on: the main window comes back first.
    Tfrm_Update* w = UpdateWindow();
    const bool stoodIn = w->isVisible();
    w->hide();
    if (!bresult.success) {
        if (stoodIn)
            show();
        setWindowTitle(QStringLiteral("Dravik "));
    }
    TDialogs::ShowMessage(this, bresult.msg);
    if (!bresult.success)
        return;
    // A run going is stopped first and ends with its row; the program is
    // replaced once it has ended, so that what its rows hold of purchases
    // is written (or named) as the window closes.
    if (Running()) {
        FStopwork = true;
        FAfterRun = TAfterRun::Update;
        return;
    }
    FinishUpdate();
}

void TForm1::FinishUpdate() {
    StartProgram(ProgramFile);
    close();
    Terminate();
}

void TForm1::StartUsageStatistic() {
    // PostUsageStatistic: the answer is not used.
    RunWorker([] {
        const QString code = UsageMachineCode(GetMacAddress());
        TnetStatistic::Add(QStringLiteral("Halvane"), QStringLiteral("HALVANE.Q42K"), code);
    });
}
