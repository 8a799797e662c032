/*
 * Drives the server window TfrmServer through its check boxes, port edits and buttons, then checks
 * what the bound ValueServer, the settings file and the log memo hold afterwards. Most tests build
 * the window with the fixture's neu(), which creates a fresh ValueServer over the fixture's
 * documents and day values and hands it, with the settings file, to the window. The session tests
 * instead start a MeasuringSession without an engine and bind the window to that session's server,
 * settings and web dashboard. A manual clock held at 21:15:03 makes every log line start with that
 * time, so lines can be compared exactly. The memo lists its lines newest first, so index 0 is
 * always the latest event.
 */
#include "shell/frmServer.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/Formatting.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/Captions.h"
#include "common/ScopedEnv.h"
#include "web/WebAccess.h"
#include "web/WebServer.h"
#include "web/WebTestSupport.h"
#include <QGroupBox>

#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Holds what each test rebuilds: a temporary folder for the settings file, the settings object,
// the documents and day values the server reads, the server itself, and a clock fixed for the
// whole test.
class FrmServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs without its temporary
        // folder.
        ASSERT_TRUE(dir.isValid());
        iniPfad = dir.filePath("Pegrix 2023.ini");
        // The settings object is created before its file exists;
        // LoadingDoesNotRewriteTheFileNorActivate relies on writes through it staying off disk
        // until something saves.
        settings = std::make_unique<SettingsFile>(iniPfad);
        valueSet = std::make_unique<TMwTag>();
    }

    // Each call replaces the fixture's server, so any window from an earlier call must already be
    // destroyed; the tests that call neu twice scope the first window in a block for this reason.
    std::unique_ptr<TfrmServer> neu()
    {
        server = std::make_unique<ValueServer>();
        server->setSources(
            DocumentSources(docs, []() { return QStringLiteral("[Allgemein]\r\nOrt=K\r\n"); }));
        // valueSet is declared before server, so it is destroyed after it, and this raw pointer
        // stays valid for as long as the server lives.
        server->SetTageswerte(valueSet.get());
        return std::make_unique<TfrmServer>(*server, settings.get());
    }

    static QStringList textLines(const TfrmServer& f)
    {
        // SkipEmptyParts drops the empty piece that a trailing newline or an empty memo would
        // give, so an untouched memo counts as zero lines.
        return f.Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QString iniPfad;
    std::unique_ptr<SettingsFile> settings;
    ValueDocuments docs;
    std::unique_ptr<TMwTag> valueSet;
    std::unique_ptr<ValueServer> server; // the session's part: outlives the window
    // Every timestamp the window writes reads 21:15:03, the prefix the log checks compare against.
    ManualClock manualClock{EncodeDateTime(2026, 12, 13, 21, 15, 3, 0)};
    // Declared after manualClock, the scope is destroyed first, so the clock it installed still
    // exists while it is removed.
    ScopedClock clockScope{manualClock};
};

} // namespace

TEST_F(FrmServerTest, StartsInactiveWithTheDefaultPorts)
{
    auto f = neu();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Server (F8)"));
    EXPECT_EQ(f->edtPortMomentanwerte->text(), QStringLiteral("33655"));
    EXPECT_EQ(f->edtPortTageswerte->text(), QStringLiteral("33656"));
    EXPECT_FALSE(f->cbAktiv->isChecked());
    EXPECT_FALSE(f->cbProgrammstart->isChecked());
    EXPECT_FALSE(f->cbProtokoll->isChecked());
    EXPECT_TRUE(f->edtPortMomentanwerte->isEnabled());
    EXPECT_EQ(f->cbAktiv->text(), QStringLiteral("Aktiv"));
    EXPECT_EQ(f->cbProgrammstart->text(), QStringLiteral("Aktiv nach"));
    EXPECT_EQ(f->lblProgrammstart->text(), QStringLiteral("Programmstart"));
    EXPECT_EQ(f->btnClose->text(), QStringLiteral("Schlie\u00dfen"));
    // Loading is already finished when the constructor returns, even though no settings file
    // exists on disk yet.
    EXPECT_TRUE(f->IniLoaded());
}

