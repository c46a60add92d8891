// The compound-file reader against stated stream sizes the sectors do not
// back, up to sizes whose rounding to whole sectors would overflow.
#include "compound_file.h"

#include <QtEndian>
#include <gtest/gtest.h>

TEST(CompoundFile, StatedSizesBeyondTheSectorsRaiseUpTo2Pow64) {
    const QByteArray data = QByteArray("stream ").repeated(1000); // 7000 bytes
    const QByteArray file = WriteCompoundFile(QStringLiteral("Workbook"), data, 4096);
    ASSERT_EQ(TCompoundFileReader(file).ReadStream(QStringLiteral("Workbook")), data);

    // The directory entry of the stream: its UTF-16 name, its 64-bit size
    // at 0x78 (a version 4 file reads both halves).
    const QByteArray name(reinterpret_cast<const char*>(u"Workbook"), 16);
    const qsizetype entry = file.indexOf(name);
    ASSERT_GT(entry, 0);
    const quint64 sizes[] = {
        ~quint64(0),              // 2^64 - 1: rounding up by adding wraps to 0 sectors
        ~quint64(0) - 4094,       // wraps to exactly 1 sector, within the chain
        quint64(1) << 63,         // too large to round, not to check
        quint64(7000) + 4096 * 2, // plainly beyond the two sectors of the chain
    };
    for (const quint64 size : sizes) {
        QByteArray damaged = file;
        qToLittleEndian<quint64>(size, damaged.data() + entry + 0x78);
        try {
            const QByteArray read =
                TCompoundFileReader(damaged).ReadStream(QStringLiteral("Workbook"));
            ADD_FAILURE() << "size " << size << " read as " << read.size() << " bytes";
        } catch (const ECompoundFileError& e) {
            EXPECT_TRUE(e.Reason().contains(QLatin1String("shorter than its size")))
                << e.Reason().toStdString();
        }
    }
}
