/*
 * Checks the BIFF8 workbook model end to end. Sheets are built through TXlsWorkbook, saved, loaded
 * back by the model, and read by python3 xlrd and olefile run as child processes, whose output is
 * compared with the model. The helpers turn a sheet into a (row, col) to text map, read
 * little-endian fields, and find records in a Workbook stream. Tests can then patch the stream and
 * wrap it again with WriteCompoundFile. Other tests load fixtures and resources from other
 * programs, push every limit, and feed foreign or damaged input, which must raise an
 * EXlsWorkbookError naming the problem and leave the workbook unchanged.
 */
#include "compound_file.h"
#include "xls_workbook.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// The folder of the fixtures, named by the build: a compiler cache may make
// __FILE__ relative to a folder other than where the test runs.
const QString TestDir = QStringLiteral(DRAVIK_WORKBOOK_TEST_DIR);

QString Fixture(const QString& Name) {
    return TestDir + QStringLiteral("/fixtures/") + Name;
}

// Returns an empty array when the file cannot be opened. That never equals a saved workbook, so a
// missing file fails the comparison that follows.
QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The file as python3-xlrd reads it (see xlrd_dump.py). Picks limits the
// cells listed to those "row,col" positions.
QJsonObject XlrdDump(const QString& Path, const QStringList& Picks = {}) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{TestDir + QStringLiteral("/xlrd_dump.py"), Path} + Picks);
    // A run that does not finish within two minutes, or exits non-zero, adds a failure and returns
    // an empty object. The caller then sees no sheets and no warnings.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd could not read " << Path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    // Output that is not a JSON object also gives an empty object.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

using TCellMap = std::map<std::pair<int, int>, QString>; // (row, col) -> text

// Keyed by (row, col), so two sheets compare equal whatever order Cells lists them in.
TCellMap ModelCells(const TXlsSheet& Sheet) {
    TCellMap out;
    for (const TXlsCell& c : Sheet.Cells())
        out[{c.Row, c.Col}] = c.Text;
    return out;
}

// Shows only the first 20 characters of each text, so a failure with 32767-character cells stays
// readable.
std::string Show(const TCellMap& Cells) {
    std::string out;
    for (const auto& [at, text] : Cells)
        out += "(" + std::to_string(at.first) + "," + std::to_string(at.second) +
               ")=" + text.left(20).toStdString() + " ";
    return out;
}

// xlrd saw exactly the model's sheets, text cells and column widths, and
// had nothing to complain about.
void ExpectXlrdSees(const TXlsWorkbook& Book, const QJsonObject& Dump) {
    // Any warnings xlrd gave are printed as JSON with the failure.
    EXPECT_TRUE(Dump.value(QStringLiteral("warnings")).toArray().isEmpty())
        << QJsonDocument(Dump.value(QStringLiteral("warnings")).toArray()).toJson().toStdString();
    const QJsonArray sheets = Dump.value(QStringLiteral("sheets")).toArray();
    // An ASSERT here returns only from this helper, so the calling test goes on to its later
    // checks.
    ASSERT_EQ(sheets.size(), Book.SheetCount());
    for (int i = 0; i < Book.SheetCount(); ++i) {
        const TXlsSheet& sheet = Book.Sheet(i);
        const QJsonObject s = sheets[i].toObject();
        EXPECT_EQ(s.value(QStringLiteral("name")).toString(), sheet.Name());
        TCellMap seen;
        for (const QJsonValue& v : s.value(QStringLiteral("cells")).toArray()) {
            const QJsonArray c = v.toArray();
            // Each cell comes from xlrd as [row, col, type, text], and 1 is xlrd's type for text.
            // Every cell the model writes must arrive as text, never as a number, even "000123" or
            // a formula-like string.
            EXPECT_EQ(c[2].toInt(), 1)
                << "not a text cell at row " << c[0].toInt() << " col " << c[1].toInt();
            seen[{c[0].toInt(), c[1].toInt()}] = c[3].toString();
        }
        EXPECT_TRUE(seen == ModelCells(sheet)) << "cells of sheet " << i << " differ";
        std::map<int, int> widths;
        // JSON keys are strings, so the column numbers are turned back into ints before comparing.
        const QJsonObject w = s.value(QStringLiteral("widths")).toObject();
        for (auto it = w.begin(); it != w.end(); ++it)
            widths[it.key().toInt()] = it.value().toInt();
        // Built only from the columns the sheet lists. A width xlrd reports for any other column
        // makes the maps differ.
        std::map<int, int> expected;
        for (int col : sheet.ColsWithWidth())
            expected[col] = sheet.ColWidth(col);
        EXPECT_EQ(widths, expected) << "column widths of sheet " << i;
    }
}

