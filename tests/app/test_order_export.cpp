// The order export: a genuine Excel 97-2003 file read back by an
// independent reader (python3-xlrd), the file-name rules, and a target that
// cannot be written.
#include "dialogs.h"
#include "main_window.h"
#include "order_export.h"
#include "order_rows.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The workbook tests' reader script.
const QString XlrdScript = QStringLiteral(DRAVIK_TESTS_DIR "/workbook/xlrd_dump.py");

// Runs the reader script under /usr/bin/python3 on Path and parses what it prints as one JSON
// object. A run past 60 s or a nonzero exit records a non-fatal failure with the script's error
// output and returns an empty object, so the caller's later checks fail instead of the test
// aborting here.
QJsonObject XlrdDump(const QString& Path) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {XlrdScript, Path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd could not read " << Path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// (row, col, cell type, text) of every cell of sheet 0; all must be text.
QList<QStringList> SheetRows(const QJsonObject& Dump) {
    // No sheets, as from the empty object a failed read returns, gives no rows.
    const QJsonArray sheets = Dump.value(QStringLiteral("sheets")).toArray();
    QList<QStringList> rows;
    if (sheets.isEmpty())
        return rows;
    // Each cell arrives as an array of row, column, cell type and text.
    for (const QJsonValue& v : sheets[0].toObject().value(QStringLiteral("cells")).toArray()) {
        const QJsonArray c = v.toArray();
        EXPECT_EQ(c[2].toInt(), 1) << "not a text cell at " << c[0].toInt() << "," << c[1].toInt();
        const int r = c[0].toInt();
        // Rows are filled in up to r with four empty columns each, so a cell in row 2 read first
        // still leaves rows 0 and 1 in place, empty.
        while (rows.size() <= r)
            rows << QStringList(4);
        rows[r][c[1].toInt()] = c[3].toString();
    }
    return rows;
}

class OrderExport : public ::testing::Test {
  protected:
    // Three rows, the first and third ticked and the second not, so the export shows whether
    // unticked rows are left out; 000123 and 013800000001 keep leading zeros only if they are
    // written as text.
    void SetUp() override {
        View.setColumnCount(ordcol::Count);
        AddOrderRow(&View, {QStringLiteral("201212-000000000000001"), QStringLiteral("张三"),
                            QStringLiteral("013800000001"),
                            QStringLiteral("广东省 深圳市 南山区 科技园8栋")})
            ->setCheckState(ordcol::Caption, Qt::Checked);
        AddOrderRow(&View, {QStringLiteral("201212-000000000000002"), QStringLiteral("李四"),
                            QStringLiteral("13900000002"), QStringLiteral("浙江省 杭州市")});
        AddOrderRow(&View, {QStringLiteral("000123"), QStringLiteral("王五"),
                            QStringLiteral("13700000003"), QStringLiteral("江苏省 苏州市")})
            ->setCheckState(ordcol::Caption, Qt::Checked);
    }
    // Joins Name onto the temporary folder that is removed with the fixture.
    QString File(const QString& Name) const { return QDir(Dir.path()).filePath(Name); }

    QTemporaryDir Dir;
    QTreeWidget View;
};

TEST_F(OrderExport, TickedRowsUnderTheHeaderReadBackByXlrd) {
    // The name ends in .xlsx, yet the check below expects the older compound format inside.
    const QString file = File(QStringLiteral("订单.xlsx"));
    ExportOrderList(&View, file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A compound file (BIFF8), not a zip archive (Office Open XML).
    EXPECT_EQ(f.read(8).toHex(), QByteArray("d0cf11e0a1b11ae1"));
    f.close();

    const QJsonObject dump = XlrdDump(file);
    // The reader must have had nothing to warn about in the file.
    EXPECT_TRUE(dump.value(QStringLiteral("warnings")).toArray().isEmpty());
    const QJsonArray sheets = dump.value(QStringLiteral("sheets")).toArray();
    // The workbook holds three sheets; only the first carries the orders.
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Sheet1"));
    const QList<QStringList> rows = SheetRows(dump);
    // The header, then the ticked rows in list order: 李四, unticked, is absent, and the leading
    // zeros survive because every cell is text.
    const QList<QStringList> expected = {
        {QStringLiteral("订单编号"), QStringLiteral("收货姓名"), QStringLiteral("收货电话"),
         QStringLiteral("收货地址")},
        {QStringLiteral("201212-000000000000001"), QStringLiteral("张三"),
         QStringLiteral("013800000001"), QStringLiteral("广东省 深圳市 南山区 科技园8栋")},
        {QStringLiteral("000123"), QStringLiteral("王五"), QStringLiteral("13700000003"),
         QStringLiteral("江苏省 苏州市")}};
    EXPECT_EQ(rows, expected);
}

TEST_F(OrderExport, NoTickedRowGivesTheHeaderOnly) {
    // With every row unticked the sheet still gets its header, and nothing below it.
    for (int i = 0; i < View.topLevelItemCount(); ++i)
        View.topLevelItem(i)->setCheckState(ordcol::Caption, Qt::Unchecked);
    const QString file = File(QStringLiteral("empty.xlsx"));
    ExportOrderList(&View, file);
    const QList<QStringList> rows = SheetRows(XlrdDump(file));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QStringLiteral("订单编号"));
}

TEST(OrderExportName, ExtensionBecomesXlsx) {
    // The chosen extension is replaced or added as lowercase .xlsx; a dot in a folder name, as in
    // my.folder, is not taken for an extension, and an uppercase XLSX is lowered.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/orders.xls", "/tmp/orders.xlsx"},
        {"/tmp/orders", "/tmp/orders.xlsx"},
        {"/tmp/orders.xlsx", "/tmp/orders.xlsx"},
        {"/tmp/a.b.XLSX", "/tmp/a.b.xlsx"},
        {"/tmp/my.folder/orders", "/tmp/my.folder/orders.xlsx"},
    };
    for (const auto& [chosen, written] : cases)
        EXPECT_EQ(ExportFileName(QString::fromUtf8(chosen)), QString::fromUtf8(written)) << chosen;
}

