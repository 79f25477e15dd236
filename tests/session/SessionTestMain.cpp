#include <QCoreApplication>
#include <gtest/gtest.h>

// The session needs an event loop for its open's end and the player's clock, and
// nothing more.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