// ColsWithWidth is compared as a list, so the order of the columns must match too, not only their
// widths.
void ExpectSameModel(const TXlsWorkbook& A, const TXlsWorkbook& B) {
    ASSERT_EQ(A.SheetCount(), B.SheetCount());
    for (int i = 0; i < A.SheetCount(); ++i) {
        EXPECT_EQ(A.Sheet(i).Name(), B.Sheet(i).Name());
        EXPECT_TRUE(ModelCells(A.Sheet(i)) == ModelCells(B.Sheet(i))) << "sheet " << i;
        EXPECT_EQ(A.Sheet(i).ColsWithWidth(), B.Sheet(i).ColsWithWidth());
        for (int col : A.Sheet(i).ColsWithWidth())
            EXPECT_EQ(A.Sheet(i).ColWidth(col), B.Sheet(i).ColWidth(col));
    }
}

// Length characters taken in turn from the code points First to Last.
QString CharRun(int Length, char16_t First, char16_t Last) {
    // Cycles through the range: CharRun(9000, '!', '~') steps over 94 characters, so position 94
    // is '!' again.
    QString s(Length, Qt::Uninitialized);
    for (int i = 0; i < Length; ++i)
        s[i] = QChar(char16_t(First + i % (Last - First + 1)));
    return s;
}

// Gives the reason of a workbook error, or the marker when none was raised. Any other exception
// escapes and fails the test.
QString ErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EXlsWorkbookError& e) {
        return e.Reason();
    }
    return QStringLiteral("(no error)");
}

// Little-endian numbers at At in Data; 0 past its end.
quint16 W(const QByteArray& Data, qsizetype At) {
    // Returns 0 when any byte of the field lies outside Data. D joins two W calls, so a dword
    // whose upper half is past the end gives only its low half.
    return At >= 0 && At + 2 <= Data.size() ? quint16(quint8(Data[At]) | quint8(Data[At + 1]) << 8)
                                            : 0;
}
quint32 D(const QByteArray& Data, qsizetype At) {
    return W(Data, At) | quint32(W(Data, At + 2)) << 16;
}

// Offsets of the records of one type in a Workbook stream.
QList<qsizetype> RecordsOf(const QByteArray& Stream, quint16 Type) {
    QList<qsizetype> out;
    // Each record has a 2-byte type and a 2-byte body length, so the next record starts at pos + 4
    // + length. A stream ending inside a header ends the walk.
    for (qsizetype pos = 0; pos + 4 <= Stream.size(); pos += 4 + W(Stream, pos + 2))
        if (W(Stream, pos) == Type)
            out << pos;
    return out;
}

// The Workbook stream of a saved workbook, and a compound file around a
// (changed) stream.
QByteArray WorkbookStream(const QByteArray& File) {
    // Lets tests patch records in the stream and wrap the result again with WriteCompoundFile.
    return TCompoundFileReader(File).ReadStream(QStringLiteral("Workbook"));
}

} // namespace

TEST(Workbook, WrittenFileIsReadByXlrdWithEveryTextIntact) {
    TXlsWorkbook book;
    TXlsSheet& orders = book.AddSheet(QStringLiteral("订单"));
    TXlsSheet& second = book.AddSheet(QStringLiteral("Sheet2"));
    book.AddSheet(QStringLiteral("Empty"));

    // One BMP character followed by 5000 pairs gives 10001 UTF-16 units. The odd first unit shifts
    // every pair by one, so one of them can straddle a record boundary.
    QString emoji = QStringLiteral("中");
    for (int i = 0; i < 5000; ++i)
        emoji += QStringLiteral("😀");
    const QList<TXlsCell> cells = {
        {0, 0, QStringLiteral("000123")},
        {1, 0, QStringLiteral("12345678901234567890")},
        {2, 0, QStringLiteral("订单编号")},
        {3, 0, QStringLiteral("Crème brûlée ÿ")}, // one byte per character, above 0x7F
        {4, 0, QStringLiteral("000123")},         // shared with A1
        {0, 1, CharRun(5000, u'一', u'龥')},      // UTF-16 across CONTINUE records
        {1, 1, CharRun(9000, u'!', u'~')},        // one byte per character across them
        {2, 1, CharRun(9000, u'¡', u'ÿ')},
        {3, 1, emoji},                        // a surrogate pair sits on a record boundary
        {0, 2, CharRun(32767, u'一', u'龥')}, // the longest cell there is
        {255, 65535, QStringLiteral("角")},   // the last cell of the sheet
    };
    // SetText takes the column first, and so does TXlsCell here. ModelCells keys by row first.
    for (const TXlsCell& c : cells)
        orders.SetText(c.Col, c.Row, c.Text);
    orders.SetText(7, 7, QStringLiteral("gone"));
    // An empty text removes the cell, so CellCount must equal the eleven listed cells without
    // (7,7).
    orders.SetText(7, 7, QString()); // emptied again: no cell at all
    // A text that looks like a formula must be stored and read back as a text cell.
    second.SetText(0, 0, QStringLiteral("=SUM(A1:A2)"));
    orders.SetColWidth(0, 6118);
    orders.SetColWidth(1, 2688);
    orders.SetColWidth(5, 2304);
    orders.SetColWidth(6, 2304);
    orders.SetColWidth(255, 1000);
    EXPECT_EQ(orders.CellCount(), cells.size());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    book.SaveToFile(path);
    ExpectXlrdSees(book, XlrdDump(path));

    TXlsWorkbook back;
    back.LoadFromFile(path);
    ExpectSameModel(book, back);
    // Saving the loaded copy must give exactly the bytes on disk, so load followed by save changes
    // nothing.
    EXPECT_EQ(back.SaveToBytes(), ReadFile(path)); // nothing lost or added on the way
}

