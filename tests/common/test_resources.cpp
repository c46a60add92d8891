/*
 * Checks that a Qt resource opens by its name and holds the expected text.
 */
#include <QFile>
#include <gtest/gtest.h>

TEST(Resources, FilesAreReachableByName) {
    QFile f(QStringLiteral(":/DRAVIK_ABOUT"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Dravik"));
}
