/*
 * Loads and saves BIFF8 (.xls) workbooks that hold text cells and column widths. LoadFromBytes
 * takes the "Workbook" stream out of the compound file and hands it to TXlsReader::Read. Read
 * walks the globals with TRecords, collecting the sheet entries and the shared strings (TSstReader
 * joins the CONTINUE records), then seeks to each sheet's BOF, where ReadSheet turns label, number
 * and RK cells into text. SaveToBytes writes the globals and then one substream per sheet into one
 * buffer, patches each sheet's start into its BOUNDSHEET record, and wraps the buffer with
 * WriteCompoundFile. Cells live in ordered maps keyed by TXlsSheet::Key.
 */
#include "xls_workbook.h"

#include "compound_file.h"

#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Record types of the Workbook stream.
enum : quint16 {
    rtEOF = 0x000A,
    rtDATEMODE = 0x0022,
    rtFILEPASS = 0x002F,
    rtFONT = 0x0031,
    rtCONTINUE = 0x003C,
    rtWINDOW1 = 0x003D,
    rtCODEPAGE = 0x0042,
    rtDEFCOLWIDTH = 0x0055,
    rtCOLINFO = 0x007D,
    rtBOUNDSHEET = 0x0085,
    rtMULRK = 0x00BD,
    rtRSTRING = 0x00D6,
    rtXF = 0x00E0,
    rtSST = 0x00FC,
    rtLABELSST = 0x00FD,
    rtEXTSST = 0x00FF,
    rtDIMENSIONS = 0x0200,
    rtNUMBER = 0x0203,
    rtLABEL = 0x0204,
    rtWINDOW2 = 0x023E,
    rtRK = 0x027E,
    rtSTYLE = 0x0293,
    rtBOF = 0x0809,
};

// Data bytes one record may carry; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = 8224;
// The cell format every written cell uses: the first after the 15 style
// formats.
constexpr quint16 CellXF = 15;

// Errors of this file are raised through Fail as EXlsWorkbookError; Damaged adds the
// damaged-workbook prefix.
[[noreturn]] void Fail(const QString& Reason) {
    throw EXlsWorkbookError(Reason);
}
[[noreturn]] void Damaged(const QString& What) {
    Fail(QStringLiteral("The workbook is damaged: %1").arg(What));
}

// ---------------------------------------------------------------- writing

void Add8(QByteArray& b, quint8 v) {
    b.append(char(v));
}
void Add16(QByteArray& b, quint16 v) {
    char x[2];
    qToLittleEndian<quint16>(v, x);
    b.append(x, 2);
}
void Add32(QByteArray& b, quint32 v) {
    char x[4];
    qToLittleEndian<quint32>(v, x);
    b.append(x, 4);
}

// Type and body length take 16 bits each, followed by the body; callers keep bodies within
// MaxRecordData.
void AddRecord(QByteArray& Out, quint16 Type, const QByteArray& Body) {
    Add16(Out, Type);
    Add16(Out, quint16(Body.size()));
    Out.append(Body);
}

// BIFF8 stores a string in one byte per character when every character is
// below U+0100 ("compressed"), else in UTF-16.
bool NeedsUtf16(const QChar* p, qsizetype n) {
    // "Zoë" (U+00EB) stays at one byte per character, while any character above U+00FF, such as
    // U+20AC, makes the whole string UTF-16.
    return std::any_of(p, p + n, [](QChar c) { return c.unicode() > 0xFF; });
}

// The one-byte form keeps only the low byte of each character, so it is correct only after
// NeedsUtf16 has answered false.
void AddChars(QByteArray& b, const QChar* p, qsizetype n, bool Utf16) {
    if (!Utf16) {
        for (qsizetype i = 0; i < n; ++i)
            b.append(char(p[i].unicode()));
        return;
    }
    const qsizetype at = b.size();
    b.resize(at + 2 * n);
    for (qsizetype i = 0; i < n; ++i)
        qToLittleEndian<quint16>(p[i].unicode(), b.data() + at + 2 * i);
}

// Character count (u8), flags, characters.
void AddShortString(QByteArray& b, const QString& s) {
    // The count is one byte, so this serves only short strings: the sheet names and the font name.
    const bool wide = NeedsUtf16(s.constData(), s.size());
    Add8(b, quint8(s.size()));
    Add8(b, wide ? 1 : 0);
    AddChars(b, s.constData(), s.size(), wide);
}

