#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests of the window-free folders get an event loop for timers and sockets, nothing more.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test drives a real USB HID device (nor does a program a test starts) unless it creates its own.
    if (qEnvironmentVariableIsEmpty("PEGRIX_HID"))
        qputenv("PEGRIX_HID", "none");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
