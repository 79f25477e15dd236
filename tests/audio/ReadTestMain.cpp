#include <QCoreApplication>
#include <gtest/gtest.h>

// The reading tests run outside tools through QProcess, which wants an application.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
