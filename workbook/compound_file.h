// The compound file (OLE2 structured storage) that holds an .xls workbook's
// streams: reading any stream of the root storage, from regular sectors or
// from the mini stream, with 512- and 4096-byte sectors; writing a file with
// one stream, with DIFAT sectors once the FAT outgrows
// the header's 109 slots. The reader trusts nothing in the file: every
// sector number, chain and size is checked before it is used, so a damaged
// file raises ECompoundFileError instead of reading out of bounds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class ECompoundFileError : public std::runtime_error {
  public:
    explicit ECompoundFileError(const QString& reason);
    QString Reason() const { return FReason; }

  private:
    QString FReason;
};

class TCompoundFileReader {
  public:
    // True when Data begins with the compound file signature.
    static bool HasSignature(const QByteArray& Data);

    // Parses header, FAT and directory; raises ECompoundFileError when Data is
    // not a compound file or its structures are damaged. Data is shared, not
    // copied.
    explicit TCompoundFileReader(const QByteArray& Data);

    // Names of the streams directly in the root storage.
    QStringList StreamNames() const;
    // Stream lookup ignores case, as the format prescribes.
    bool HasStream(const QString& Name) const;
    // Raises when the stream is missing or its sectors are damaged.
    QByteArray ReadStream(const QString& Name) const;

  private:
    struct TEntry {
        QString Name;
        quint8 Type = 0;
        quint32 Left = 0, Right = 0, Child = 0;
        quint32 Start = 0;
        quint64 Size = 0;
    };

    const char* SectorData(quint32 Sector) const;
    std::vector<quint32> Chain(const std::vector<quint32>& Table, quint32 Start,
                               const char* What) const;
    QByteArray ReadChain(quint32 Start, quint64 Size) const;
    QByteArray ReadMiniChain(quint32 Start, quint64 Size) const;
    int FindStream(const QString& Name) const;

    QByteArray FData;
    quint32 FSectorSize = 512;
    quint32 FSectorCount = 0;
    quint32 FMiniCutoff = 4096;
    quint32 FFirstMiniFat = 0;
    std::vector<quint32> FFat;
    std::vector<TEntry> FEntries;
    std::vector<int> FRootStreams; // indexes into FEntries
};

// A compound file with the single stream Name holding Data (padded with
// zeros to 4096 bytes, so that it never belongs in the mini stream).
// SectorSize 512 gives a version 3 file (what workbooks use), 4096 a
// version 4 file.
QByteArray WriteCompoundFile(const QString& Name, const QByteArray& Data, int SectorSize = 512);
