#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the window-free folders get an event loop for timers and sockets, nothing more.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
