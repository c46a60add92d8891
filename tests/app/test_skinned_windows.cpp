// The windows in their skinned look: the main window's caption carries the
// title tabs, the update window shows its picture and progress bar, and on
// a real display without a window manager the main window moves by its
// caption and closes by its close button, after which the program ends.
#include "test_util.h"
#include "xvfb.h"
#include "form_skin.h"
#include "list_views.h"
#include "main_window.h"
#include "progress_bar.h"
#include "title_tabs.h"
#include "title_tabs_host.h"
#include "update_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

QRgb Pixel(const QImage& Img, int X, int Y) {
    return Img.pixel(X, Y) & 0xFFFFFF;
}

void Send(QWidget* W, QEvent::Type Type, QPoint Pt) {
    QMouseEvent E(Type, QPointF(Pt), W->mapToGlobal(QPointF(Pt)), Qt::LeftButton,
                  Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

} // namespace

TEST(SkinnedWindows, MainWindowCarriesItsTabsInTheCaption) {
    QTemporaryDir dir;
    TForm1 form(dir.path());
    form.show();
    TOstrelCustomFormEx* skin = form.OstrelCustomFormEx1;
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.contentsRect().size(), QSize(877, 514));
    EXPECT_FALSE(form.OstrelWin10TitleTabs1->isVisible());
    EXPECT_EQ(skin->TitleTabs(), form.OstrelWin10TitleTabs1->TitleTabs());

    // The tabs lie in the caption, 200 pixels (scaled) from the strip's left.
    const TRect area = skin->TabArea();
    TRect tab;
    form.OstrelWin10TitleTabs1->TitleTabs()->GetItemRect(1, tab);
    const QPoint onTab(area.Left + tab.Left + 20, area.Top + tab.Top + 4);
    EXPECT_GE(onTab.x(), 190);
    EXPECT_EQ(skin->HitTest(onTab), HTOBJECT);
    EXPECT_EQ(skin->HitTest(QPoint(100, 15)), HTCAPTION);

    // A click on the second tab shows the shop page; a double click on it
    // never maximises the window.
    form.OstrelWin10TitleTabs1->SetTabsEnabled(true);
    Send(&form, QEvent::MouseButtonPress, onTab);
    Send(&form, QEvent::MouseButtonRelease, onTab);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet3);
    Send(&form, QEvent::MouseButtonDblClick, onTab);
    Send(&form, QEvent::MouseButtonRelease, onTab);
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);

    // Caption and frame in their colours: white caption, border 13421772.
    const QImage shot = form.grab().toImage();
    skin->CalcSysButtons();
    EXPECT_EQ(Pixel(shot, skin->SysBtnLeft() - 5, 10), 0xFFFFFFu);
    EXPECT_EQ(Pixel(shot, 0, 300), 0xCCCCCCu);
    EXPECT_EQ(Pixel(shot, form.width() - 1, 300), 0xCCCCCCu);
    EXPECT_EQ(Pixel(shot, 300, form.height() - 1), 0xCCCCCCu);
}

// The seller hovers the close button, then moves down into the order page:
// the button is no longer red. The page covers the client area, so the
// window itself sees neither a leave nor a move.
TEST(SkinnedWindows, CloseButtonLosesItsHoverInTheOrderPage) {
    QTemporaryDir dir;
    TForm1 form(dir.path());
    form.LoginDialog = [](TLoginParam&) { return false; };
    form.OnTerminate = [] {};
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TOstrelCustomFormEx* skin = form.OstrelCustomFormEx1;
    skin->CalcSysButtons();
    const TRect close = skin->SysButtonRect(sbp_CloseBtn);
    const QPoint onClose(close.Left + 8, close.Top + 12);
    QWindow* win = form.windowHandle();
    QTest::mouseMove(win, QPoint(300, 300));
    QTest::mouseMove(win, onClose);
    EXPECT_EQ(Pixel(form.grab().toImage(), onClose.x(), onClose.y()),
              qRgb(232, 17, 35) & 0xFFFFFFu);
    QTest::mouseMove(win, onClose + QPoint(0, 25));
    EXPECT_NE(form.childAt(onClose + QPoint(0, 25)), nullptr);
    EXPECT_EQ(skin->SysBtnState(), sbs_none);
    EXPECT_EQ(Pixel(form.grab().toImage(), onClose.x(), onClose.y()), 0xFFFFFFu);
}

// The "删除" cells are as high as their text needs.
TEST(SkinnedWindows, ShopListButtonCellsFitTheirText) {
    QTreeWidget view;
    SetupShopList(&view);
    TShopInfo shop;
    shop.Name = QStringLiteral("拼多多小店");
    FillShopList({shop}, &view);
    view.resize(900, 200);
    view.show();
    const QRect row = view.visualItemRect(view.topLevelItem(0));
    EXPECT_GE(row.height() - 2, view.fontMetrics().height() + 4);
}

TEST(SkinnedWindows, UpdateWindowShowsPictureTitleAndBar) {
    Tfrm_Update update;
    EXPECT_TRUE(update.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(update.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(update.size(), QSize(636, 343));
    EXPECT_EQ(update.OstrelImgProgressbar1->size(), QSize(529, 17));
    EXPECT_EQ(update.OstrelImgProgressbar1->Position(), 0);
    update.SetUpdateProgress(60);
    update.show();
    const QImage shot = update.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("update-window.png"))));
    EXPECT_EQ(Pixel(shot, 5, 5), qRgb(255, 219, 110) & 0xFFFFFFu);
    const QRect bar = update.OstrelImgProgressbar1->geometry();
    EXPECT_EQ(Pixel(shot, bar.left() + 100, bar.top() + 8), qRgb(0, 120, 215) & 0xFFFFFFu);
    EXPECT_EQ(Pixel(shot, bar.left() + 450, bar.top() + 8), qRgb(230, 230, 230) & 0xFFFFFFu);
    // Chinese texts no smaller than 12 pixels.
    EXPECT_GE(QFontInfo(update.Label1->font()).pixelSize(), 16);
}