// "Aktiv nach" "Programmstart" (a check box and a label) read as one phrase on one line in both languages.
TEST_F(FrmServerTest, ActiveAfterProgramStartReadsAsOneLine)
{
    auto f = neu();
    f->show();
    // The language is switched on the visible window, and processEvents plus activate make the
    // layout recompute geometry for the new captions before anything is measured.
    for (const QChar language : {QChar('D'), QChar('E')}) {
        Sprache().SetSprache(language);
        QApplication::processEvents();
        f->layout()->activate();
        const QRect box = f->cbProgrammstart->geometry();
        const QRect label = f->lblProgrammstart->geometry();
        // The allowed gap is one space of the check box's font plus one pixel, measured from where
        // the box's size hint ends, so the two widgets read as one phrase.
        const int space = f->cbProgrammstart->fontMetrics().horizontalAdvance(QLatin1Char(' '));
        EXPECT_NEAR(box.center().y(), label.center().y(), 2) << language.toLatin1();
        EXPECT_GE(label.left(), box.left() + f->cbProgrammstart->sizeHint().width()) << language.toLatin1();
        EXPECT_LE(label.left() - (box.left() + f->cbProgrammstart->sizeHint().width()), space + 1)
            << language.toLatin1();
        // A label narrower than its own size hint would cut its text.
        EXPECT_GE(label.width(), f->lblProgrammstart->sizeHint().width()) << "not cut: " << language.toLatin1();
    }
    // The language setting outlives the window, so German is set back for the tests that follow.
    Sprache().SetSprache('D');
}

TEST_F(FrmServerTest, PortTextAbcFailsAndShows1201Above1202)
{
    auto f = neu();
    // Logging is ticked first; without it the memo stays empty, as
    // WithoutProtokollNothingIsWrittenToTheMemo shows.
    f->cbProtokoll->setChecked(true);
    f->edtPortMomentanwerte->setText(QStringLiteral("abc"));
    f->cbAktiv->setChecked(true);
    // The failed activation unticks the box again and leaves the port edit enabled, so the port
    // can be corrected.
    EXPECT_FALSE(f->cbAktiv->isChecked());
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Mom));
    EXPECT_TRUE(f->edtPortMomentanwerte->isEnabled());
    const QStringList z = textLines(*f);
    ASSERT_EQ(z.size(), 2);
    // Three spaces separate the time from the message. The line naming the rejected text is the
    // newest one and stands on top.
    EXPECT_TRUE(z[0].startsWith(QStringLiteral("21:15:03   ") + GetText(1201))) << z[0].toStdString();
    EXPECT_TRUE(z[0].contains(QStringLiteral("abc")));
    EXPECT_EQ(z[1], QStringLiteral("21:15:03   ") + GetText(1202));
}

TEST_F(FrmServerTest, ATagPortInUseLeavesBothServersInactive)
{
    QTcpServer besetzt;
    // Port 0 lets the system pick a free port; this listener keeps it, so the window's Tag channel
    // cannot bind there.
    ASSERT_TRUE(besetzt.listen(QHostAddress::AnyIPv4, 0));
    auto f = neu();
    f->cbProtokoll->setChecked(true);
    // Mom asks for port 0 and does start, as the oldest log line shows, yet it ends inactive: the
    // Tag failure takes both channels down.
    f->edtPortMomentanwerte->setText(QStringLiteral("0"));
    f->edtPortTageswerte->setText(QString::number(besetzt.serverPort()));
    f->cbAktiv->setChecked(true);
    EXPECT_FALSE(f->cbAktiv->isChecked());
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Mom));
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Tag));
    const QStringList z = textLines(*f);
    ASSERT_EQ(z.size(), 3);
    EXPECT_TRUE(z[0].contains(GetText(1201)));
    EXPECT_TRUE(z[1].endsWith(GetText(1202)));
    EXPECT_TRUE(z[2].endsWith(QStringLiteral("Server Mom aktiviert auf Port 0")));
}

