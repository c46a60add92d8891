// Test main: a QApplication on the offscreen platform (unless a display is
// asked for), set up the way Qt WebEngine needs it when a test loads it.
#include "test_util.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PrepareWebEngineProgram();
    // Without a runtime folder Qt makes one of its own in the temporary
    // folder and leaves it there: give it one that goes with the program.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
