/*
 * Reads and writes compound files, the sector-based container that holds .xls streams. The
 * TCompoundFileReader constructor does all the parsing up front: it checks the header, pads a
 * short last sector, gathers the FAT sector numbers from the header slots and then the DIFAT
 * chain, loads the FAT, reads the directory chain into entries and walks the root's sibling tree
 * to list its streams. Later reads only look a stream up by name and follow its FAT or mini FAT
 * chain through Chain and SectorData, which check every step. WriteCompoundFile lays out a new
 * file in one fixed order: FAT sectors, DIFAT sectors, one directory sector, then the stream.
 */
#include "compound_file.h"

#include <QtEndian>
#include <cstring>

namespace {

constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
// The empty link in a directory entry's Left, Right and Child fields; the tree walk below skips
// it.
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr quint32 MiniSectorSize = 64;
// Streams shorter than this live in the mini stream; the format fixes it.
constexpr quint32 MiniStreamCutoff = 4096;
constexpr quint32 EntrySize = 128;
constexpr int HeaderDifatSlots = 109;

const char Signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

quint16 U16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}
quint32 U32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}

[[noreturn]] void Damaged(const QString& What) {
    throw ECompoundFileError(QStringLiteral("compound file: %1").arg(What));
}

void Put16(char* p, quint16 v) {
    qToLittleEndian<quint16>(v, p);
}
void Put32(char* p, quint32 v) {
    qToLittleEndian<quint32>(v, p);
}

// Sectors needed for Size bytes, without the overflow of rounding up by
// adding first (a stated size near 2^64 would wrap to a few sectors).
quint64 SectorsFor(quint64 Size, quint32 SectorSize) {
    // Size 1000 with 512-byte sectors gives 1 + 1 = 2, Size 1024 gives exactly 2, and Size 0 gives
    // 0.
    return Size / SectorSize + (Size % SectorSize != 0 ? 1 : 0);
}

} // namespace

ECompoundFileError::ECompoundFileError(const QString& reason)
    : std::runtime_error(reason.toStdString()), FReason(reason) {}

bool TCompoundFileReader::HasSignature(const QByteArray& Data) {
    return Data.size() >= 8 && std::memcmp(Data.constData(), Signature, 8) == 0;
}

