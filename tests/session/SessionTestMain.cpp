#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>

int runPartsChild(int argc, char* argv[]);

// The session needs an event loop for its open's end and the player's clock, and
// nothing more. "--parts-child" runs the process that the crash test kills.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--parts-child") == 0)
        return runPartsChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
