// The program on the command line: answers without a window, ends with the status a script expects.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

// The program itself: "--help" and "--version" need no display and start no instance; an unknown option
// ends with status 2 before any window shows.
TEST(CommandLine, TheProgramAnswersAndEndsWithoutStartingAnInstance)
{
    struct Run
    {
        QStringList args;
        bool needsToolkit;
        int exitCode;
        const char* stdoutStart;
        const char* stderrStart;
    };
    const Run runs[] = {
        {{"--help"}, false, 0, "Usage: pegrix", ""},
        {{"N", "--version"}, false, 0, "Pegrix 2023 1.9", ""},
        {{"--hepl"}, true, 2, "", "pegrix: unknown parameter \"--hepl\""},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "C");
        env.insert("LC_ALL", "C");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (r.needsToolkit)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        else
            env.remove("QT_QPA_PLATFORM"); // no display at all: the answer must still come
        env.insert("HOME", QDir::tempPath() + "/pegrix-no-home"); // nothing of a real user is touched
        p.setProcessEnvironment(env);
        p.start(PEGRIX_PROGRAM, r.args);
        ASSERT_TRUE(p.waitForFinished(20000)) << "the program did not end";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), r.exitCode);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        if (*r.stdoutStart) {
            EXPECT_TRUE(out.startsWith(QString::fromUtf8(r.stdoutStart))) << out.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        if (*r.stderrStart) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(r.stderrStart))) << err.toStdString();
        }
    }
}