TCompoundFileReader::TCompoundFileReader(const QByteArray& Data) : FData(Data) {
    if (!HasSignature(FData))
        throw ECompoundFileError(QStringLiteral("not a compound file"));
    if (FData.size() < 512)
        Damaged(QStringLiteral("the header is truncated"));
    const char* h = FData.constData();
    if (U16(h + 0x1C) != 0xFFFE)
        Damaged(QStringLiteral("unknown byte order mark"));
    // The sector shift: 9 gives 512-byte sectors and 12 gives 4096. The mini shift of 6 checked
    // next matches the 64-byte MiniSectorSize.
    const quint16 shift = U16(h + 0x1E);
    if (shift != 9 && shift != 12)
        Damaged(QStringLiteral("unsupported sector size"));
    if (U16(h + 0x20) != 6)
        Damaged(QStringLiteral("unsupported mini sector size"));
    FSectorSize = 1u << shift;
    // The header fills the whole first sector slot, so sector n starts at (n + 1) * FSectorSize,
    // and at least one sector must follow it.
    if (FData.size() <= qsizetype(FSectorSize))
        Damaged(QStringLiteral("no sectors after the header"));
    // Some writers end the file inside its last sector; read the missing
    // tail as zeros.
    const qsizetype body = FData.size() - FSectorSize;
    // Rounds up. With 512-byte sectors and a 1512-byte file, body is 1000 and FSectorCount is 2,
    // and 24 zero bytes are appended so that sector 1 reads in full.
    FSectorCount = quint32((body + FSectorSize - 1) / FSectorSize);
    if (body % FSectorSize != 0)
        FData.append(QByteArray(FSectorSize - body % FSectorSize, '\0'));
    // append may move the buffer, so the header pointer is taken again.
    h = FData.constData();

    const quint32 fatCount = U32(h + 0x2C);
    const quint32 firstDir = U32(h + 0x30);
    FFirstMiniFat = U32(h + 0x3C);
    const quint32 firstDifat = U32(h + 0x44);
    // Every FAT sector is one of the file's sectors, so there cannot be more of them than the file
    // has sectors, and zero would leave no FAT at all.
    if (fatCount == 0 || fatCount > FSectorCount)
        Damaged(QStringLiteral("bad FAT sector count"));

    std::vector<quint32> fatSectors;
    fatSectors.reserve(fatCount);
    for (int i = 0; i < HeaderDifatSlots && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32(h + 0x4C + 4 * i));
    // A DIFAT sector holds FSectorSize / 4 - 1 FAT sector numbers (127 with 512-byte sectors) and
    // keeps the number of the next DIFAT sector in its last slot.
    const quint32 perDifat = FSectorSize / 4 - 1;
    quint32 difat = firstDifat;
    quint32 steps = 0;
    while (fatSectors.size() < fatCount) {
        if (difat >= FSectorCount || ++steps > FSectorCount)
            Damaged(QStringLiteral("the DIFAT chain is broken"));
        const char* p = SectorData(difat);
        for (quint32 j = 0; j < perDifat && fatSectors.size() < fatCount; ++j)
            fatSectors.push_back(U32(p + 4 * j));
        difat = U32(p + 4 * perDifat);
    }

    // FFat is indexed by sector number and holds the next sector of each chain, with 128 entries
    // per 512-byte FAT sector.
    const quint32 perSector = FSectorSize / 4;
    FFat.reserve(size_t(fatCount) * perSector);
    for (quint32 s : fatSectors) {
        if (s >= FSectorCount)
            Damaged(QStringLiteral("a FAT sector lies outside the file"));
        const char* p = SectorData(s);
        for (quint32 j = 0; j < perSector; ++j)
            FFat.push_back(U32(p + 4 * j));
    }

    const std::vector<quint32> dir = Chain(FFat, firstDir, "directory");
    if (dir.empty())
        Damaged(QStringLiteral("no directory"));
    const quint32 perDirSector = FSectorSize / EntrySize;
    FEntries.reserve(dir.size() * perDirSector);
    for (quint32 s : dir) {
        const char* p = SectorData(s);
        for (quint32 k = 0; k < perDirSector; ++k) {
            const char* e = p + k * EntrySize;
            TEntry entry;
            // The stored length counts bytes, including the terminating null, and is capped at the
            // 64-byte name field. 18 bytes give 8 characters, and 0 gives none.
            const int nameBytes = qMin<int>(U16(e + 0x40), 64);
            const int chars = qMax(0, nameBytes / 2 - 1);
            entry.Name.resize(chars);
            for (int c = 0; c < chars; ++c)
                entry.Name[c] = QChar(U16(e + 2 * c));
            entry.Type = quint8(e[0x42]);
            entry.Left = U32(e + 0x44);
            entry.Right = U32(e + 0x48);
            entry.Child = U32(e + 0x4C);
            entry.Start = U32(e + 0x74);
            // Version 3 files may carry garbage in the high half of the size.
            entry.Size = U32(e + 0x78);
            if (FSectorSize == 4096)
                entry.Size |= quint64(U32(e + 0x7C)) << 32;
            FEntries.push_back(entry);
        }
    }
    if (FEntries[0].Type != 5)
        Damaged(QStringLiteral("the first directory entry is not the root"));

    // The root's children form a tree through the sibling links; walk it
    // with a guard against links that point back.
    std::vector<bool> seen(FEntries.size(), false);
    // Only the root's own children are reached, because the Child links of deeper entries are not
    // followed. Streams inside sub-storages are therefore not listed, and FRootStreams keeps the
    // order of the walk.
    std::vector<quint32> stack{FEntries[0].Child};
    while (!stack.empty()) {
        const quint32 id = stack.back();
        stack.pop_back();
        if (id == NoStream)
            continue;
        // Entry 0 is the root and cannot be its own descendant. seen lets each entry count only
        // once, so the walk ends after at most FEntries.size() entries.
        if (id >= FEntries.size() || id == 0 || seen[id])
            Damaged(QStringLiteral("the directory tree is broken"));
        seen[id] = true;
        if (FEntries[id].Type == 2)
            FRootStreams.push_back(int(id));
        stack.push_back(FEntries[id].Left);
        stack.push_back(FEntries[id].Right);
    }
}