TEST(Workbook, SharedStringsCrossRecordsAtEveryOffsetAndTheirIndexPointsAtThem) {
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    // Lengths that drift across the record boundaries so that string headers
    // and characters meet the end of a record at every offset.
    QStringList texts;
    for (int i = 0; i < 1500; ++i) {
        // 37 steps through every remainder of 211, so lengths run over 1 to 211. For example, i =
        // 6 gives 1 + 222 % 211 = 12.
        const int length = 1 + (i * 37) % 211;
        // Every third text is a CJK run starting at a code point of its own. The rest are the
        // number padded on the left with x, e.g. i = 4 gives 148 x's and "4". All 1500 texts
        // differ, so each needs its own shared string.
        texts << (i % 3 == 0 ? CharRun(length, char16_t(u'一' + i), u'龥')
                             : QString::number(i).rightJustified(length, u'x'));
        // Columns 0 to 199 and rows 0 to 7 hold the 1500 texts.
        sheet.SetText(i % 200, i / 200, texts.last());
    }
    const QByteArray file = book.SaveToBytes();

    TXlsWorkbook back;
    back.LoadFromBytes(file);
    ExpectSameModel(book, back);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("strings.xls"));
    book.SaveToFile(path);
    ExpectXlrdSees(book, XlrdDump(path));

    // EXTSST: each bucket names the stream position of its first string's
    // header and that header's offset inside its record.
    const QByteArray stream = WorkbookStream(file);
    // 0x00FF is the EXTSST record. Exactly one must follow the shared strings.
    const QList<qsizetype> extsst = RecordsOf(stream, 0x00FF);
    ASSERT_EQ(extsst.size(), 1);
    const QByteArray ext = stream.mid(extsst[0] + 4, W(stream, extsst[0] + 2));
    const int perBucket = W(ext, 0);
    // With 12 strings per bucket, 1500 strings need ceil(1500 / 12) = 125 buckets, the count
    // checked next.
    EXPECT_EQ(perBucket, 12); // ceil(1500 / 128)
    // After the 2-byte bucket size, each bucket takes 8 bytes: the 4-byte stream position, the
    // 2-byte offset in the record, and 2 reserved bytes.
    const int buckets = int(ext.size() - 2) / 8;
    EXPECT_EQ(buckets, 125);
    for (int b = 0; b < buckets; ++b) {
        const qsizetype e = 2 + 8 * b;
        const quint32 at = D(ext, e);
        const quint16 offset = W(ext, e + 4);
        ASSERT_LT(qsizetype(at) + 3, stream.size());
        // Stepping back by the offset must land on the start of the record holding the header: the
        // SST (0x00FC) or one of its CONTINUE records (0x003C).
        const quint16 recordType = W(stream, qsizetype(at) - offset);
        EXPECT_TRUE(recordType == 0x00FC || recordType == 0x003C) << "bucket " << b;
        // A string header begins with its character count, which must match the bucket's first
        // string. For example, bucket 1 points at texts[12], whose length is 1 + 444 % 211 = 23.
        EXPECT_EQ(W(stream, at), texts[b * perBucket].size()) << "bucket " << b;
    }
}

