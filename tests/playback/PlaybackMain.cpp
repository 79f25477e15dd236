#include <QCoreApplication>
#include <gtest/gtest.h>

// The player's real output needs an event loop; the virtual one does not mind it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