// Run in a child process on an Xvfb display: shows the main window (its
// login cancelled, the program kept alive), reports where the window is
// whenever it moves and each change of the system buttons' hover ("HOVER"
// with a running count and the state), and ends its event loop when the
// window closes.
TEST(SkinnedWindowChild, MoveAndClose) {
    if (qEnvironmentVariable("DRAVIK_SKIN_CHILD") != QLatin1String("move-and-close"))
        GTEST_SKIP() << "runs in a child process";
    QTemporaryDir dir;
    // Cleared when the closed window is deleted; the poll still runs then.
    QPointer<TForm1> form = new TForm1(dir.path());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->LoginDialog = [](TLoginParam&) { return false; };
    form->OnTerminate = [] {};
    form->move(100, 100);
    form->show();
    QPoint last(-1, -1);
    TsysBtnState hover = sbs_none;
    int hoverChanges = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!form || !form->isVisible() || !form->windowHandle() ||
            !form->windowHandle()->isExposed())
            return;
        if (form->OstrelCustomFormEx1->SysBtnState() != hover) {
            hover = form->OstrelCustomFormEx1->SysBtnState();
            std::printf("HOVER %d %d\n", ++hoverChanges, int(hover));
            std::fflush(stdout);
        }
        const QPoint now = form->pos();
        if (now == last)
            return;
        if (last.x() < 0)
            std::printf("READY %d %d %d\n", now.x(), now.y(), form->width());
        else
            std::printf("POS %d %d\n", now.x(), now.y());
        std::fflush(stdout);
        last = now;
    });
    poll.start(30);
    const int code = QApplication::exec();
    std::printf("ENDED %d\n", code);
    std::fflush(stdout);
}

TEST(SkinnedWindows, MovesByItsCaptionAndClosesByItsButtonWithoutAWindowManager) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    TXvfb x(QStringLiteral("1280x800x24"));
    ASSERT_FALSE(x.Display().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), x.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DRAVIK_SKIN_CHILD"), QStringLiteral("move-and-close"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SkinnedWindowChild.MoveAndClose")});
    ASSERT_TRUE(child.waitForStarted(5000));
    QString out;
    auto WaitLine = [&](const QString& Prefix) -> QStringList {
        for (int i = 0; i < 200; ++i) {
            for (const QString& l : out.split(u'\n'))
                if (l.startsWith(Prefix))
                    return l.split(u' ');
            if (!child.waitForReadyRead(100) && child.state() == QProcess::NotRunning)
                break;
            out += QString::fromLocal8Bit(child.readAllStandardOutput());
        }
        return {};
    };
    auto Xdo = [&](const QStringList& Args) {
        QProcess xdo;
        xdo.setProcessEnvironment(env);
        xdo.start(QStringLiteral("xdotool"), Args);
        return xdo.waitForFinished(10000) && xdo.exitCode() == 0;
    };
    const QStringList ready = WaitLine(QStringLiteral("READY "));
    ASSERT_EQ(ready.size(), 4) << out.toStdString();
    const int x0 = ready[1].toInt(), y0 = ready[2].toInt(), w = ready[3].toInt();

    // Drag the caption's free part (left of the tabs) by (150, 80).
    const QString sx = QString::number(x0 + 100), sy = QString::number(y0 + 15);
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"),
                     sx,
                     sy,
                     QStringLiteral("sleep"),
                     QStringLiteral("0.3"),
                     QStringLiteral("mousedown"),
                     QStringLiteral("1"),
                     QStringLiteral("sleep"),
                     QStringLiteral("0.3"),
                     QStringLiteral("mousemove"),
                     QString::number(x0 + 130),
                     QString::number(y0 + 30),
                     QStringLiteral("sleep"),
                     QStringLiteral("0.3"),
                     QStringLiteral("mousemove"),
                     QString::number(x0 + 250),
                     QString::number(y0 + 95),
                     QStringLiteral("sleep"),
                     QStringLiteral("0.3"),
                     QStringLiteral("mouseup"),
                     QStringLiteral("1")}));
    const QString moved = QStringLiteral("POS %1 %2").arg(x0 + 150).arg(y0 + 80);
    ASSERT_FALSE(WaitLine(moved).isEmpty()) << out.toStdString();

    // The close button: the last 43 pixels before the 2-pixel border. It
    // turns red under the mouse and back 25 pixels down, in the order page.
    const QString cx = QString::number(x0 + 150 + w - 2 - 21), cy = QString::number(y0 + 80 + 16);
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), cx, cy}));
    ASSERT_FALSE(WaitLine(QStringLiteral("HOVER 1 %1").arg(int(sbs_CloseOver))).isEmpty())
        << out.toStdString();
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), cx, QString::number(y0 + 80 + 16 + 25)}));
    ASSERT_FALSE(WaitLine(QStringLiteral("HOVER 2 %1").arg(int(sbs_none))).isEmpty())
        << out.toStdString();
    ASSERT_TRUE(Xdo({QStringLiteral("mousemove"), cx, cy, QStringLiteral("sleep"),
                     QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("1")}));
    const bool ended = child.waitForFinished(20000);
    out += QString::fromLocal8Bit(child.readAllStandardOutput());
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ENDED 0"))) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
}