// Kind 0x0005 opens the workbook globals and 0x0010 a worksheet; Read and ReadSheet check these
// same values.
QByteArray Bof(quint16 Kind) {
    QByteArray b;
    Add16(b, 0x0600); // BIFF8
    Add16(b, Kind);
    Add16(b, 0x0DBB); // build
    Add16(b, 0x07CC); // year
    Add32(b, 0);      // file history
    Add32(b, 6);      // lowest version that can read the file
    return b;
}

QByteArray Font() {
    QByteArray b;
    Add16(b, 200);    // 10 pt, in twips
    Add16(b, 0);      // no italic, strike-out...
    Add16(b, 0x7FFF); // automatic colour
    Add16(b, 400);    // normal weight
    Add16(b, 0);      // no super- or subscript
    Add8(b, 0);       // no underline
    Add8(b, 0);       // family
    Add8(b, 0);       // character set
    Add8(b, 0);
    AddShortString(b, QStringLiteral("Arial"));
    return b;
}

QByteArray Xf(bool Style) {
    QByteArray b;
    Add16(b, 0);                       // font
    Add16(b, 0);                       // number format "General"
    Add16(b, Style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent
    Add8(b, 0x20);                     // aligned to the bottom
    Add8(b, 0);                        // rotation
    Add8(b, 0);                        // indent
    Add8(b, Style ? 0xF4 : 0x00);      // which attributes the XF sets
    Add32(b, 0);                       // no borders
    Add32(b, 0);
    Add16(b, 0x20C0); // automatic pattern colours
    return b;
}

// The shared string table and its index for quick lookup: positions of every
// eighth (or more) string, counted from the record header they start in.
void AddSst(QByteArray& Out, const QList<QString>& Strings, quint32 Total) {
    const quint32 unique = quint32(Strings.size());
    // Up to 1024 strings give buckets of 8, and 2000 strings give (2000 + 127) / 128 = 16.
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    QByteArray ext;
    Add16(ext, quint16(perBucket));

    QByteArray rec;
    quint16 type = rtSST;
    // Total counts every cell that refers to a string, and unique counts the distinct strings.
    Add32(rec, Total);
    Add32(rec, unique);
    // The first flush writes the SST record itself, and every later flush writes a CONTINUE.
    auto flush = [&] {
        AddRecord(Out, type, rec);
        rec.clear();
        type = rtCONTINUE;
    };
    auto room = [&] { return qsizetype(MaxRecordData) - rec.size(); };

    for (quint32 i = 0; i < unique; ++i) {
        const QString& s = Strings[qsizetype(i)];
        const bool wide = NeedsUtf16(s.constData(), s.size());
        // The check below needs 3 header bytes plus one character. With 4 bytes of room left, a
        // UTF-16 string needs 3 + 2 = 5 and starts a new record, while an empty string needs only
        // its 3 bytes.
        const int width = wide ? 2 : 1;
        // A string's header is never split, and at least one character
        // follows it in the same record.
        if (room() < 3 + (s.isEmpty() ? 0 : width))
            flush();
        // The bucket entry is made after any flush, so it points into the record where the string
        // really starts. It gives the offset in the stream (that record's header will sit at
        // Out.size()) and the offset within the record.
        if (i % perBucket == 0) {
            Add32(ext, quint32(Out.size() + 4 + rec.size()));
            Add16(ext, quint16(4 + rec.size()));
            Add16(ext, 0);
        }
        Add16(rec, quint16(s.size()));
        Add8(rec, wide ? 1 : 0);
        qsizetype pos = 0;
        while (pos < s.size()) {
            // As many characters as fit. With 1 byte left and UTF-16, n is 0, nothing is added,
            // and the loop flushes.
            qsizetype n = std::min(room() / width, s.size() - pos);
            // Readers decode each piece on its own: keep surrogate pairs whole.
            if (wide && n > 0 && pos + n < s.size() && s[pos + n - 1].isHighSurrogate())
                --n;
            AddChars(rec, s.constData() + pos, n, wide);
            pos += n;
            if (pos < s.size()) {
                // The rest goes on in a CONTINUE that starts with the flags.
                flush();
                Add8(rec, wide ? 1 : 0);
            }
        }
    }
    // Writes the last record, even when it holds only the two counts.
    flush();
    AddRecord(Out, rtEXTSST, ext);
}

void CheckSheetName(const QString& Name) {
    if (Name.isEmpty() || Name.size() > TXlsSheet::MaxNameLength)
        Fail(QStringLiteral("A sheet name must have 1 to %1 characters: \"%2\"")
                 .arg(TXlsSheet::MaxNameLength)
                 .arg(Name));
    static const QString forbidden = QStringLiteral(":\\/?*[]");
    for (QChar c : Name)
        if (forbidden.contains(c))
            Fail(QStringLiteral("A sheet name may not contain %1: \"%2\"").arg(c).arg(Name));
}

// ---------------------------------------------------------------- reading

quint16 U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

// Compressed bytes map one to one onto U+0000 to U+00FF, which is exactly Latin-1.
QString Chars(const char* p, qsizetype n, bool Utf16) {
    if (!Utf16)
        return QString::fromLatin1(p, n);
    QString s(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        s[i] = QChar(U16(p + 2 * i));
    return s;
}

// The data of one record, read with bounds checks.
class TBody {
  public:
    // Every read goes through Take, so reading past the record's Size raises instead of running
    // into the next record.
    TBody(const char* Data, int Size) : FData(Data), FSize(Size) {}
    int Left() const { return FSize - FPos; }
    const char* Take(int n) {
        if (n < 0 || n > Left())
            Damaged(QStringLiteral("a record is too short"));
        const char* p = FData + FPos;
        FPos += n;
        return p;
    }
    quint8 U8() { return quint8(*Take(1)); }
    quint16 W() { return U16(Take(2)); }
    quint32 D() { return U32(Take(4)); }
    double F64() {
        double v;
        std::memcpy(&v, Take(8), 8);
        return qFromLittleEndian(v);
    }
    QString String(int Count, bool Utf16) {
        return Chars(Take(Count * (Utf16 ? 2 : 1)), Count, Utf16);
    }

  private:
    const char* FData;
    int FSize;
    int FPos = 0;
};

struct TRecord {
    quint16 Type = 0;
    // Points into the stream that TRecords walks and is not a copy, so a TRecord is valid only
    // while that stream lives unchanged.
    const char* Data = nullptr;
    int Size = 0;
    TBody Body() const { return TBody(Data, Size); }
};

// Walks the records of the Workbook stream.
class TRecords {
  public:
    // Keeps a reference to Stream, which must outlive the walker and every TRecord it hands out.
    explicit TRecords(const QByteArray& Stream) : FStream(Stream) {}
    qsizetype Pos() const { return FPos; }
    void Seek(qsizetype Pos) {
        if (Pos < 0 || Pos > FStream.size())
            Damaged(QStringLiteral("a sheet lies outside the workbook stream"));
        FPos = Pos;
    }
    // Raises at the end of the stream: every substream ends with EOF.
    TRecord Next() {
        if (FStream.size() - FPos < 4)
            Damaged(QStringLiteral("the workbook stream ends before its end record"));
        const char* p = FStream.constData() + FPos;
        TRecord r;
        r.Type = U16(p);
        r.Size = U16(p + 2);
        // At 10 bytes before the end, a record needs 4 + Size <= 10, so any Size above 6 raises.
        if (FStream.size() - FPos - 4 < r.Size)
            Damaged(QStringLiteral("a record runs past the end of the workbook stream"));
        r.Data = p + 4;
        FPos += 4 + r.Size;
        return r;
    }
    // Answers 0 when fewer than 4 bytes remain. A loop waiting for CONTINUE then stops, and the
    // next call to Next reports the missing EOF.
    quint16 PeekType() const {
        return FStream.size() - FPos < 4 ? 0 : U16(FStream.constData() + FPos);
    }

  private:
    const QByteArray& FStream;
    qsizetype FPos = 0;
};

// The SST record and its CONTINUE records read as one sequence. Character
// data that crosses into the next record goes on after a flags byte that
// gives the encoding of the rest; everything else simply goes on.
class TSstReader {
  public:
    void Add(const TRecord& r) { FParts.push_back(r); }

    quint8 U8() { return quint8(*Bytes(1)); }
    // Built byte by byte through U8, so a number split across two records is still read whole.
    // Unlike Text, no flags byte is consumed at the boundary.
    quint16 W() {
        char b[2] = {char(U8()), char(U8())};
        return U16(b);
    }
    quint32 D() {
        char b[4] = {char(U8()), char(U8()), char(U8()), char(U8())};
        return U32(b);
    }
    // Rich-text runs and extension data can also cross into the next record, with no flags byte at
    // the boundary.
    void Skip(quint64 n) {
        while (n > 0) {
            if (Available() == 0)
                NextPart();
            const int step = int(std::min<quint64>(n, quint64(Available())));
            FPos += step;
            n -= quint64(step);
        }
    }
    // Each time the characters reach a record boundary, the next record's first byte sets the
    // encoding of the rest. 10 characters may be 4 one-byte ones followed, after flags 1, by 6 in
    // UTF-16.
    QString Text(int Count, bool Utf16) {
        QString s;
        s.reserve(Count);
        while (s.size() < Count) {
            if (Available() == 0) {
                NextPart();
                Utf16 = (U8() & 1) != 0;
                continue;
            }
            const int width = Utf16 ? 2 : 1;
            const int n = std::min<int>(Count - int(s.size()), Available() / width);
            // Happens when only one byte is left for a UTF-16 character.
            if (n == 0)
                Damaged(QStringLiteral("a shared string splits a character"));
            s += Chars(Bytes(n * width), n, Utf16);
        }
        return s;
    }

  private:
    int Available() const { return FIndex < FParts.size() ? FParts[FIndex].Size - FPos : 0; }
    void NextPart() {
        if (FIndex + 1 >= FParts.size())
            Damaged(QStringLiteral("the shared strings end early"));
        ++FIndex;
        FPos = 0;
    }
    // n bytes from the current part, moving to the next part first when the
    // current one is used up.
    const char* Bytes(int n) {
        if (n > 0 && Available() == 0)
            NextPart();
        if (n > Available())
            Damaged(QStringLiteral("the shared strings end early"));
        const char* p = FParts[FIndex].Data + FPos;
        FPos += n;
        return p;
    }

    std::vector<TRecord> FParts;
    size_t FIndex = 0;
    int FPos = 0;
};

// If bit 1 is set, the upper 30 bits are a signed integer; otherwise they are the top 30 bits of a
// double whose low 34 bits are zero. Bit 0 divides by 100. 0x192 gives 402 >> 2 = 100, 0x193 gives
// 1, and 0x3FF00000 gives the double 1.0.
double RkValue(quint32 Rk) {
    double v;
    if (Rk & 2) {
        // The arithmetic shift keeps the sign, so 0xFFFFFFFE gives -1.
        v = double(qint32(Rk) >> 2);
    } else {
        const quint64 bits = quint64(Rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (Rk & 1) ? v / 100 : v;
}

// The shortest text that reads back as the same double, with no locale: 0.1 gives "0.1" and 100
// gives "100".
QString NumberText(double v) {
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// ---------------------------------------------------------------- errors

EXlsWorkbookError::EXlsWorkbookError(const QString& reason)
    : std::runtime_error(reason.toStdString()), FReason(reason) {}

// ---------------------------------------------------------------- sheet

void TXlsSheet::SetText(int Col, int Row, const QString& Text) {
    if (Col < 0 || Col > MaxCol)
        Fail(QStringLiteral("Column %1 is outside the sheet (0 to %2)").arg(Col).arg(MaxCol));
    if (Row < 0 || Row > MaxRow)
        Fail(QStringLiteral("Row %1 is outside the sheet (0 to %2)").arg(Row).arg(MaxRow));
    if (Text.size() > MaxTextLength)
        Fail(QStringLiteral("A cell holds at most %1 characters, not %2")
                 .arg(MaxTextLength)
                 .arg(Text.size()));
    // The limits are checked first. An empty Text then erases the cell, so a stored cell is never
    // empty.
    if (Text.isEmpty())
        FCells.erase(Key(Col, Row));
    else
        FCells[Key(Col, Row)] = Text;
}

// A cell outside the sheet and an empty cell both answer an empty string; nothing raises.
QString TXlsSheet::Text(int Col, int Row) const {
    if (Col < 0 || Col > MaxCol || Row < 0 || Row > MaxRow)
        return {};
    const auto it = FCells.find(Key(Col, Row));
    return it == FCells.end() ? QString() : it->second;
}

bool TXlsSheet::HasCell(int Col, int Row) const {
    return Col >= 0 && Col <= MaxCol && Row >= 0 && Row <= MaxRow &&
           FCells.count(Key(Col, Row)) > 0;
}

// Ordered by key, that is by row and within a row by column, because a key holds the column in its
// low 8 bits and the row above them.
QList<TXlsCell> TXlsSheet::Cells() const {
    QList<TXlsCell> out;
    out.reserve(qsizetype(FCells.size()));
    for (const auto& [key, text] : FCells)
        out.append({int(key & 0xFF), int(key >> 8), text});
    return out;
}

// A negative Width removes the setting, so ColWidth then answers -1. Widths from 0 to 65535 are
// kept, the range of COLINFO's 16-bit width field.
void TXlsSheet::SetColWidth(int Col, int Width) {
    if (Col < 0 || Col > MaxCol)
        Fail(QStringLiteral("Column %1 is outside the sheet (0 to %2)").arg(Col).arg(MaxCol));
    if (Width > 0xFFFF)
        Fail(QStringLiteral("Column width %1 is too large").arg(Width));
    if (Width < 0)
        FColWidths.erase(Col);
    else
        FColWidths[Col] = Width;
}

int TXlsSheet::ColWidth(int Col) const {
    const auto it = FColWidths.find(Col);
    return it == FColWidths.end() ? -1 : it->second;
}

QList<int> TXlsSheet::ColsWithWidth() const {
    QList<int> out;
    for (const auto& [col, width] : FColWidths)
        out.append(col);
    return out;
}

// ---------------------------------------------------------------- reader

class TXlsReader {
  public:
    static void Read(const QByteArray& Stream, TXlsWorkbook& Into);

  private:
    static void ReadSheet(TRecords& Records, TXlsSheet& Sheet, const QList<QString>& Strings);
    static QList<QString> ReadSst(TSstReader& Sst);
};

// Each string has a 16-bit character count and a flags byte (bit 0 for UTF-16, 0x08 for rich runs
// with a 16-bit count, 0x04 for extension data with a 32-bit size). The characters come next, then
// 4 bytes per run and the extension data, which are skipped. Flags 0x09 with 2 runs skip 8 bytes
// after the text.
QList<QString> TXlsReader::ReadSst(TSstReader& Sst) {
    Sst.D(); // references
    const quint32 unique = Sst.D();
    QList<QString> strings;
    for (quint32 i = 0; i < unique; ++i) {
        const quint16 count = Sst.W();
        const quint8 flags = Sst.U8();
        const quint16 runs = (flags & 0x08) ? Sst.W() : 0;
        const quint32 ext = (flags & 0x04) ? Sst.D() : 0;
        strings.append(Sst.Text(count, (flags & 1) != 0));
        Sst.Skip(quint64(runs) * 4 + ext);
    }
    return strings;
}

void TXlsReader::ReadSheet(TRecords& Records, TXlsSheet& Sheet, const QList<QString>& Strings) {
    const TRecord bof = Records.Next();
    if (bof.Type != rtBOF)
        Damaged(QStringLiteral("a sheet does not start where the workbook says"));
    TBody b = bof.Body();
    // Skips the version; the substream kind follows it.
    b.W();
    if (b.W() != 0x0010)
        return; // a chart or macro sheet: no cells of ours
    // A column past MaxCol raises. An empty text erases the cell, which keeps SetText's rule that
    // no stored cell is empty.
    auto cell = [&](int Col, int Row, const QString& Text) {
        if (Col > TXlsSheet::MaxCol)
            Damaged(QStringLiteral("a cell lies outside the sheet"));
        if (Text.isEmpty())
            Sheet.FCells.erase(TXlsSheet::Key(Col, Row));
        else
            Sheet.FCells[TXlsSheet::Key(Col, Row)] = Text;
    };
    // depth counts open BOFs, so the BOF/EOF pairs of embedded charts nest. The loop ends on the
    // EOF that matches the sheet's own BOF and leaves Records just after it.
    int depth = 1;
    while (depth > 0) {
        const TRecord r = Records.Next();
        if (r.Type == rtBOF) {
            ++depth;
            continue;
        }
        if (r.Type == rtEOF) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue; // inside an embedded chart
        TBody d = r.Body();
        switch (r.Type) {
        case rtLABELSST: {
            // Row, column, a cell format that is skipped, then the index into the shared strings.
            const int row = d.W(), col = d.W();
            d.W();
            const quint32 index = d.D();
            if (index >= quint32(Strings.size()))
                Damaged(QStringLiteral("a cell refers to a missing shared string"));
            cell(col, row, Strings[qsizetype(index)]);
            break;
        }
        case rtLABEL:
        case rtRSTRING: {
            const int row = d.W(), col = d.W();
            d.W();
            // A 16-bit character count and a flags byte. The formatting runs that RSTRING carries
            // after its text are not read.
            const int count = d.W();
            const bool utf16 = (d.U8() & 1) != 0;
            cell(col, row, d.String(count, utf16));
            break;
        }
        case rtNUMBER: {
            const int row = d.W(), col = d.W();
            d.W();
            cell(col, row, NumberText(d.F64()));
            break;
        }
        case rtRK: {
            const int row = d.W(), col = d.W();
            d.W();
            cell(col, row, NumberText(RkValue(d.D())));
            break;
        }
        case rtMULRK: {
            const int row = d.W();
            int col = d.W();
            // The body holds the row, the first column, 6 bytes (format and RK) per cell and a
            // final last-column word, so Size = 6 + 6n. An 18-byte body gives 2 cells.
            for (int n = (r.Size - 6) / 6; n > 0; --n, ++col) {
                d.W();
                cell(col, row, NumberText(RkValue(d.D())));
            }
            break;
        }
        case rtCOLINFO: {
            // Columns past MaxCol are dropped, and when first is above last nothing is set.
            const int first = d.W(), last = d.W(), width = d.W();
            for (int c = first; c <= std::min(last, TXlsSheet::MaxCol); ++c)
                Sheet.FColWidths[c] = width;
            break;
        }
        default:
            break;
        }
    }
}

void TXlsReader::Read(const QByteArray& Stream, TXlsWorkbook& Into) {
    TRecords records(Stream);
    const TRecord bof = records.Next();
    // 0x0009, 0x0209 and 0x0409 are the BOF record numbers of BIFF2 to BIFF4. BIFF5 and BIFF8
    // share 0x0809, so the version word below tells them apart.
    if (bof.Type == 0x0009 || bof.Type == 0x0209 || bof.Type == 0x0409)
        Fail(QStringLiteral("Workbooks older than Excel 97 are not supported"));
    if (bof.Type != rtBOF)
        Damaged(QStringLiteral("the workbook stream does not begin with a BOF record"));
    TBody b = bof.Body();
    const quint16 version = b.W();
    if (version == 0x0500)
        Fail(QStringLiteral("Excel 5.0/95 (BIFF5) workbooks are not supported"));
    if (version != 0x0600)
        Fail(QStringLiteral("Workbooks older than Excel 97 are not supported"));
    if (b.W() != 0x0005)
        Damaged(QStringLiteral("the workbook stream does not begin with the workbook globals"));

    struct TSheetRef {
        quint32 Pos;
        QString Name;
    };
    QList<TSheetRef> sheets;
    QList<QString> strings;
    // Only the sheet entries and the shared strings are taken from the globals; every other record
    // up to EOF is passed over.
    for (;;) {
        const TRecord r = records.Next();
        if (r.Type == rtEOF)
            break;
        if (r.Type == rtFILEPASS)
            Fail(QStringLiteral("The workbook is encrypted (password protected)"));
        if (r.Type == rtBOUNDSHEET) {
            TBody d = r.Body();
            TSheetRef ref;
            // The offset of the sheet's BOF within the Workbook stream.
            ref.Pos = d.D();
            d.W(); // visibility and sheet type
            const int count = d.U8();
            const bool utf16 = (d.U8() & 1) != 0;
            ref.Name = d.String(count, utf16);
            sheets.append(ref);
        } else if (r.Type == rtSST) {
            // The SST and every CONTINUE directly after it form one sequence; a later SST would
            // replace these strings.
            TSstReader sst;
            sst.Add(r);
            while (records.PeekType() == rtCONTINUE)
                sst.Add(records.Next());
            strings = ReadSst(sst);
        }
    }
    if (sheets.isEmpty())
        Damaged(QStringLiteral("the workbook has no sheets"));
    QSet<QString> names;
    // Names clash without regard to case. AppendSheet is used because the duplicate check is
    // already done here, with case folding.
    for (const TSheetRef& ref : sheets) {
        if (names.contains(ref.Name.toCaseFolded()))
            Damaged(QStringLiteral("two sheets are named \"%1\"").arg(ref.Name));
        names.insert(ref.Name.toCaseFolded());
        Into.AppendSheet(ref.Name);
    }
    // Sheets are read in stream order and may not overlap, so that no part
    // of the stream is read twice, however many sheets a damaged file names.
    QList<int> order(sheets.size());
    // Positions 3000, 1000 and 2000 give the order 1, 2, 0. end starts at the globals' EOF, so a
    // sheet that points back into the globals also raises. Into.Sheet(i) keeps the BOUNDSHEET
    // order.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return sheets[x].Pos < sheets[y].Pos; });
    qsizetype end = records.Pos();
    for (int i : order) {
        if (qsizetype(sheets[i].Pos) < end)
            Damaged(QStringLiteral("sheets overlap"));
        records.Seek(qsizetype(sheets[i].Pos));
        ReadSheet(records, Into.Sheet(i), strings);
        end = records.Pos();
    }
}

// ---------------------------------------------------------------- workbook

TXlsWorkbook::TXlsWorkbook() = default;
TXlsWorkbook::~TXlsWorkbook() = default;

void TXlsWorkbook::Clear() {
    FSheets.clear();
}

// Raises for any Index outside 0 to SheetCount() - 1 instead of answering a reference to nothing.
TXlsSheet& TXlsWorkbook::Sheet(int Index) {
    if (Index < 0 || Index >= SheetCount())
        Fail(QStringLiteral("The workbook has no sheet %1").arg(Index));
    return *FSheets[size_t(Index)];
}

const TXlsSheet& TXlsWorkbook::Sheet(int Index) const {
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<TXlsWorkbook*>(this)->Sheet(Index);
}

// The duplicate check ignores case, and AppendSheet then checks the name itself. AppendSheet on
// its own skips the duplicate check, which the reader does separately.
TXlsSheet& TXlsWorkbook::AddSheet(const QString& Name) {
    for (const auto& s : FSheets)
        if (s->Name().compare(Name, Qt::CaseInsensitive) == 0)
            Fail(QStringLiteral("The workbook already has a sheet \"%1\"").arg(Name));
    return AppendSheet(Name);
}

TXlsSheet& TXlsWorkbook::AppendSheet(const QString& Name) {
    CheckSheetName(Name);
    if (FSheets.size() >= 0xFFFF)
        Fail(QStringLiteral("Too many sheets"));
    // Each sheet is its own heap object, so references already handed out stay valid when the
    // vector grows.
    FSheets.push_back(std::unique_ptr<TXlsSheet>(new TXlsSheet(Name)));
    return *FSheets.back();
}

void TXlsWorkbook::LoadFromBytes(const QByteArray& Data) {
    // A ZIP local file header, which is how an .xlsx package begins.
    if (Data.startsWith("PK\x03\x04"))
        Fail(QStringLiteral("Not an Excel 97-2003 workbook: an Office Open XML (.xlsx) file"));
    if (!TCompoundFileReader::HasSignature(Data))
        Fail(QStringLiteral("Not an Excel 97-2003 workbook: the data is not a compound file"));
    QByteArray stream;
    try {
        TCompoundFileReader file(Data);
        if (!file.HasStream(QStringLiteral("Workbook"))) {
            if (file.HasStream(QStringLiteral("Book")))
                Fail(QStringLiteral("Excel 5.0/95 (BIFF5) workbooks are not supported"));
            if (file.HasStream(QStringLiteral("EncryptedPackage")))
                Fail(QStringLiteral("The workbook is encrypted (password protected)"));
            Fail(QStringLiteral("Not an Excel 97-2003 workbook: the file has no Workbook stream"));
        }
        stream = file.ReadStream(QStringLiteral("Workbook"));
    } catch (const ECompoundFileError& e) {
        Damaged(e.Reason());
    }
    // Parsed into a separate workbook and swapped in only after the whole read has succeeded, so
    // any raise leaves this workbook's sheets as they were; loaded then takes the old sheets away
    // with it.
    TXlsWorkbook loaded;
    TXlsReader::Read(stream, loaded);
    FSheets.swap(loaded.FSheets);
}

void TXlsWorkbook::LoadFromStream(QIODevice& Stream) {
    if (!Stream.isReadable())
        Fail(QStringLiteral("The workbook stream is not open for reading"));
    // readAll takes everything from the device's current position on.
    LoadFromBytes(Stream.readAll());
}

void TXlsWorkbook::LoadFromFile(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open the workbook \"%1\": %2").arg(FileName, f.errorString()));
    LoadFromBytes(f.readAll());
}

QByteArray TXlsWorkbook::SaveToBytes() const {
    if (FSheets.empty())
        Fail(QStringLiteral("A workbook needs at least one sheet"));

    // Each distinct text enters strings once, in order of first use over the sheets and then the
    // keys, and total counts every cell. Cells "a", "b", "a" give the strings a and b and a total
    // of 3.
    QList<QString> strings;
    QHash<QString, quint32> index;
    quint32 total = 0;
    for (const auto& sheet : FSheets)
        for (const auto& [key, text] : sheet->FCells) {
            ++total;
            if (!index.contains(text)) {
                index.insert(text, quint32(strings.size()));
                strings.append(text);
            }
        }

    QByteArray out;
    AddRecord(out, rtBOF, Bof(0x0005));
    {
        QByteArray b;
        Add16(b, 1200); // UTF-16
        AddRecord(out, rtCODEPAGE, b);
    }
    {
        QByteArray b;
        Add16(b, 0); // dates count from 1900
        AddRecord(out, rtDATEMODE, b);
    }
    {
        QByteArray b;
        for (quint16 v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
            Add16(b, v);
        AddRecord(out, rtWINDOW1, b);
    }
    // Five fonts: readers expect index 4 to be absent from the numbering, so
    // a fifth record makes indexes 0 to 3 and 5 usable.
    for (int i = 0; i < 5; ++i)
        AddRecord(out, rtFONT, Font());
    for (int i = 0; i < 15; ++i)
        AddRecord(out, rtXF, Xf(true));
    AddRecord(out, rtXF, Xf(false));
    AddRecord(out, rtSTYLE, QByteArray("\x00\x80\x00\xFF", 4)); // "Normal" on XF 0

    QList<qsizetype> sheetPosAt;
    for (const auto& sheet : FSheets) {
        QByteArray b;
        Add32(b, 0); // the sheet's BOF position, patched below
        Add8(b, 0);  // visible
        Add8(b, 0);  // worksheet
        AddShortString(b, sheet->FName);
        // The + 4 skips the record header, so this is the offset of the 32-bit position field in
        // out.
        sheetPosAt.append(out.size() + 4);
        AddRecord(out, rtBOUNDSHEET, b);
    }
    AddSst(out, strings, total);
    AddRecord(out, rtEOF, {});

    for (size_t i = 0; i < FSheets.size(); ++i) {
        const TXlsSheet& sheet = *FSheets[i];
        // out.size() just before the BOF is appended is the offset where that BOF begins.
        qToLittleEndian<quint32>(quint32(out.size()), out.data() + sheetPosAt[qsizetype(i)]);
        AddRecord(out, rtBOF, Bof(0x0010));
        {
            QByteArray b;
            Add16(b, 8);
            AddRecord(out, rtDEFCOLWIDTH, b);
        }
        // One COLINFO per run of neighbouring columns of one width.
        for (auto it = sheet.FColWidths.begin(); it != sheet.FColWidths.end();) {
            // Widths {0: 10, 1: 10, 2: 10, 5: 10, 6: 12} give three records: 0 to 2, 5 to 5, and 6
            // to 6.
            const int first = it->first, width = it->second;
            int last = first;
            for (++it; it != sheet.FColWidths.end() && it->first == last + 1 && it->second == width;
                 ++it)
                ++last;
            QByteArray b;
            Add16(b, quint16(first));
            Add16(b, quint16(last));
            Add16(b, quint16(width));
            Add16(b, CellXF);
            Add16(b, 0x0002); // width set by the user
            Add16(b, 0);
            AddRecord(out, rtCOLINFO, b);
        }
        {
            // The first and last rows come from the first and last keys, since keys sort by row,
            // and the last row and column are one past the used ones. Cells at (col 2, row 0) and
            // (col 1, row 3) give rows 0 to 4 and columns 1 to 3; an empty sheet writes zeros.
            quint32 firstRow = 0, lastRow = 0;
            quint16 firstCol = 0, lastCol = 0;
            if (!sheet.FCells.empty()) {
                firstRow = sheet.FCells.begin()->first >> 8;
                lastRow = (sheet.FCells.rbegin()->first >> 8) + 1;
                firstCol = 0xFF;
                for (const auto& [key, text] : sheet.FCells) {
                    firstCol = std::min<quint16>(firstCol, key & 0xFF);
                    lastCol = std::max<quint16>(lastCol, (key & 0xFF) + 1);
                }
            }
            QByteArray b;
            Add32(b, firstRow);
            Add32(b, lastRow);
            Add16(b, firstCol);
            Add16(b, lastCol);
            Add16(b, 0);
            AddRecord(out, rtDIMENSIONS, b);
        }
        for (const auto& [key, text] : sheet.FCells) {
            QByteArray b;
            Add16(b, quint16(key >> 8));
            Add16(b, quint16(key & 0xFF));
            Add16(b, CellXF);
            // Every text was indexed from these same cells above, so the lookup finds it.
            Add32(b, index.value(text));
            AddRecord(out, rtLABELSST, b);
        }
        {
            QByteArray b;
            Add16(b, i == 0 ? 0x06B6 : 0x00B6); // the first sheet is selected and shown
            Add16(b, 0);                        // top row
            Add16(b, 0);                        // left column
            Add32(b, 64);                       // automatic grid colour
            Add16(b, 0);
            Add16(b, 0);
            Add32(b, 0);
            AddRecord(out, rtWINDOW2, b);
        }
        AddRecord(out, rtEOF, {});
    }

    // Compound file errors are reported as save failures. Fail never returns, so no return is
    // needed after it.
    try {
        return WriteCompoundFile(QStringLiteral("Workbook"), out);
    } catch (const ECompoundFileError& e) {
        Fail(QStringLiteral("Cannot save the workbook: %1").arg(e.Reason()));
    }
}

void TXlsWorkbook::SaveToFile(const QString& FileName) const {
    // The bytes are built before the file is opened, so a failing build leaves the file alone, and
    // QSaveFile replaces an existing file only on a successful commit.
    const QByteArray data = SaveToBytes();
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        Fail(QStringLiteral("Cannot write the workbook \"%1\": %2").arg(FileName, f.errorString()));
}