TEST_F(FrmServerTest, ActivationListensAndLocksThePortEdits)
{
    auto f = neu();
    f->cbProtokoll->setChecked(true);
    f->edtPortMomentanwerte->setText(QStringLiteral("0"));
    f->edtPortTageswerte->setText(QStringLiteral("0"));
    f->cbAktiv->setChecked(true);
    EXPECT_TRUE(f->cbAktiv->isChecked());
    EXPECT_TRUE(f->Server().IsActive(ServerChannel::Mom));
    EXPECT_TRUE(f->Server().IsActive(ServerChannel::Tag));
    // The log names the requested port 0, while Port() reports the port the system actually
    // assigned.
    EXPECT_NE(f->Server().Port(ServerChannel::Mom), 0);
    EXPECT_FALSE(f->edtPortMomentanwerte->isEnabled());
    EXPECT_FALSE(f->edtPortTageswerte->isEnabled());
    QStringList z = textLines(*f);
    ASSERT_EQ(z.size(), 2);
    // Tag is the newest line, so Mom was started before it.
    EXPECT_TRUE(z[0].endsWith(QStringLiteral("Server Tag aktiviert auf Port 0")));
    EXPECT_TRUE(z[1].endsWith(QStringLiteral("Server Mom aktiviert auf Port 0")));

    // Unticking stops the listeners, unlocks the port edits and puts text 1202 on top of the log.
    f->cbAktiv->setChecked(false);
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Mom));
    EXPECT_TRUE(f->edtPortMomentanwerte->isEnabled());
    EXPECT_TRUE(textLines(*f)[0].endsWith(GetText(1202)));
}

// A port that cannot work says so at its edit as it is typed, and a failed activation names the
// reason there too, whether or not "Protokoll" is ticked.
TEST_F(FrmServerTest, PortErrorsShowWhereTheyAreTyped)
{
    auto f = neu();
    // One typed port value and whether the edit must accept it.
    struct Eingabe
    {
        const char* text;
        bool works;
    };
    // Values above 65535, negative numbers and non-numeric text are rejected; 0 and 65535 are the
    // accepted extremes.
    for (const Eingabe& e : {Eingabe{"99999", false}, Eingabe{"abc", false}, Eingabe{"-1", false},
                             Eingabe{"8080", true}, Eingabe{"0", true}, Eingabe{"65535", true}}) {
        f->edtPortTageswerte->setText(QString::fromLatin1(e.text));
        // The check runs as soon as setText is called: the edit's "invalid" property and a
        // non-empty tooltip mark a port that cannot work.
        EXPECT_EQ(f->edtPortTageswerte->property("invalid").toBool(), !e.works) << e.text;
        EXPECT_EQ(f->edtPortTageswerte->toolTip().isEmpty(), e.works) << e.text;
    }
    // Logging is off here, so the reason for the failed activation can only reach the user through
    // the edit's property and tooltip.
    ASSERT_FALSE(f->cbProtokoll->isChecked());
    f->edtPortMomentanwerte->setText(QStringLiteral("99999"));
    f->cbAktiv->setChecked(true);
    EXPECT_FALSE(f->cbAktiv->isChecked());
    EXPECT_TRUE(f->edtPortMomentanwerte->property("invalid").toBool());
    EXPECT_TRUE(f->edtPortMomentanwerte->toolTip().contains(QStringLiteral("99999")))
        << f->edtPortMomentanwerte->toolTip().toStdString();
}

TEST_F(FrmServerTest, WithoutProtokollNothingIsWrittenToTheMemo)
{
    auto f = neu();
    f->edtPortMomentanwerte->setText(QStringLiteral("abc"));
    f->cbAktiv->setChecked(true);
    // Even a direct DoProtokoll call writes nothing while Protokoll is unticked.
    f->DoProtokoll(QStringLiteral("x"));
    EXPECT_TRUE(f->Memo1->toPlainText().isEmpty());
}