const char* TCompoundFileReader::SectorData(quint32 Sector) const {
    if (Sector >= FSectorCount)
        Damaged(QStringLiteral("a sector lies outside the file"));
    return FData.constData() + qsizetype(Sector + 1) * FSectorSize;
}

// Follows Table from Start until EndOfChain. Any other value that is not an index into Table
// raises, and so does a repeated sector, so the result is finite and has no loops. A Start equal
// to EndOfChain gives an empty chain.
std::vector<quint32> TCompoundFileReader::Chain(const std::vector<quint32>& Table, quint32 Start,
                                                const char* What) const {
    std::vector<quint32> out;
    std::vector<bool> seen(Table.size(), false);
    for (quint32 s = Start; s != EndOfChain; s = Table[s]) {
        if (s >= Table.size() || seen[s])
            Damaged(QStringLiteral("the %1 chain is broken").arg(QLatin1String(What)));
        seen[s] = true;
        out.push_back(s);
    }
    return out;
}

// Sectors beyond what Size needs are ignored, and the last sector is cut short. Size 1000 with
// 512-byte sectors takes 512 bytes from the first sector and 488 from the second.
QByteArray TCompoundFileReader::ReadChain(quint32 Start, quint64 Size) const {
    if (Size == 0)
        return {};
    const std::vector<quint32> chain = Chain(FFat, Start, "stream");
    if (quint64(chain.size()) < SectorsFor(Size, FSectorSize))
        Damaged(QStringLiteral("a stream is shorter than its size"));
    QByteArray out;
    out.reserve(qsizetype(Size));
    for (quint32 s : chain) {
        const quint64 left = Size - quint64(out.size());
        if (left == 0)
            break;
        out.append(SectorData(s), qsizetype(qMin<quint64>(left, FSectorSize)));
    }
    return out;
}

// The mini stream is the root entry's regular chain, and the mini FAT is a regular chain that
// starts in the header; both are read again on each call. Mini sector m sits at byte m * 64 of the
// mini stream, so m = 3 covers bytes 192 to 255.
QByteArray TCompoundFileReader::ReadMiniChain(quint32 Start, quint64 Size) const {
    if (Size == 0)
        return {};
    const TEntry& root = FEntries[0];
    const QByteArray mini = ReadChain(root.Start, root.Size);
    std::vector<quint32> miniFat;
    for (quint32 s : Chain(FFat, FFirstMiniFat, "mini FAT")) {
        const char* p = SectorData(s);
        for (quint32 j = 0; j < FSectorSize / 4; ++j)
            miniFat.push_back(U32(p + 4 * j));
    }
    const std::vector<quint32> chain = Chain(miniFat, Start, "mini stream");
    if (quint64(chain.size()) < SectorsFor(Size, MiniSectorSize))
        Damaged(QStringLiteral("a stream is shorter than its size"));
    QByteArray out;
    out.reserve(qsizetype(Size));
    for (quint32 m : chain) {
        const quint64 left = Size - quint64(out.size());
        if (left == 0)
            break;
        const quint64 n = qMin<quint64>(left, MiniSectorSize);
        const quint64 at = quint64(m) * MiniSectorSize;
        if (at + n > quint64(mini.size()))
            Damaged(QStringLiteral("a mini sector lies outside the mini stream"));
        out.append(mini.constData() + at, qsizetype(n));
    }
    return out;
}

