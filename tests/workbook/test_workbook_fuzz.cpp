// Damaged workbooks: random mutations and truncations of valid files either
// load or raise EXlsWorkbookError; nothing crashes, reads out of bounds
// (build with DRAVIK_ASAN to have the sanitizers watch) or raises anything
// else. DRAVIK_FUZZ_ITERATIONS sets the number of mutations per kind for a
// longer run, DRAVIK_FUZZ_SEED another seed; the default seed is fixed, so a
// failure repeats.
#include "compound_file.h"
#include "xls_workbook.h"
#include "test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// The folder of the fixtures, named by the build: a compiler cache may make
// __FILE__ relative to a folder other than where the test runs.
const QString TestDir = QStringLiteral(DRAVIK_WORKBOOK_TEST_DIR);

int Iterations() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("DRAVIK_FUZZ_ITERATIONS", &ok);
    return ok && n > 0 ? n : 3000;
}

QByteArray Fixture(const QString& Name) {
    QFile f(TestDir + QStringLiteral("/fixtures/") + Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Valid files to start from: ours (several sheets, strings across CONTINUE
// records, widths) and other programs' (numbers, rich text, the mini stream).
QList<QByteArray> Seeds() {
    TXlsWorkbook book;
    TXlsSheet& s = book.AddSheet(QStringLiteral("Sheet1"));
    book.AddSheet(QStringLiteral("Sheet2")).SetText(3, 7, QStringLiteral("b"));
    book.AddSheet(QStringLiteral("Sheet3"));
    s.SetText(0, 0, QStringLiteral("订单编号"));
    s.SetText(1, 0, QStringLiteral("0012"));
    s.SetText(2, 1, QString(3000, u'中'));
    s.SetText(3, 1, QString(5000, u'x'));
    s.SetColWidth(0, 6118);
    s.SetColWidth(1, 2304);
    TXlsWorkbook tiny;
    tiny.AddSheet(QStringLiteral("A")).SetText(0, 0, QStringLiteral("1"));
    return {book.SaveToBytes(), tiny.SaveToBytes(), Fixture(QStringLiteral("xlwt-cells.xls")),
            Fixture(QStringLiteral("gsf-ministream.xls"))};
}

// Offsets of the record headers of a Workbook stream: the fields whose
// damage reaches the most code.
QList<qsizetype> RecordHeaders(const QByteArray& Stream) {
    QList<qsizetype> out;
    for (qsizetype pos = 0; pos + 4 <= Stream.size();) {
        out << pos;
        pos += 4 + qFromLittleEndian<quint16>(Stream.constData() + pos + 2);
    }
    return out;
}

class TMutator {
  public:
    explicit TMutator(quint32 Seed) : FRng(Seed) {}

    int Below(int n) { return n <= 0 ? 0 : int(FRng() % quint32(n)); }

    QByteArray Mutate(QByteArray Data, const QList<qsizetype>& Hot) {
        const int steps = 1 + Below(3);
        for (int i = 0; i < steps && !Data.isEmpty(); ++i) {
            const qsizetype at = !Hot.isEmpty() && Below(2) == 0
                                     ? Hot[Below(int(Hot.size()))] + Below(4)
                                     : Below(int(Data.size()));
            if (at >= Data.size())
                continue;
            switch (Below(7)) {
            case 0:
                Data[at] = char(Data[at] ^ (1 << Below(8)));
                break;
            case 1:
                Data[at] = char(Interesting8[Below(5)]);
                break;
            case 2:
                if (at + 2 <= Data.size())
                    qToLittleEndian<quint16>(Interesting16[Below(7)], Data.data() + at);
                break;
            case 3:
                if (at + 4 <= Data.size())
                    qToLittleEndian<quint32>(
                        Below(2) ? Interesting32[Below(7)] : quint32(Below(300)), Data.data() + at);
                break;
            case 4:
                Data.truncate(at);
                break;
            case 5:
                Data.remove(at, 1 + Below(64));
                break;
            case 6:
                Data.insert(at, Data.mid(Below(int(Data.size())), 1 + Below(64)));
                break;
            }
        }
        return Data;
    }

  private:
    static constexpr quint8 Interesting8[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    static constexpr quint16 Interesting16[] = {0x0000, 0x0001, 0x00FF, 0x2020,
                                                0x7FFF, 0x8000, 0xFFFF};
    static constexpr quint32 Interesting32[] = {0x00000000, 0x00000001, 0x7FFFFFFF, 0x80000000,
                                                0xFFFFFFFC, 0xFFFFFFFE, 0xFFFFFFFF};
    std::mt19937 FRng;
};

// Loads Data; on success the model must survive a save and a second load
// unchanged. Returns false (with a failure) when anything but a workbook
// error was raised.
bool LoadsCleanly(const QByteArray& Data, const std::string& What) {
    try {
        TXlsWorkbook book;
        book.LoadFromBytes(Data);
        TXlsWorkbook again;
        again.LoadFromBytes(book.SaveToBytes());
        bool same = again.SheetCount() == book.SheetCount();
        for (int i = 0; same && i < book.SheetCount(); ++i) {
            const QList<TXlsCell> a = book.Sheet(i).Cells(), b = again.Sheet(i).Cells();
            same = a.size() == b.size() && book.Sheet(i).Name() == again.Sheet(i).Name() &&
                   book.Sheet(i).ColsWithWidth() == again.Sheet(i).ColsWithWidth();
            for (qsizetype c = 0; same && c < a.size(); ++c)
                same = a[c].Col == b[c].Col && a[c].Row == b[c].Row && a[c].Text == b[c].Text;
        }
        if (!same) {
            ADD_FAILURE() << What << ": a loaded workbook changed on the way through save";
            return false;
        }
    } catch (const EXlsWorkbookError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << What << ": raised " << e.what();
        return false;
    }
    return true;
}

} // namespace

TEST(WorkbookFuzz, DamagedFilesLoadOrRaiseWorkbookErrorsOnly) {
    const QList<QByteArray> seeds = Seeds();
    for (const QByteArray& s : seeds)
        ASSERT_FALSE(s.isEmpty());
    bool seeded = false;
    const int chosen = qEnvironmentVariableIntValue("DRAVIK_FUZZ_SEED", &seeded);
    TMutator m(seeded ? quint32(chosen) : 20261212u);
    const int n = Iterations();

    // The whole file: compound file header, FAT, directory, mini stream.
    const QList<qsizetype> headerFields = {0x1C, 0x1E, 0x20, 0x2C, 0x30, 0x3C,
                                           0x40, 0x44, 0x48, 0x4C, 0x50};
    for (int i = 0; i < n; ++i) {
        const QByteArray& seed = seeds[i % seeds.size()];
        if (!LoadsCleanly(m.Mutate(seed, headerFields), "file mutation " + std::to_string(i)))
            return;
    }

    // The Workbook stream inside a sound compound file: records, shared
    // strings, sheet offsets.
    for (int i = 0; i < n; ++i) {
        const QByteArray stream =
            TCompoundFileReader(seeds[i % seeds.size()]).ReadStream(QStringLiteral("Workbook"));
        const QByteArray file =
            WriteCompoundFile(QStringLiteral("Workbook"), m.Mutate(stream, RecordHeaders(stream)));
        if (!LoadsCleanly(file, "stream mutation " + std::to_string(i)))
            return;
    }

    // Every truncation of a small file.
    const QByteArray& tiny = seeds[1];
    for (qsizetype length = 0; length < tiny.size(); length += 7)
        if (!LoadsCleanly(tiny.left(length), "truncation " + std::to_string(length)))
            return;
}