TEST(Workbook, FullHeightSheetNeedsDifatSectorsAndReadsBack) {
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    // 65 536 distinct 100-character texts: a Workbook stream of about 7.6 MB,
    // more than the 109 FAT sectors of the header can map.
    for (int row = 0; row <= TXlsSheet::MaxRow; ++row)
        sheet.SetText(0, row, QString::number(row).rightJustified(100, u'0'));
    // Row 65536 is one past MaxRow. The refusal adds nothing, so the count stays 65536.
    EXPECT_THROW(sheet.SetText(0, 65536, QStringLiteral("one too many")), EXlsWorkbookError);
    EXPECT_EQ(sheet.CellCount(), 65536);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tall.xls"));
    book.SaveToFile(path);
    const QByteArray file = ReadFile(path);
    // The compound file header holds the DIFAT sector count at 0x48 and the FAT sector count at
    // 0x2C. The header itself lists only 109 FAT sectors, so a larger count needs DIFAT sectors.
    EXPECT_GT(D(file, 0x48), 0u) << "no DIFAT sectors";
    EXPECT_GT(D(file, 0x2C), 109u);

    TXlsWorkbook back;
    back.LoadFromBytes(file);
    ExpectSameModel(book, back);

    // Only three rows are picked, so xlrd lists three cells instead of 65536.
    const QJsonObject dump = XlrdDump(
        path, {QStringLiteral("0,0"), QStringLiteral("32768,0"), QStringLiteral("65535,0")});
    EXPECT_TRUE(dump.value(QStringLiteral("warnings")).toArray().isEmpty());
    const QJsonObject s = dump.value(QStringLiteral("sheets")).toArray()[0].toObject();
    EXPECT_EQ(s.value(QStringLiteral("nrows")).toInt(), 65536);
    const QJsonArray picked = s.value(QStringLiteral("cells")).toArray();
    ASSERT_EQ(picked.size(), 3);
    for (const QJsonValue& v : picked) {
        const QJsonArray c = v.toArray();
        EXPECT_EQ(c[2].toInt(), 1);
        // The expected text is rebuilt from the row number, e.g. row 32768 gives "32768" padded
        // with zeros to 100 characters.
        EXPECT_EQ(c[3].toString(), QString::number(c[0].toInt()).rightJustified(100, u'0'));
    }
}

TEST(Workbook, LimitsRaiseErrorsAndChangeNothing) {
    TXlsWorkbook book;
    // A workbook without sheets cannot be saved.
    EXPECT_NE(ErrorOf([&] { book.SaveToBytes(); }), QStringLiteral("(no error)"));
    TXlsSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    sheet.SetText(0, 0, QStringLiteral("kept"));

    struct TCase {
        const char* What;
        std::function<void()> Action;
    };
    // Each case lies one past a limit or breaks a naming rule. "SHEET1" against "Sheet1" shows
    // that names are compared without regard to case.
    const QList<TCase> refused = {
        {"row -1", [&] { sheet.SetText(0, -1, QStringLiteral("x")); }},
        {"row 65536", [&] { sheet.SetText(0, 65536, QStringLiteral("x")); }},
        {"column -1", [&] { sheet.SetText(-1, 0, QStringLiteral("x")); }},
        {"column 256", [&] { sheet.SetText(256, 0, QStringLiteral("x")); }},
        {"32 768 characters", [&] { sheet.SetText(0, 0, QString(32768, u'x')); }},
        {"width of column 256", [&] { sheet.SetColWidth(256, 100); }},
        {"width 65 536", [&] { sheet.SetColWidth(0, 65536); }},
        {"empty sheet name", [&] { book.AddSheet(QString()); }},
        {"32-character sheet name", [&] { book.AddSheet(QString(32, u'页')); }},
        {"sheet name with /", [&] { book.AddSheet(QStringLiteral("a/b")); }},
        {"sheet name with [", [&] { book.AddSheet(QStringLiteral("a[1]")); }},
        {"duplicate sheet name", [&] { book.AddSheet(QStringLiteral("SHEET1")); }},
        {"sheet 1 of one", [&] { book.Sheet(1); }},
        {"sheet -1", [&] { book.Sheet(-1); }},
    };
    for (const TCase& c : refused)
        EXPECT_NE(ErrorOf(c.Action), QStringLiteral("(no error)")) << c.What;
    // None of the refused calls changed anything: no sheet was added, A1 keeps its text, and no
    // width was set.
    EXPECT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(sheet.Text(0, 0), QStringLiteral("kept"));
    EXPECT_EQ(sheet.CellCount(), 1);
    EXPECT_TRUE(sheet.ColsWithWidth().isEmpty());

    // The limits themselves are allowed.
    EXPECT_NO_THROW(book.AddSheet(QString(31, u'页')));
    // Column 255, row 65535 and 32767 characters are the largest values SetText takes.
    EXPECT_NO_THROW(sheet.SetText(255, 65535, QString(32767, u'x')));
}