TEST_F(OrderExport, UnwritableFolderGivesAMessageAndNoFile) {
    // A "folder" that is a file: nothing can be written under it, not even
    // as root.
    const QString blocker = File(QStringLiteral("not-a-folder"));
    QFile b(blocker);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.close();
    // The target's folder is the plain file just written, so the write cannot succeed.
    const QString target = blocker + QStringLiteral("/订单.xlsx");
    // The export reports failure by throwing std::runtime_error whose text starts with the message
    // shown and names the full target path.
    try {
        ExportOrderList(&View, target);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("导出订单失败：无法写入文件")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(target)) << text.toStdString();
    }
    // Only the blocker is left in the folder, so the failed export left no file beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("not-a-folder")});
}

TEST_F(OrderExport, TheButtonAsksForANameAndReplacesAFile) {
    // Dialogs are answered by the test harness here, so the save box takes a queued name.
    TDialogs::SetAnswering(true);
    TForm1 form(Dir.path());
    AddOrderRow(form.Lv_orderlist, {QStringLiteral("1234567"), QStringLiteral("甲")})
        ->setCheckState(ordcol::Caption, Qt::Checked);
    // An older file of the same name is replaced.
    QFile old(File(QStringLiteral("导出.xlsx")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // The name is queued with .xls; the export writes it as .xlsx, over the three-byte older file.
    TDialogs::QueueFileName(File(QStringLiteral("导出.xls")));
    form.btn_export->click();
    // A successful export shows no message.
    EXPECT_TRUE(TDialogs::Shown().isEmpty());
    const QList<QStringList> rows = SheetRows(XlrdDump(File(QStringLiteral("导出.xlsx"))));
    // The header plus the one ticked row added to the form.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0], QStringLiteral("1234567"));

    // Cancelled: nothing written, nothing shown.
    form.btn_export->click();
    // With no name queued the save box gives none, as a seller's cancel would, and no .xls file
    // appears.
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("导出.xls"))));

    // A path under the .xlsx file just written, which is a file, so this export fails and the form
    // shows the failure as a message instead of throwing.
    TDialogs::QueueFileName(File(QStringLiteral("导出.xlsx/x")));
    form.btn_export->click();
    ASSERT_EQ(TDialogs::Shown().size(), 1);
    EXPECT_TRUE(TDialogs::Shown()[0].startsWith(QStringLiteral("导出订单失败")));
    TDialogs::SetAnswering(false);
}

} // namespace
