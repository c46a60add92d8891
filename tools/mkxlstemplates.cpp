// Build-time generator of the workbook templates the program carries as
// resources: OUTDIR/TAOBAOXLS.xls (the delivery upload) and OUTDIR/XLS_Q42.xls
// (the order export), written with the program's own workbook layer.
#include "xls_workbook.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

// Sheet1 header in row 1 (from column A), Sheet2 and Sheet3 empty.
void MakeTemplate(const QString& FileName, const QStringList& Header,
                  const QList<double>& WidthsInChars) {
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    book.AddSheet(QStringLiteral("Sheet2"));
    book.AddSheet(QStringLiteral("Sheet3"));
    for (int col = 0; col < Header.size(); ++col)
        sheet.SetText(col, 0, Header[col]);
    for (int col = 0; col < WidthsInChars.size(); ++col)
        sheet.SetColWidth(col, int(std::lround(WidthsInChars[col] * 256)));
    book.SaveToFile(FileName);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dravik-mkxlstemplates OUTDIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    try {
        MakeTemplate(dir.filePath(QStringLiteral("TAOBAOXLS.xls")),
                     {QStringLiteral("订单编号"), QStringLiteral("快递公司"),
                      QStringLiteral("快递单号"), QStringLiteral("商家编码"),
                      QStringLiteral("规格商家编码"), QStringLiteral("店铺旺旺")},
                     {});
        MakeTemplate(dir.filePath(QStringLiteral("XLS_Q42.xls")),
                     {QStringLiteral("订单编号"), QStringLiteral("收货姓名"),
                      QStringLiteral("收货电话"), QStringLiteral("收货地址")},
                     {23.9, 10.5, 12.6, 31.4, 9});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-mkxlstemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
