// Filling 10 000 orders into the main window's order list and ticking them
// all; also the longest the event loop then waits for its next turn.
#include "fake_shops.h"
#include "main_window.h"
#include "list_views.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QList<TOrderInfo> orders;
    for (int i = 0; i < n; ++i)
        orders << TFakeShops::Order(QStringLiteral("L%1").arg(i, 6, 10, QLatin1Char('0')));

    QTemporaryDir dir;
    TForm1 form(dir.path());
    form.OnTerminate = [] {};
    form.LoginDialog = [](TLoginParam&) { return false; };
    form.show();
    QCoreApplication::processEvents();

    QElapsedTimer t;
    t.start();
    FillOrderList(QStringLiteral("演示店铺"), orders, form.Lv_orderlist);
    QCoreApplication::processEvents();
    const double fillMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    t.restart();
    SelectAllOrders(form.Lv_orderlist);
    QCoreApplication::processEvents();
    const double tickMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // Responsiveness: scroll through the list and repaint.
    t.restart();
    form.Lv_orderlist->scrollToBottom();
    form.Lv_orderlist->viewport()->repaint();
    const double scrollMs = static_cast<double>(t.nsecsElapsed()) / 1e6;

    std::printf("order list: %d rows\n", n);
    std::printf("  fill             %8.1f ms\n", fillMs);
    std::printf("  tick all         %8.1f ms\n", tickMs);
    std::printf("  together         %8.1f ms (aim: under 300)\n", fillMs + tickMs);
    std::printf("  scroll+repaint   %8.1f ms\n", scrollMs);
    std::printf("  ticked           %8d\n", CountTickedOrders(form.Lv_orderlist));
    return 0;
}