TEST(Workbook, ReadsWorkbooksOfOtherPrograms) {
    // xlwt: numbers as RK and NUMBER records, rich text with formatting runs,
    // long strings split the way xlwt splits them.
    TXlsWorkbook xlwt;
    xlwt.LoadFromFile(Fixture(QStringLiteral("xlwt-cells.xls")));
    ASSERT_EQ(xlwt.SheetCount(), 2);
    const TXlsSheet& orders = xlwt.Sheet(0);
    EXPECT_EQ(orders.Name(), QStringLiteral("订单"));
    EXPECT_EQ(orders.Text(0, 0), QStringLiteral("订单编号"));
    EXPECT_EQ(orders.Text(1, 0), QStringLiteral("收货姓名"));
    // Leading zeros survive, because xlwt wrote this cell as text.
    EXPECT_EQ(orders.Text(0, 1), QStringLiteral("000123"));
    EXPECT_EQ(orders.Text(1, 1), QStringLiteral("张三"));
    // Cells stored as numbers come back as their shortest text, 42 and 12.5.
    EXPECT_EQ(orders.Text(2, 1), QStringLiteral("42"));
    EXPECT_EQ(orders.Text(3, 1), QStringLiteral("12.5"));
    EXPECT_EQ(orders.Text(0, 2), QString(9000, u'x'));
    EXPECT_EQ(orders.Text(0, 3), QString(5000, u'中'));
    EXPECT_EQ(orders.Text(1, 4), QStringLiteral("富文本"));
    EXPECT_EQ(orders.CellCount(), 9);
    EXPECT_EQ(orders.ColWidth(0), 6118);
    EXPECT_EQ(orders.ColWidth(3), 8038);
    const TXlsSheet& data = xlwt.Sheet(1);
    EXPECT_EQ(data.Name(), QStringLiteral("Data"));
    EXPECT_EQ(data.Text(0, 0), QStringLiteral("-7"));
    EXPECT_EQ(data.Text(255, 65535), QStringLiteral("last"));
    EXPECT_EQ(data.CellCount(), 2);

    // What was read is saved again as text cells.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("resaved.xls"));
    xlwt.SaveToFile(path);
    ExpectXlrdSees(xlwt, XlrdDump(path));

    // libgsf kept this small Workbook stream in the mini stream.
    const QByteArray mini = ReadFile(Fixture(QStringLiteral("gsf-ministream.xls")));
    // Below 4096 bytes, the cutoff under which compound files keep a stream in the mini stream.
    ASSERT_LT(WorkbookStream(mini).size(), 4096);
    TXlsWorkbook small;
    small.LoadFromBytes(mini);
    ASSERT_EQ(small.SheetCount(), 2);
    EXPECT_EQ(small.Sheet(0).Name(), QStringLiteral("Sheet1"));
    EXPECT_EQ(small.Sheet(1).Name(), QStringLiteral("Sheet2"));
    EXPECT_TRUE(ModelCells(small.Sheet(0)) == (TCellMap{{{0, 0}, QStringLiteral("订单编号")},
                                                        {{0, 1}, QStringLiteral("快递公司")},
                                                        {{1, 0}, QStringLiteral("0012345678")},
                                                        {{1, 1}, QStringLiteral("圆通")},
                                                        {{1, 2}, QStringLiteral("3.25")}}));
    EXPECT_EQ(small.Sheet(0).ColWidth(1), 3000);
    EXPECT_EQ(small.Sheet(1).CellCount(), 0);
}

