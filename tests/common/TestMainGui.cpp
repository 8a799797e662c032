#include <QApplication>
#include <gtest/gtest.h>

// Window tests run without a screen.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test drives a real USB HID device (nor does a program a test starts) unless it creates its own.
    if (qEnvironmentVariableIsEmpty("PEGRIX_HID"))
        qputenv("PEGRIX_HID", "none");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
