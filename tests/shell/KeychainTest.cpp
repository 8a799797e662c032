// The mail password in the system keychain: a private session bus with gnome-keyring (started here, with a
// temporary HOME) holds it across program runs; it appears in no file of the data or program folder (the
// debug log included) and in no log line; without a bus the user is told it holds for this run only; an
// old clear-text key moves into the keychain.

#include "platform/SettingsFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary tree: home, run, docs (data folder) and prog (program folder).
// The keychain probe runs as a child process in that tree, so the real user's keyring and session
// bus are never touched.
class Keychain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        for (const char* d : {"home", "run", "docs", "prog"})
            ASSERT_TRUE(QDir().mkpath(tmp.filePath(d)));
        // The runtime directory is limited to its owner, as the XDG Base Directory rules require
        // of XDG_RUNTIME_DIR.
        QFile::setPermissions(tmp.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The debug log is written because it exists.
        QFile log(prog() + "/debug.log");
        // Opening for writing creates an empty debug.log. RoundTripAcrossRunsNothingOnDisk later
        // expects it to have grown, which proves the probe really logged.
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }
    QString docs() const { return tmp.filePath("docs"); }
    QString prog() const { return tmp.filePath("prog"); }
    QString ini() const { return docs() + "/Pegrix 2023/Pegrix 2023.ini"; }

    // The child sees no display, Wayland or inherited bus, so it cannot reach the desktop's
    // keyring; the offscreen platform lets Qt start anyway. Without a bus, the address names a
    // socket in run that nothing here creates, so every bus connection fails.
    QProcessEnvironment environment(bool mitBus) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("run"));
        env.insert("XDG_DATA_HOME", tmp.filePath("home") + "/.local/share");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        if (!mitBus)
            env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tmp.filePath("run") + "/kein-bus");
        return env;
    }

    // Runs the probe steps in one private session bus with an unlocked keyring, or without a bus.
    QStringList testRun(const QList<QStringList>& allSteps, bool mitBus = true)
    {
        // With set -e, the first failing step ends the script, and the nonzero exit code is
        // reported below with the child's stderr.
        QString skript = "set -e\n";
        if (mitBus)
            skript += "printf %s keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n";
        for (const QStringList& s : allSteps) {
            QStringList q;
            for (const QString& a : s)
                q << "'" + QString(a).replace("'", "'\\''") + "'";
            // KEYCHAIN_PROBE is a string literal macro, so it is pasted inside the quotes at
            // compile time; each step runs the probe as a new process.
            skript += "'" KEYCHAIN_PROBE "' " + q.join(' ') + "\n";
        }
        QProcess p;
        p.setProcessEnvironment(environment(mitBus));
        if (mitBus)
            p.start("dbus-run-session", {"--", "sh", "-c", skript});
        else
            p.start("sh", {"-c", skript});
        // After 90 s the child is killed and the test fails. Returning an empty list makes the
        // callers' comparisons fail as well, rather than pass on missing output.
        if (!p.waitForFinished(90000)) {
            p.kill();
            p.waitForFinished(5000);
            ADD_FAILURE() << "keychain probe timed out";
            return {};
        }
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

    // Collects the rest of each line that starts with the tag and one space, in order. For
    // example, "DONE ok" under "DONE" gives "ok".
    static QStringList mit(const QStringList& textLines, const QString& anfang)
    {
        QStringList out;
        for (const QString& z : textLines)
            if (z.startsWith(anfang + ' '))
                out << z.mid(anfang.size() + 1);
        return out;
    }
    static QString passwordAt(const QStringList& textLines, int n)
    {
        const QStringList p = mit(textLines, "PASSWORD");
        return n < p.size() ? QString::fromUtf8(QByteArray::fromHex(p[n].toLatin1())) : QString("<none>");
    }

    // No file below `baseFolder` holds `text`, neither as UTF-8 nor as UTF-16.
    void nirgends(const QString& baseFolder, const QString& text)
    {
        // Hidden files are included, so dot-folders such as .local/share below the temporary HOME
        // are searched too.
        QDirIterator it(baseFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray inhalt = f.readAll();
            EXPECT_FALSE(inhalt.contains(text.toUtf8())) << f.fileName().toStdString();
            // Matches the raw UTF-16 code units in host byte order. size() counts code units, so
            // the byte length is twice that.
            EXPECT_FALSE(inhalt.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)))
                << f.fileName().toStdString();
        }
    }

    QTemporaryDir tmp;
};