TEST(Workbook, ReadsTheOtherCellRecordsOfExcelFiles) {
    // Records that Excel and others write besides LABELSST, put into the one
    // sheet of a file of ours (after its BOF, so no offset moves).
    auto record = [](quint16 Type, const QByteArray& Body) {
        // A record is a little-endian 2-byte type, a 2-byte body length, then the body.
        QByteArray r;
        r.append(char(Type & 0xFF)).append(char(Type >> 8));
        r.append(char(Body.size() & 0xFF)).append(char(Body.size() >> 8));
        return r + Body;
    };
    auto cell = [](int Row, int Col) {
        // Row and column as 16-bit little-endian values, then XF index 15. Row and column here are
        // below 256, so their high bytes are 0.
        return QByteArray(1, char(Row)) + '\0' + char(Col) + '\0' + QByteArray("\x0F\x00", 2);
    };
    const QByteArray rkInt = QByteArray("\xE6\xFF\xFF\xFF", 4);                  // -7
    const QByteArray rkCents = QByteArray("\xEF\x01\x00\x00", 4);                // 123 / 100
    const QByteArray rkDouble = QByteArray("\x00\x00\xE0\x3F", 4);               // 0.5
    const QByteArray number = QByteArray("\x00\x00\x00\x00\x00\x00\x29\x40", 8); // 12.5
    QByteArray cells;
    cells += record(0x0204, cell(1, 0) + QByteArray("\x03\x00\x00", 3) + "abc"); // LABEL
    // A LABEL with two-byte characters: count 2, flag 1, then four bytes of characters. It is
    // expected as the text of (1,1).
    cells += record(0x0204, cell(1, 1) + QByteArray("\x02\x00\x01\x2D\x4E\x87\x65", 7));
    // An RSTRING (0x00D6): count 2, flag 0, "ok", then one formatting run of 4 bytes. Only the
    // text may reach the cell.
    cells += record(0x00D6, cell(1, 2) + QByteArray("\x02\x00\x00ok\x01\x00\x00\x00\x01\x00", 11));
    cells += record(0x0203, cell(2, 0) + number);
    cells += record(0x027E, cell(2, 1) + rkInt);
    cells += record(0x027E, cell(2, 2) + rkCents);
    const QByteArray xf("\x0F\x00", 2);
    // A MULRK in row 3 from column 4 with two (XF, RK) pairs, ending with last column 5. It must
    // give (3,4) = 0.5 and (3,5) = -7.
    cells += record(0x00BD, QByteArray("\x03\x00\x04\x00", 4) + xf + rkDouble + xf + rkInt +
                                QByteArray("\x05\x00", 2)); // MULRK
    // An embedded chart's substream: its records are not cells of the sheet.
    cells += record(0x0809, QByteArray("\x00\x06\x20\x00", 4) + QByteArray(12, '\0'));
    // This LABEL lies inside the chart substream, so (9,9) must be missing from the expected
    // cells.
    cells += record(0x0204, cell(9, 9) + QByteArray("\x01\x00\x00z", 4));
    // EOF closes the chart substream; the sheet's own EOF still follows and ends the sheet.
    cells += record(0x000A, {});

    TXlsWorkbook book;
    book.AddSheet(QStringLiteral("Sheet1")).SetText(0, 0, QStringLiteral("head"));
    QByteArray stream = WorkbookStream(book.SaveToBytes());
    const QList<qsizetype> bofs = RecordsOf(stream, 0x0809);
    ASSERT_EQ(bofs.size(), 2);
    // The sheet BOF is a 4-byte header plus a 16-byte body, so offset + 20 is the first byte after
    // it.
    stream.insert(bofs[1] + 20, cells);

    TXlsWorkbook back;
    back.LoadFromBytes(WriteCompoundFile(QStringLiteral("Workbook"), stream));
    EXPECT_TRUE(ModelCells(back.Sheet(0)) == (TCellMap{{{0, 0}, QStringLiteral("head")},
                                                       {{1, 0}, QStringLiteral("abc")},
                                                       {{1, 1}, QStringLiteral("中文")},
                                                       {{1, 2}, QStringLiteral("ok")},
                                                       {{2, 0}, QStringLiteral("12.5")},
                                                       {{2, 1}, QStringLiteral("-7")},
                                                       {{2, 2}, QStringLiteral("1.23")},
                                                       {{3, 4}, QStringLiteral("0.5")},
                                                       {{3, 5}, QStringLiteral("-7")}}))
        << Show(ModelCells(back.Sheet(0)));
}

TEST(Workbook, ReadsCompoundFilesWithFourKilobyteSectors) {
    TXlsWorkbook book;
    TXlsSheet& sheet = book.AddSheet(QStringLiteral("Sheet1"));
    sheet.SetText(0, 0, QStringLiteral("订单编号"));
    sheet.SetText(2, 3, QString(9000, u'9'));
    sheet.SetColWidth(2, 3226);
    book.AddSheet(QStringLiteral("Sheet2"));
    const QByteArray file =
        WriteCompoundFile(QStringLiteral("Workbook"), WorkbookStream(book.SaveToBytes()), 4096);
    // A sector shift of 12 means 2^12 = 4096-byte sectors, which a version 4 file uses.
    ASSERT_EQ(W(file, 0x1E), 12); // sector shift: 4096-byte sectors

    TXlsWorkbook back;
    back.LoadFromBytes(file);
    ExpectSameModel(book, back);

    // The crafted file is a sound one: olefile finds the same stream in it
    // (xlrd's own compound file reader takes every header to be 512 bytes).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v4.xls"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import olefile, sys; f = olefile.OleFileIO(sys.argv[1]); "
                            "sys.stdout.buffer.write(f.openstream('Workbook').read())"),
             path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // olefile must return exactly the stream the model reads from the same file.
    EXPECT_EQ(p.readAllStandardOutput(), WorkbookStream(file));
}

