// Test main: a QApplication on the offscreen platform (unless a display is
// asked for), set up the way Qt WebEngine needs it when a test loads it.
#include "test_util.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PrepareWebEngineProgram();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