// The non-ASCII letter makes the UTF-8 and UTF-16 byte forms differ, so both searches in nirgends
// mean something.
const QString kPasswort = QStringLiteral("Sp3ziell-Öl#42");

TEST_F(Keychain, RoundTripAcrossRunsNothingOnDisk)
{
    const QStringList out = testRun({{"save", docs(), prog(), kPasswort}, {"load", docs(), prog()}});
    EXPECT_EQ(mit(out, "DONE"), QStringList({"ok", "ok"})) << out.join('\n').toStdString();
    // Index 1 is the second PASSWORD line, the one the load step prints in its own process.
    EXPECT_EQ(passwordAt(out, 1), kPasswort) << out.join('\n').toStdString();
    for (const QString& l : mit(out, "LOG") + mit(out, "STATUS"))
        EXPECT_FALSE(l.contains(kPasswort)) << l.toStdString();
    // A working keychain gives no STATUS text at all.
    EXPECT_TRUE(mit(out, "STATUS").join("").isEmpty()) << out.join('\n').toStdString();
    // The settings were written, the debug log too - without the password.
    ASSERT_TRUE(QFile::exists(ini()));
    EXPECT_TRUE(SettingsFile(ini()).ReadString("E-Mail", "User", "") == "pegrix");
    EXPECT_GT(QFileInfo(prog() + "/debug.log").size(), 0);
    nirgends(docs(), kPasswort);
    nirgends(prog(), kPasswort);
    nirgends(tmp.filePath("home"), kPasswort);
}

TEST_F(Keychain, WithoutABusTheUserIsToldAndNothingIsStored)
{
    const QStringList out = testRun({{"save", docs(), prog(), kPasswort}}, false);
    EXPECT_EQ(mit(out, "DONE"), QStringList({"ok"})) << out.join('\n').toStdString();
    const QString status = mit(out, "STATUS").value(0);
    // The user-facing notice is in German: the password holds for this run only.
    EXPECT_TRUE(status.contains("nur für diesen Programmlauf")) << status.toStdString();
    bool imLog = false;
    for (const QString& l : mit(out, "LOG")) {
        imLog = imLog || l.contains("nur für diesen Programmlauf");
        EXPECT_FALSE(l.contains(kPasswort));
    }
    // The same notice must also reach the log, still without the password.
    EXPECT_TRUE(imLog) << out.join('\n').toStdString();
    nirgends(docs(), kPasswort);
    nirgends(prog(), kPasswort);
    nirgends(tmp.filePath("home"), kPasswort);
}

TEST_F(Keychain, OldPasswordKeyMovesIntoTheKeychain)
{
    {
        QDir().mkpath(docs() + "/Pegrix 2023");
        SettingsFile s(ini());
        s.WriteString("E-Mail", "Host", "mail.example.org:587");
        s.WriteString("E-Mail", "User", "pegrix");
        // The clear-text Passwort key stands for an older settings file.
        s.WriteString("E-Mail", "Passwort", kPasswort);
        ASSERT_TRUE(s.UpdateFile());
    }
    const QStringList out = testRun({{"migrate", docs(), prog()}, {"load", docs(), prog()}});
    EXPECT_EQ(mit(out, "DONE"), QStringList({"ok", "ok"})) << out.join('\n').toStdString();
    EXPECT_EQ(passwordAt(out, 1), kPasswort) << out.join('\n').toStdString();
    // The migrate step deleted the clear-text key from the settings file, and the load step still
    // got the password from the keychain.
    EXPECT_FALSE(SettingsFile(ini()).ValueExists("E-Mail", "Passwort"));
    nirgends(docs(), kPasswort);
    nirgends(prog(), kPasswort);
}

} // namespace