TEST(Workbook, RefusesWhatIsNoBiff8WorkbookWithAClearError) {
    TXlsWorkbook valid;
    valid.AddSheet(QStringLiteral("Sheet1")).SetText(0, 0, QStringLiteral("x"));
    valid.AddSheet(QStringLiteral("Sheet2")).SetText(0, 0, QStringLiteral("y"));
    const QByteArray file = valid.SaveToBytes();
    const QByteArray stream = WorkbookStream(file);
    const QList<qsizetype> sheetRecords = RecordsOf(stream, 0x0085);
    ASSERT_EQ(sheetRecords.size(), 2);

    QByteArray biff5 = stream;
    // The BOF body begins with the 2-byte version, at stream bytes 4 and 5.
    biff5[4] = 0x00; // BOF version 0x0500
    biff5[5] = 0x05;
    QByteArray encrypted = stream; // FILEPASS right after the BOF
    // A FILEPASS record (type 0x002F, 6-byte body) inserted at 20, right after the globals BOF.
    encrypted.insert(20, QByteArray("\x2F\x00\x06\x00\x00\x00\x01\x00\x01\x00", 10));
    QByteArray sameSheet = stream; // the second sheet's offset is the first's
    // A BOUNDSHEET body starts with the 4-byte stream position of its sheet's BOF, so both entries
    // now name one sheet.
    sameSheet.replace(sheetRecords[1] + 4, 4, stream.mid(sheetRecords[0] + 4, 4));
    QByteArray sameName = stream; // "Sheet2" becomes "SHEET1"
    // The name starts 12 bytes in: 4 header bytes, 4 position bytes, 2 bytes of visibility and
    // type, the length byte and the flag byte.
    sameName.replace(sheetRecords[1] + 12, 6, "SHEET1");

    struct TCase {
        const char* What;
        QByteArray Data;
        QString Reason;
    };
    const QList<TCase> cases = {
        {"nothing", QByteArray(), QStringLiteral("not a compound file")},
        {"a text file", QByteArray("order,name\r\n1,2\r\n"), QStringLiteral("not a compound file")},
        {"an .xlsx", QByteArray("PK\x03\x04", 4) + QByteArray(600, '\0'),
         QStringLiteral("Office Open XML")},
        {"a BIFF5 Book stream", WriteCompoundFile(QStringLiteral("Book"), stream),
         QStringLiteral("BIFF5")},
        {"a BIFF5 BOF", WriteCompoundFile(QStringLiteral("Workbook"), biff5),
         QStringLiteral("BIFF5")},
        {"FILEPASS", WriteCompoundFile(QStringLiteral("Workbook"), encrypted),
         QStringLiteral("encrypted")},
        {"an encrypted .xlsx", WriteCompoundFile(QStringLiteral("EncryptedPackage"), stream),
         QStringLiteral("encrypted")},
        {"no Workbook stream", WriteCompoundFile(QStringLiteral("WordDocument"), stream),
         QStringLiteral("no Workbook stream")},
        {"two sheets at one place", WriteCompoundFile(QStringLiteral("Workbook"), sameSheet),
         QStringLiteral("overlap")},
        {"two sheets of one name", WriteCompoundFile(QStringLiteral("Workbook"), sameName),
         QStringLiteral("two sheets are named")},
        {"a truncated header", file.left(300), QStringLiteral("damaged")},
        {"a file cut short", file.left(file.size() / 2), QStringLiteral("damaged")},
        {"a stream cut short",
         WriteCompoundFile(QStringLiteral("Workbook"), stream.left(stream.indexOf("\xFD\x00"))),
         QStringLiteral("damaged")},
    };
    TXlsWorkbook book;
    book.AddSheet(QStringLiteral("Before")).SetText(1, 1, QStringLiteral("kept"));
    for (const TCase& c : cases) {
        const QString reason = ErrorOf([&] { book.LoadFromBytes(c.Data); });
        // Only a part of each reason is required, matched without regard to case.
        EXPECT_TRUE(reason.contains(c.Reason, Qt::CaseInsensitive))
            << c.What << ": " << reason.toStdString();
    }
    // A failed load leaves the workbook as it was.
    ASSERT_EQ(book.SheetCount(), 1);
    EXPECT_EQ(book.Sheet(0).Text(1, 1), QStringLiteral("kept"));

    EXPECT_TRUE(ErrorOf([&] {
                    book.LoadFromFile(QStringLiteral("/nonexistent/a.xls"));
                }).contains(QStringLiteral("/nonexistent/a.xls")));
    QFile missing(QStringLiteral(":/NO_SUCH_XLS"));
    // No such resource exists, so the device stays closed, and LoadFromStream must refuse it.
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_NE(ErrorOf([&] { book.LoadFromStream(missing); }), QStringLiteral("(no error)"));
}