int TCompoundFileReader::FindStream(const QString& Name) const {
    // A linear scan in walk order. When two names differ only by case, the first one found wins.
    for (int id : FRootStreams)
        if (FEntries[id].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return id;
    return -1;
}

QStringList TCompoundFileReader::StreamNames() const {
    QStringList out;
    for (int id : FRootStreams)
        out << FEntries[id].Name;
    return out;
}

bool TCompoundFileReader::HasStream(const QString& Name) const {
    return FindStream(Name) >= 0;
}

QByteArray TCompoundFileReader::ReadStream(const QString& Name) const {
    const int id = FindStream(Name);
    if (id < 0)
        throw ECompoundFileError(
            QStringLiteral("the compound file has no stream \"%1\"").arg(Name));
    const TEntry& e = FEntries[id];
    // A 4095-byte stream is read from the mini stream, and a 4096-byte one from regular sectors.
    return e.Size < MiniStreamCutoff ? ReadMiniChain(e.Start, e.Size) : ReadChain(e.Start, e.Size);
}

// ---------------------------------------------------------------- writing

namespace {

// Zeroes the whole entry first, so the name's terminating null and every field left unset are
// zero. The length counts that null: "Workbook" gives (8 + 1) * 2 = 18, and an empty name gives 0.
void PutEntry(char* e, const QString& Name, quint8 Type, quint32 Child, quint32 Start,
              quint32 Size) {
    std::memset(e, 0, EntrySize);
    for (int c = 0; c < Name.size(); ++c)
        Put16(e + 2 * c, Name[c].unicode());
    Put16(e + 0x40, Name.isEmpty() ? 0 : quint16((Name.size() + 1) * 2));
    e[0x42] = char(Type);
    e[0x43] = Type == 0 ? 0 : 1; // black
    Put32(e + 0x44, NoStream);
    Put32(e + 0x48, NoStream);
    Put32(e + 0x4C, Child);
    Put32(e + 0x74, Start);
    Put32(e + 0x78, Size);
}

} // namespace

QByteArray WriteCompoundFile(const QString& Name, const QByteArray& Data, int SectorSize) {
    if (SectorSize != 512 && SectorSize != 4096)
        throw ECompoundFileError(QStringLiteral("unsupported sector size %1").arg(SectorSize));
    const quint32 ss = quint32(SectorSize);
    const quint32 perFat = ss / 4;
    const quint32 perDifat = perFat - 1;
    if (Name.isEmpty() || Name.size() > 31)
        throw ECompoundFileError(QStringLiteral("bad stream name \"%1\"").arg(Name));
    if (quint64(Data.size()) > 0xFFFFFFFFull - ss)
        throw ECompoundFileError(QStringLiteral("the stream is too large"));

    QByteArray stream = Data;
    // The header below declares no mini FAT (0x3C holds EndOfChain), so the stream must be at
    // least MiniStreamCutoff bytes long to be read from regular sectors.
    if (stream.size() < qsizetype(MiniStreamCutoff))
        stream.append(QByteArray(MiniStreamCutoff - stream.size(), '\0'));
    const quint32 streamSectors = quint32((stream.size() + ss - 1) / ss);

    // Finds the smallest fatCount whose slots cover every sector: FAT, DIFAT, directory and
    // stream. With 512-byte sectors and 20 stream sectors, fatCount 1 gives 1 + 0 + 1 + 20 = 22 <=
    // 128 and the loop stops. A fatCount of 110 would need (110 - 109 + 126) / 127 = 1 DIFAT
    // sector.
    quint32 fatCount = 1;
    quint32 difatCount = 0;
    for (;;) {
        difatCount = fatCount > HeaderDifatSlots
                         ? (fatCount - HeaderDifatSlots + perDifat - 1) / perDifat
                         : 0;
        const quint64 total = quint64(fatCount) + difatCount + 1 + streamSectors;
        if (total <= quint64(fatCount) * perFat)
            break;
        ++fatCount;
    }
    // With fatCount 1 and no DIFAT, the directory goes in sector 1 and the stream starts at sector
    // 2.
    const quint32 firstDifat = fatCount;
    const quint32 dirSector = fatCount + difatCount;
    const quint32 firstStream = dirSector + 1;
    const quint32 totalSectors = firstStream + streamSectors;

    // Slots past totalSectors stay FreeSect. Each stream sector chains to the next one, and the
    // last one ends the chain.
    std::vector<quint32> fat(size_t(fatCount) * perFat, FreeSect);
    for (quint32 i = 0; i < fatCount; ++i)
        fat[i] = FatSect;
    for (quint32 i = 0; i < difatCount; ++i)
        fat[firstDifat + i] = DifSect;
    fat[dirSector] = EndOfChain;
    for (quint32 i = firstStream; i < totalSectors; ++i)
        fat[i] = i + 1 < totalSectors ? i + 1 : EndOfChain;

    QByteArray out(qsizetype(totalSectors + 1) * ss, '\0');
    char* h = out.data();
    std::memcpy(h, Signature, 8);
    Put16(h + 0x18, 0x003E);
    Put16(h + 0x1A, ss == 512 ? 0x0003 : 0x0004);
    Put16(h + 0x1C, 0xFFFE);
    Put16(h + 0x1E, ss == 512 ? 9 : 12);
    Put16(h + 0x20, 6);
    if (ss == 4096)
        Put32(h + 0x28, 1); // directory sectors: counted from version 4 on
    Put32(h + 0x2C, fatCount);
    Put32(h + 0x30, dirSector);
    Put32(h + 0x38, MiniStreamCutoff);
    Put32(h + 0x3C, EndOfChain);
    Put32(h + 0x44, difatCount ? firstDifat : EndOfChain);
    Put32(h + 0x48, difatCount);
    // FAT sectors come first, so FAT sector i is sector i and the header slots can list them
    // directly.
    for (int i = 0; i < HeaderDifatSlots; ++i)
        Put32(h + 0x4C + 4 * i, quint32(i) < fatCount ? quint32(i) : FreeSect);

    auto sector = [&](quint32 s) { return out.data() + qsizetype(s + 1) * ss; };
    for (quint32 i = 0; i < fatCount; ++i)
        for (quint32 j = 0; j < perFat; ++j)
            Put32(sector(i) + 4 * j, fat[size_t(i) * perFat + j]);
    for (quint32 d = 0; d < difatCount; ++d) {
        char* p = sector(firstDifat + d);
        for (quint32 j = 0; j < perDifat; ++j) {
            // Numbering carries on after the header's slots, so slot 0 of DIFAT sector 0 names FAT
            // sector 109.
            const quint32 fatIndex = HeaderDifatSlots + d * perDifat + j;
            Put32(p + 4 * j, fatIndex < fatCount ? fatIndex : FreeSect);
        }
        Put32(p + 4 * perDifat, d + 1 < difatCount ? firstDifat + d + 1 : EndOfChain);
    }

    char* dir = sector(dirSector);
    // The root's child is entry 1, the stream. Its start of EndOfChain and size of 0 mean there is
    // no mini stream.
    PutEntry(dir, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    PutEntry(dir + EntrySize, Name, 2, NoStream, firstStream, quint32(stream.size()));
    for (quint32 k = 2; k < ss / EntrySize; ++k)
        PutEntry(dir + k * EntrySize, QString(), 0, NoStream, 0, 0);

    std::memcpy(sector(firstStream), stream.constData(), size_t(stream.size()));
    return out;
}
