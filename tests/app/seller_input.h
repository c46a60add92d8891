// Input as a seller makes it: mouse clicks and keys through the window
// system (QTest on the window), once the window is active.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <thread>
#include <vector>

// Window shown and made active, so that input through the window system
// reaches it as the seller's does; true once it is active.
[[nodiscard]] inline bool ShownActive(QWidget* Window) {
    Window->show();
    Window->activateWindow();
    return QTest::qWaitForWindowActive(Window);
}

// A left click in the middle of Target or at At (Target's coordinates).
inline void ClickOn(QWidget* Target, const QPoint& At = QPoint(-1, -1)) {
    QWidget* top = Target->window();
    const QPoint local = At.x() < 0 ? Target->rect().center() : At;
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      Target->mapTo(top, local));
}

// Typed into the window that has the focus; a Chinese character arrives as
// the key an input method sends.
inline void Type(const QString& Text) {
    for (const QChar c : Text) {
        QWindow* w = QGuiApplication::focusWindow();
        if (c.unicode() < 0x80)
            QTest::keyClick(w, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Page of Tabs chosen by a click on its tab; true when it is the current page.
inline bool ChooseTab(QTabWidget* Tabs, int Page) {
    QTabBar* bar = Tabs->tabBar();
    ClickOn(bar, bar->tabRect(Page).center());
    return Tabs->currentIndex() == Page;
}

// Item of Box picked from its drop-down list with the mouse.
inline void PickItem(QComboBox* Box, int Item) {
    ClickOn(Box);
    QAbstractItemView* list = Box->view();
    if (!QTest::qWaitForWindowExposed(list->window()))
        return;
    ClickOn(list->viewport(), list->visualRect(Box->model()->index(Item, 0)).center());
}

// A mouse button (the left one unless given) pressed (Down) or let go on the
// middle of Target or at At (Target's coordinates), handed to the window
// system now and handled before this returns, stamped by the window system
// with the moment it came.
inline void MouseButtonOn(QWidget* Target, bool Down, Qt::MouseButton Button = Qt::LeftButton,
                          const QPoint& At = QPoint(-1, -1)) {
    QWidget* top = Target->window();
    const QPointF local = Target->mapTo(top, At.x() < 0 ? Target->rect().center() : At);
    using W = QWindowSystemInterface;
    W::handleMouseEvent<W::SynchronousDelivery>(
        top->windowHandle(), local, top->mapToGlobal(local), Down ? Button : Qt::NoButton, Button,
        Down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
}

// The window system's clock: the milliseconds it stamps its input with.
inline ulong WindowSystemNow() {
    return static_cast<ulong>(QWindowSystemInterfacePrivate::eventTime.elapsed());
}

// The left mouse button pressed (Down) or let go on the middle of Target,
// stamped At by the window system's clock (WindowSystemNow) whatever moment
// it is handled: input the seller made at At that the window gets to only
// later. Handled before this returns.
inline void MouseButtonStamped(QWidget* Target, bool Down, ulong At) {
    QWidget* top = Target->window();
    const QPointF local = Target->mapTo(top, Target->rect().center());
    using W = QWindowSystemInterface;
    W::handleMouseEvent<W::SynchronousDelivery>(
        top->windowHandle(), At, local, top->mapToGlobal(local),
        Down ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton,
        Down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease);
}

// The mouse moved to At (Target's coordinates) with the left button held, as
// a hand that slips while pressing: handed to the window system now and
// handled before this returns.
inline void MouseDragTo(QWidget* Target, const QPoint& At) {
    QWidget* top = Target->window();
    const QPointF local = Target->mapTo(top, At);
    using W = QWindowSystemInterface;
    W::handleMouseEvent<W::SynchronousDelivery>(top->windowHandle(), local, top->mapToGlobal(local),
                                                Qt::LeftButton, Qt::NoButton, QEvent::MouseMove);
}

// A seller's mouse clicks on Target at real moments (milliseconds from now),
// queued through the window system from a thread of their own as they
// arrive while the window is busy (a purchase blocks it): each a press and
// its release ReleaseMs later, stamped with the moment they came. The last
// click's release has come once Join returns or the object is destroyed.
class TSellerClicks {
  public:
    using TMoment = std::chrono::steady_clock::time_point;

    TSellerClicks(QWidget* Target, const QList<int>& AtMs, int ReleaseMs = 40) {
        QWidget* top = Target->window();
        QWindow* window = top->windowHandle();
        const QPointF local = Target->mapTo(top, Target->rect().center());
        const QPointF global = top->mapToGlobal(local);
        const auto start = std::chrono::steady_clock::now();
        FThread = std::thread([this, window, local, global, AtMs, ReleaseMs, start] {
            using W = QWindowSystemInterface;
            for (const int at : AtMs) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(at));
                FPressed.push_back(std::chrono::steady_clock::now());
                W::handleMouseEvent<W::AsynchronousDelivery>(window, local, global, Qt::LeftButton,
                                                             Qt::LeftButton,
                                                             QEvent::MouseButtonPress);
                std::this_thread::sleep_for(std::chrono::milliseconds(ReleaseMs));
                W::handleMouseEvent<W::AsynchronousDelivery>(window, local, global, Qt::NoButton,
                                                             Qt::LeftButton,
                                                             QEvent::MouseButtonRelease);
            }
        });
    }
    ~TSellerClicks() { Join(); }
    TSellerClicks(const TSellerClicks&) = delete;
    TSellerClicks& operator=(const TSellerClicks&) = delete;

    // Waits for the last release; the moments the presses came.
    const std::vector<TMoment>& Join() {
        if (FThread.joinable())
            FThread.join();
        return FPressed;
    }

  private:
    std::vector<TMoment> FPressed; // written by the thread until it ends
    std::thread FThread;
};