TEST(Workbook, SaveReplacesAnExistingFileAndReportsOneItCannotWrite) {
    QTemporaryDir dir;
    // The name ends in .xlsx, yet SaveToFile writes the same bytes SaveToBytes gives.
    const QString path = dir.filePath(QStringLiteral("订单.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'z')); // longer than the new file
    }
    TXlsWorkbook book;
    book.AddSheet(QStringLiteral("Sheet1")).SetText(0, 0, QStringLiteral("0001"));
    book.SaveToFile(path);
    // Equal bytes show that the old, longer content left no tail behind.
    EXPECT_EQ(ReadFile(path), book.SaveToBytes());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind

    const QString reason =
        ErrorOf([&] { book.SaveToFile(dir.filePath(QStringLiteral("no/such/dir.xls"))); });
    EXPECT_TRUE(reason.contains(QStringLiteral("Cannot write"))) << reason.toStdString();
}

TEST(Workbook, TemplatesCarryTheirHeadersAndTakeTheRows) {
    struct TTemplate {
        const char* Resource;
        QStringList Header;
        std::map<int, int> Widths;
    };
    const QList<TTemplate> templates = {
        {"TAOBAOXLS",
         {QStringLiteral("订单编号"), QStringLiteral("快递公司"), QStringLiteral("快递单号"),
          QStringLiteral("商家编码"), QStringLiteral("规格商家编码"), QStringLiteral("店铺旺旺")},
         {}},
        {"XLS_Q42",
         {QStringLiteral("订单编号"), QStringLiteral("收货姓名"), QStringLiteral("收货电话"),
          QStringLiteral("收货地址")},
         {{0, 6118}, {1, 2688}, {2, 3226}, {3, 8038}, {4, 2304}}},
    };
    for (const TTemplate& t : templates) {
        SCOPED_TRACE(t.Resource);
        // The templates are Qt resources, read here as an open device.
        QFile res(QStringLiteral(":/") + QLatin1String(t.Resource));
        ASSERT_TRUE(res.open(QIODevice::ReadOnly));
        TXlsWorkbook book;
        book.LoadFromStream(res);
        ASSERT_EQ(book.SheetCount(), 3);
        EXPECT_EQ(book.Sheet(0).Name(), QStringLiteral("Sheet1"));
        EXPECT_EQ(book.Sheet(1).Name(), QStringLiteral("Sheet2"));
        EXPECT_EQ(book.Sheet(2).Name(), QStringLiteral("Sheet3"));
        TCellMap header;
        for (int col = 0; col < t.Header.size(); ++col)
            header[{0, col}] = t.Header[col];
        EXPECT_TRUE(ModelCells(book.Sheet(0)) == header);
        EXPECT_EQ(book.Sheet(1).CellCount() + book.Sheet(2).CellCount(), 0);
        std::map<int, int> widths;
        for (int col : book.Sheet(0).ColsWithWidth())
            widths[col] = book.Sheet(0).ColWidth(col);
        EXPECT_EQ(widths, t.Widths);
        TXlsWorkbook byName;
        // LoadFromFile also takes a resource path, and it must give the same model as the stream.
        byName.LoadFromFile(QStringLiteral(":/") + QLatin1String(t.Resource));
        ExpectSameModel(book, byName);

        // Rows from the second on, the way the delivery upload and the
        // export fill them.
        TXlsSheet& sheet = book.Sheet(0);
        // Column first: these fill columns 0 to 3 of row 1, under the header in row 0.
        sheet.SetText(0, 1, QStringLiteral("3561234567890123456"));
        sheet.SetText(1, 1, QStringLiteral("圆通"));
        sheet.SetText(2, 1, QStringLiteral("0012345"));
        sheet.SetText(3, 1, QStringLiteral("浙江省 杭州市 西湖区 文三路 1 号"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1234.xls"));
        book.SaveToFile(path);
        ExpectXlrdSees(book, XlrdDump(path));
    }
}