TEST_F(FrmServerTest, ConnectionEventsReachTheMemoNewestFirst)
{
    auto f = neu();
    f->cbProtokoll->setChecked(true);
    f->edtPortMomentanwerte->setText(QStringLiteral("0"));
    f->edtPortTageswerte->setText(QStringLiteral("0"));
    f->cbAktiv->setChecked(true);
    {
        // The socket lives only in this block. Leaving the block destroys it and closes the
        // connection, which the server logs as the next line.
        QTcpSocket c;
        c.connectToHost(QStringLiteral("127.0.0.1"), f->Server().Port(ServerChannel::Mom));
        // qWaitFor runs the event loop for up to five seconds so the server can accept the
        // connection and log it. Index 0 always exists here because the activation lines came
        // first.
        ASSERT_TRUE(
            QTest::qWaitFor([&]() { return textLines(*f)[0].endsWith(GetText(1203) + "127.0.0.1"); }, 5000));
    }
    ASSERT_TRUE(QTest::qWaitFor([&]() { return textLines(*f)[0].endsWith(GetText(1204) + "127.0.0.1"); }, 5000));
}

TEST_F(FrmServerTest, ControlChangesAfterLoadingAreWrittenToTheSettingsFile)
{
    {
        auto f = neu();
        f->cbProtokoll->setChecked(true);
        f->edtPortMomentanwerte->setText(QStringLiteral("4711"));
        // editingFinished is emitted by hand because setText does not raise it and no focus change
        // happens in the test.
        emit f->edtPortMomentanwerte->editingFinished();
        f->edtPortTageswerte->setText(QStringLiteral("4712"));
        emit f->edtPortTageswerte->editingFinished();
        f->cbProgrammstart->setChecked(true);
    }
    // A second SettingsFile reads the file as another instance would, after the window is gone.
    SettingsFile readBack(iniPfad);
    // Booleans are stored as "1".
    EXPECT_EQ(readBack.ReadString("Server", "Programmstart", ""), QStringLiteral("1"));
    EXPECT_EQ(readBack.ReadString("Server", "Protokoll", ""), QStringLiteral("1"));
    EXPECT_EQ(readBack.ReadString("Server", "Momentanwerte", ""), QStringLiteral("4711"));
    EXPECT_EQ(readBack.ReadString("Server", "Tageswerte", ""), QStringLiteral("4712"));
}

TEST_F(FrmServerTest, LoadingDoesNotRewriteTheFileNorActivate)
{
    settings->WriteBool("Server", "Programmstart", true);
    settings->WriteBool("Server", "Protokoll", true);
    settings->WriteString("Server", "Momentanwerte", "0");
    settings->WriteString("Server", "Tageswerte", "0");
    // Not written to disk: the window must not save while loading.
    auto f = neu();
    // Writes through settings have only reached memory, and creating the window did not save them
    // either, so the file is still absent.
    EXPECT_FALSE(QFileInfo::exists(iniPfad));
    EXPECT_TRUE(f->cbProgrammstart->isChecked());
    // Activating at start-up is the session's; the window only shows what the server has.
    EXPECT_FALSE(f->cbAktiv->isChecked());
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Mom));
    EXPECT_FALSE(f->Server().IsActive(ServerChannel::Tag));
    // No activation was tried, so no line was logged although Protokoll is ticked.
    EXPECT_TRUE(textLines(*f).isEmpty());
}

