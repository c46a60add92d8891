// Exporting 10 000 ticked orders into the workbook and filtering 10 000
// orders by a keyword, in the window's own order list. Aim: each under
// 0.3 s.
#include "format_settings.h"
#include "list_views.h"
#include "order_export.h"
#include "order_filter.h"
#include "order_rows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

void Fill(QTreeWidget* View, int N) {
    View->clear();
    for (int i = 0; i < N; ++i) {
        QTreeWidgetItem* item =
            AddOrderRow(View, {QStringLiteral("201213-%1").arg(i, 15, 10, QLatin1Char('0')),
                               QStringLiteral("收件人%1").arg(i),
                               QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
                               QStringLiteral("浙江省 杭州市 西湖区 文三路%1号").arg(i),
                               i % 10 == 0 ? QStringLiteral("加急 送人") : QStringLiteral("无"),
                               QStringLiteral("2020-12-13 10:00:00"), QStringLiteral("19.90")});
        item->setCheckState(ordcol::Caption, Qt::Checked);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    FormatSettings().DateSeparator = u'-';
    QTreeWidget view;
    SetupOrderList(&view);
    view.resize(877, 400);
    view.show();

    Fill(&view, n);
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("orders.xlsx"));
    QElapsedTimer t;
    t.start();
    ExportOrderList(&view, file);
    const double exportMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("export of %d ticked orders: %.1f ms (%lld bytes)\n", n, exportMs,
                static_cast<long long>(QFileInfo(file).size()));

    t.restart();
    ApplyOrderFilter(oft_Keyword, &view, {QStringLiteral("2"), QStringLiteral("加急")});
    const double keywordMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("keyword filter over %d orders: %.1f ms (%d stay)\n", n, keywordMs,
                view.topLevelItemCount());

    Fill(&view, n);
    t.restart();
    ApplyOrderFilter(oft_PayTime, &view,
                     {QStringLiteral("2020-12-13 9:00:00"), QStringLiteral("2020-12-13 11:00:00")});
    const double periodMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("pay-time filter over %d orders: %.1f ms (%d stay)\n", n, periodMs,
                view.topLevelItemCount());
    std::printf("aim: each under 300 ms\n");
    return 0;
}