// The start-up as the main window makes it: window bound first, then the session applies "Programmstart".
TEST_F(FrmServerTest, TheSessionsStartUpActivationShowsInTheWindow)
{
    // The session finds its folders through this variable, which is set only for this scope and
    // points into the test's temporary folder.
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    struct Case
    {
        const char* name;
        QString tagPort;
        bool active;
        QStringList lineStarts; // newest first, after "hh:mm:ss   "
    };
    const Case cases[] = {
        {"free ports", QStringLiteral("0"), true, {}},
        {"Tag port taken", QString::number(taken.serverPort()), false,
         {GetText(1201), GetText(1202)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // createEngine false builds the session without a measuring engine, while its server and
        // settings still exist for the window.
        SessionOptions noEngine;
        noEngine.createEngine = false;
        MeasuringSession session(noEngine);
        session.settings().WriteBool("Server", "Programmstart", true);
        session.settings().WriteBool("Server", "Protokoll", true);
        session.settings().WriteString("Server", "Momentanwerte", "0");
        session.settings().WriteString("Server", "Tageswerte", c.tagPort);
        session.startMeasuring();
        // Bound before the session applies Programmstart, the window starts unticked, just like a
        // freshly loaded one.
        auto f = std::make_unique<TfrmServer>(*session.server(), &session.settings());
        EXPECT_FALSE(f->cbAktiv->isChecked());
        QString error;
        const bool up = session.applyServerSettings(&error);
        EXPECT_EQ(up, c.active) << error.toStdString();
        // The outcome reaches the window through showServerState: an empty text on success, the
        // session's error text otherwise.
        f->showServerState(up ? QString() : error);
        EXPECT_EQ(f->cbAktiv->isChecked(), c.active);
        EXPECT_EQ(f->Server().IsActive(ServerChannel::Mom), c.active);
        EXPECT_EQ(f->Server().IsActive(ServerChannel::Tag), c.active);
        EXPECT_EQ(f->edtPortMomentanwerte->isEnabled(), !c.active);
        const QStringList lines = textLines(*f);
        if (c.active) {
            EXPECT_EQ(lines.size(), 2) << lines.join('|').toStdString(); // one line per listener
        } else {
            ASSERT_GE(lines.size(), c.lineStarts.size()) << lines.join('|').toStdString();
            // mid(11) skips the stamp: eight characters for hh:mm:ss plus the three spaces.
            for (qsizetype i = 0; i < c.lineStarts.size(); ++i)
                EXPECT_TRUE(lines[i].mid(11).startsWith(c.lineStarts[i])) << lines[i].toStdString();
        }
        // Unchecking by hand still switches the listeners off.
        f->cbAktiv->setChecked(false);
        EXPECT_FALSE(f->Server().IsActive(ServerChannel::Mom));
    }
}

TEST_F(FrmServerTest, SendValuesReachesAConnectedViewer)
{
    // One key in the Mom document gives the sent block a body that can be checked exactly.
    docs.FIniMom.WriteString("Allgemein", "Messung", "J");
    auto f = neu();
    f->edtPortMomentanwerte->setText(QStringLiteral("0"));
    f->edtPortTageswerte->setText(QStringLiteral("0"));
    f->cbAktiv->setChecked(true);
    QTcpSocket c;
    QByteArray got;
    QObject::connect(&c, &QTcpSocket::readyRead, [&]() { got += c.readAll(); });
    c.connectToHost(QStringLiteral("127.0.0.1"), f->Server().Port(ServerChannel::Mom));
    // SendValues is called only once the server counts the connection, so the block is sure to
    // have a receiver.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return f->Server().ConnectionCount(ServerChannel::Mom) == 1; }, 5000));
    f->Server().SendValues();
    ASSERT_TRUE(QTest::qWaitFor([&]() { return got.endsWith("MOM_END\r\n\n\n"); }, 5000));
    // The block is MOM, the document text, then MOM_END followed by CR LF and two more LF.
    EXPECT_EQ(got, QByteArray("MOM[Allgemein]\r\nMessung=J\r\n\r\nMOM_END\r\n\n\n"));
}

TEST_F(FrmServerTest, CaptionsFollowTheLanguage)
{
    auto f = neu();
    // Switching the language renames the controls of the existing window without rebuilding it.
    Sprache().SetSprache(QLatin1Char('E'));
    EXPECT_EQ(f->cbAktiv->text(), QStringLiteral("Active"));
    EXPECT_EQ(f->cbProgrammstart->text(), QStringLiteral("Activate with"));
    EXPECT_EQ(f->lblProgrammstart->text(), QStringLiteral("start of program"));
    EXPECT_EQ(f->cbProtokoll->text(), QStringLiteral("Protocol"));
    EXPECT_EQ(f->btnClose->text(), QStringLiteral("Close"));
    Sprache().SetSprache(QLatin1Char('D'));
    EXPECT_EQ(f->cbAktiv->text(), QStringLiteral("Aktiv"));
    EXPECT_EQ(f->btnClose->text(), QStringLiteral("Schlie\u00dfen"));
}

TEST_F(FrmServerTest, EveryCaptionOfTheServerWindowSetReachesAControl)
{
    // With the session's web dashboard bound, as in a measuring instance.
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    SessionOptions noEngine;
    noEngine.createEngine = false;
    MeasuringSession session(noEngine);
    session.startMeasuring();
    auto f = std::make_unique<TfrmServer>(*session.server(), &session.settings());
    // Binding first creates the web group's controls, so their entries in the caption set have
    // something to reach.
    f->bindWeb(session);
    for (const QChar language : {QLatin1Char('D'), QLatin1Char('E')}) {
        const auto captions = Sprache().Captions(TSprache::CaptionSet::ServerWindow, language);
        ASSERT_FALSE(captions.isEmpty());
        QStringList unapplied;
        // Each entry is applied on its own; a result other than 1 means it reached no control or
        // more than one.
        for (const auto& entry : captions)
            if (applyWidgetCaptions(f.get(), {entry}) != 1)
                unapplied << entry.first;
        EXPECT_TRUE(unapplied.isEmpty()) << unapplied.join(", ").toStdString();
    }
}

// The session starts the dashboard before the server window exists; the window shows that start.
TEST_F(FrmServerTest, AWindowBoundAfterTheDashboardStartedShowsItsStartLine)
{
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    SessionOptions noEngine;
    noEngine.createEngine = false;
    MeasuringSession session(noEngine);
    session.settings().WriteString("Web", "Aktiv", "1");
    session.settings().WriteString("Web", "Port", "0");
    session.settings().WriteString("Web", "Adresse", "127.0.0.1");
    session.settings().WriteBool("Server", "Protokoll", true);
    // With Web Aktiv stored, startMeasuring starts the dashboard itself, before any window is
    // created.
    session.startMeasuring();
    web::WebServer* server = session.webServer();
    ASSERT_TRUE(server->isActive());
    TfrmServer f(*session.server(), &session.settings());
    // The window learns the dashboard's state only through bindWeb, and it logs the state line the
    // server reports.
    f.bindWeb(session);
    // Port 0 lets the system choose, so the expected line uses the port the server actually got.
    const QString expected = QStringLiteral("Web: aktiv auf 127.0.0.1:%1").arg(server->port());
    EXPECT_EQ(server->stateLine(), expected);
    EXPECT_TRUE(f.Memo1->toPlainText().endsWith(expected)) << f.Memo1->toPlainText().toStdString();

    // A window that does not log shows nothing.
    session.settings().WriteBool("Server", "Protokoll", false);
    TfrmServer quiet(*session.server(), &session.settings());
    quiet.bindWeb(session);
    EXPECT_TRUE(quiet.Memo1->toPlainText().isEmpty());
}

TEST_F(FrmServerTest, TheMemoKeepsTheNewestThousandLinesWithoutAnUndoHistory)
{
    auto f = neu();
    f->cbProtokoll->setChecked(true);
    // There are 1500 lines for a limit of MemoMaxLines, so the oldest 500 are dropped: 1499 stays
    // on top and 500 is the bottom line.
    for (int i = 0; i < 1500; ++i)
        f->DoProtokoll(QStringLiteral("Zeile %1").arg(i));
    EXPECT_EQ(f->Memo1->document()->blockCount(), TfrmServer::MemoMaxLines);
    // This split keeps empty parts, so a trailing empty line would show up as an extra entry and
    // fail the count.
    const QStringList z = f->Memo1->toPlainText().split('\n');
    ASSERT_EQ(z.size(), TfrmServer::MemoMaxLines);
    EXPECT_TRUE(z.first().endsWith(QStringLiteral("Zeile 1499")));
    EXPECT_TRUE(z.last().endsWith(QStringLiteral("Zeile 500")));
    // Undo and redo are switched off for the log's document.
    EXPECT_FALSE(f->Memo1->document()->isUndoRedoEnabled());
}

TEST_F(FrmServerTest, ConnectionLimitsComeFromSectionServerWithTheirDefaults)
{
    {
        auto f = neu();
        const ServerLimits l = f->Server().Limits();
        EXPECT_EQ(l.verbindungenJeKanal, 64);
        EXPECT_EQ(l.verbindungenJeAdresse, 8);
        // 64 << 20 is 64 MiB: 64 × 1 048 576 = 67 108 864 bytes.
        EXPECT_EQ(l.momUnsentTotal, qint64(64) << 20);
    }
    // These are written in memory only; the next neu reads them because it shares the same
    // settings object.
    settings->WriteInteger("Server", "VerbindungenJeKanal", 5);
    settings->WriteInteger("Server", "VerbindungenJeAdresse", 2);
    // MomPufferMiB is in MiB and is shifted by 20 bits: 16 becomes 16 777 216 bytes.
    settings->WriteInteger("Server", "MomPufferMiB", 16);
    auto f = neu();
    const ServerLimits l = f->Server().Limits();
    EXPECT_EQ(l.verbindungenJeKanal, 5);
    EXPECT_EQ(l.verbindungenJeAdresse, 2);
    EXPECT_EQ(l.momUnsentTotal, qint64(16) << 20);
    // Written back with the window's other settings.
    f->cbProtokoll->setChecked(true);
    SettingsFile readBack(iniPfad);
    EXPECT_EQ(readBack.ReadInteger("Server", "VerbindungenJeKanal", 0), 5);
    EXPECT_EQ(readBack.ReadInteger("Server", "MomPufferMiB", 0), 16);
}

namespace {

// The "Web" group: section "Web" of the session's settings, applied to the session's dashboard.
TEST_F(FrmServerTest, WebGroupSwitchesTheDashboardAndStoresOnlyTheCodesHash)
{
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    SessionOptions noEngine;
    noEngine.createEngine = false;
    MeasuringSession session(noEngine);
    session.startMeasuring();
    TfrmServer f(*session.server(), &session.settings());
    f.bindWeb(session);
    ASSERT_NE(f.grpWeb, nullptr);
    EXPECT_FALSE(f.cbWebAktiv->isChecked());
    // A fresh session has no Web port stored, so the edit shows 8080.
    EXPECT_EQ(f.edtWebPort->text(), "8080");
    f.cbProtokoll->setChecked(true);

    f.edtWebPort->setText("0");
    f.edtWebAdresse->setText("127.0.0.1");
    f.edtWebZugang->setText("Nachtschicht");
    // Ticking Aktiv applies port, address and code together and starts the dashboard.
    f.cbWebAktiv->setChecked(true);
    web::WebServer* server = session.webServer();
    ASSERT_TRUE(server->isActive()) << f.lblWebStatus->text().toStdString();
    // The edit is emptied once the code is taken.
    EXPECT_TRUE(f.edtWebZugang->text().isEmpty());
    EXPECT_TRUE(f.lblWebStatus->text().contains(QStringLiteral("127.0.0.1:%1").arg(server->port())));
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("Web: aktiv")));

    SettingsFile written(session.folders().SettingsFile());
    EXPECT_EQ(written.ReadString("Web", "Aktiv", ""), "1");
    EXPECT_EQ(written.ReadString("Web", "Port", ""), "0");
    EXPECT_EQ(written.ReadString("Web", "Adresse", ""), "127.0.0.1");
    // Only a hash is stored, and accessCodeMatches checks the typed code against it.
    const QString hash = written.ReadString("Web", "Zugang", "");
    EXPECT_FALSE(hash.contains(QStringLiteral("Nachtschicht")));
    EXPECT_TRUE(web::accessCodeMatches(hash, QStringLiteral("Nachtschicht")));
    // With a code set, a request without it gets 401, and the bearer code gets 200.
    EXPECT_EQ(webtest::get(server->port(), "/api/now").status, 401);
    EXPECT_EQ(webtest::get(server->port(), "/api/now", "Authorization: Bearer Nachtschicht\r\n").status, 200);

    // Deleting the code empties the stored hash and opens the API without authorization.
    f.btnWebZugangLoeschen->click();
    EXPECT_TRUE(session.settings().ReadString("Web", "Zugang", "x").isEmpty());
    EXPECT_EQ(webtest::get(server->port(), "/api/now").status, 200);

    // 70000 is above 65535; applying it puts a message in the status label while the dashboard
    // keeps running on its old port.
    f.edtWebPort->setText("70000");
    f.btnWebUebernehmen->click();
    EXPECT_FALSE(f.lblWebStatus->text().isEmpty());
    EXPECT_TRUE(server->isActive()); // a bad port is not applied

    f.cbWebAktiv->setChecked(false);
    EXPECT_FALSE(server->isActive());
    EXPECT_EQ(session.settings().ReadString("Web", "Aktiv", ""), "0");

    // The status label is retranslated with the language: "Off" in English, "Aus" in German, once
    // the dashboard is stopped.
    Sprache().SetSprache('E');
    EXPECT_EQ(f.grpWeb->title(), QStringLiteral("Web (display in the browser)"));
    EXPECT_TRUE(f.lblWebStatus->text().startsWith(QStringLiteral("Off")));
    Sprache().SetSprache('D');
    EXPECT_TRUE(f.lblWebStatus->text().startsWith(QStringLiteral("Aus")));
}

// A code under eight characters is refused where it is typed, with the reason in the window's language;
// the stored code stays; any longer code (umlauts and the euro sign included) is taken and then logs in.
TEST_F(FrmServerTest, WebCodeNeedsEightCharactersAndSaysSo)
{
    ScopedEnv documents{"PEGRIX_DOCUMENTS", dir.path().toUtf8()};
    SessionOptions noEngine;
    noEngine.createEngine = false;
    MeasuringSession session(noEngine);
    session.startMeasuring();
    TfrmServer f(*session.server(), &session.settings());
    f.bindWeb(session);
    f.edtWebPort->setText("0");
    f.edtWebAdresse->setText("127.0.0.1");
    f.edtWebZugang->setText("Anfang12");
    f.cbWebAktiv->setChecked(true);
    web::WebServer* server = session.webServer();
    ASSERT_TRUE(server->isActive()) << f.lblWebStatus->text().toStdString();
    // The first hash is kept to show that the refused codes below leave it unchanged.
    const QString firstHash = session.settings().ReadString("Web", "Zugang", "");
    ASSERT_TRUE(web::accessCodeMatches(firstHash, QStringLiteral("Anfang12")));

    struct Case { char language; const char* code; const char* message; };
    // "Bühne7" has six characters and the euro signs seven, so both are under eight, although the
    // seven euro signs take 21 bytes in UTF-8: length is counted in characters.
    for (const Case& c : {Case{'D', "Bühne7", "Der Zugangscode muss mindestens 8 Zeichen lang sein."},
                          Case{'E', "€€€€€€€", "The access code must be at least 8 characters long."}}) {
        Sprache().SetSprache(c.language);
        f.edtWebZugang->setText(QString::fromUtf8(c.code));
        f.btnWebUebernehmen->click();
        EXPECT_EQ(f.lblWebStatus->text(), QString::fromUtf8(c.message)) << c.code;
        EXPECT_EQ(f.edtWebZugang->text(), QString::fromUtf8(c.code)); // kept to mend
        EXPECT_EQ(session.settings().ReadString("Web", "Zugang", ""), firstHash) << c.code;
    }
    Sprache().SetSprache('D');
    // Thirteen characters, so the code is taken, and the edit is emptied.
    f.edtWebZugang->setText(QStringLiteral("Bühne-Nacht€7"));
    f.btnWebUebernehmen->click();
    EXPECT_TRUE(f.edtWebZugang->text().isEmpty());
    EXPECT_TRUE(web::accessCodeMatches(session.settings().ReadString("Web", "Zugang", ""),
                                       QStringLiteral("Bühne-Nacht€7")));
    // As the page sends it: the UTF-8 bytes in base64 after "b64:".
    const QByteArray token = "b64:" + QStringLiteral("Bühne-Nacht€7").toUtf8().toBase64();
    EXPECT_EQ(webtest::get(server->port(), "/api/now", "Authorization: Bearer " + token + "\r\n").status, 200);
}

} // namespace
