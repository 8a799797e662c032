// The graph tab's gestures, the tables' wheel and long tap, and "Protokoll drucken" in the main window.

#include "printing/PrintTestSupport.h"

#include "displays/GrafikHelper.h"
#include "files/Dateiverwaltung.h"
#include "files/PlainMeasurementOwner.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "session/MeasuringSession.h"
#include "shell/Dienste.h"
#include "shell/PaintPanel.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Replaces the shell services with recorders: messages and yes/no questions are collected, the
// save dialog returns savePath, and every opened document path is appended to openedCount. No real
// dialog appears.
class PrintServices : public TDienste
{
public:
    QStringList userMessages;
    QString savePath;
    QStringList openedCount;
    bool openSucceeds = true;

    void Meldung(QWidget*, const QString& text) override { userMessages << text; }
    QStringList questions;
    // Defaults to Yes, so a print that meets an existing file replaces it unless a test says
    // otherwise.
    bool answerYes = true;
    bool FrageJaNein(QWidget*, const QString& question) override
    {
        questions << question;
        return answerYes;
    }
    void showModal(QWidget*) override {}
    QString openFileDialog(QWidget*, const QString&) override { return {}; }
    QString saveFileDialog(QWidget*, const QString&, const QString&) override { return savePath; }
    bool startProgramInstance(const QStringList&) override { return true; }
    bool openDocument(const QString& path) override
    {
        openedCount << path;
        // openSucceeds lets a test make opening the written document fail.
        return openSucceeds;
    }
};

class graphWindow : public ::testing::Test
{
protected:
    QTemporaryDir docs;
    ManualClock clock{EncodeDateTime(2026, 12, 13, 23, 40, 0, 0)};
    ScopedClock scopedClock{clock};
    ScopedFormatSettings fs{RegionalFormat::german()};
    PrintServices serviceProvider;
    std::unique_ptr<MeasuringSession> session; // outlives the window
    std::unique_ptr<TfrmMain> w;

    void SetUp() override
    {
        ASSERT_TRUE(docs.isValid());
        // Points the documents folder at the temporary directory, so printing and saving touch no
        // real user files.
        qputenv("PEGRIX_DOCUMENTS", docs.path().toUtf8());
        QDir().mkpath(docs.path() + "/prog");
        // German is set explicitly, since the expected texts and the number format are German.
        Sprache().SetSprache('D');
        w = neu({"N"});
        w->resize(1200, 800);
        w->show();
        // An evening from 20:00 to 23:30 (the day starts at noon in mode N).
        for (int k = 16; k <= 22; ++k)
            printtest::measureHalfHour(w->Session().Tageswerte(), k, 95.5);
    }
    void TearDown() override
    {
        // The window is constructed over *session, so it must go before the session does.
        w.reset();
        session.reset();
        // Undoes a switch to English made by a test.
        Sprache().SetSprache('D');
        qunsetenv("PEGRIX_DOCUMENTS");
    }

    // The old window is reset first, because assigning the new session destroys the old one, which
    // that window still refers to.
    std::unique_ptr<TfrmMain> neu(const QStringList& args)
    {
        w.reset();
        SessionOptions s;
        // The session runs without an engine, so only the half hours written by measureHalfHour
        // fill the day.
        s.createEngine = false;
        session = std::make_unique<MeasuringSession>(s);
        TfrmMainOptions o;
        o.commandLineParameters = args;
        o.rootFolder = docs.path() + "/prog";
        o.servicesOverride = &serviceProvider;
        return std::make_unique<TfrmMain>(*session, o);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions
    // returning void. A missing widget is reported and comes back as nullptr.
    template <typename T> T* kind(const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    PaintPanel* showGraph()
    {
        kind<QTabWidget>("TabControl1")->setCurrentWidget(kind<QWidget>("tabGrafik"));
        // Lets the event loop lay out and paint the newly current tab before coordinates are read
        // from it.
        QTest::qWait(20);
        return kind<PaintPanel>("pnlGrafik");
    }

    // A press at x1 and a release at x2 with no move in between. x is rounded to the nearest
    // pixel.
    static void dragAcross(QWidget* p, double x1, double x2, double y)
    {
        QTest::mousePress(p, Qt::LeftButton, {}, QPoint(int(std::lround(x1)), int(y)));
        QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(int(std::lround(x2)), int(y)));
    }

    // Sends a wheel event with an angle delta of delta and no pixel delta straight to the widget,
    // at its point (50, 50).
    static void rad(QWidget* p, int delta)
    {
        const QPointF pos(50, 50);
        QWheelEvent e(pos, p->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(p, &e);
    }
};

TEST_F(graphWindow, ReleaseInTheThirdsZoomsSelectsAndShifts)
{
    PaintPanel* p = showGraph();
    TGrafikHelper& g = *w->GrafikHelper();
    // Asserted before any drag, so a plot with no usable width stops the test here.
    ASSERT_GT(g.Rects()[0].width(), 500);
    const double h = p->height();
    // top third: zoom to 20:00 - 23:00 (minutes 480 … 660)
    dragAcross(p, g.MinuteToX(480), g.MinuteToX(660), h * 0.1);
    EXPECT_NEAR(g.MinuteVorne(), 480, 1);
    EXPECT_NEAR(g.MinuteHinten(), 660, 1);
    // middle third: a range 21:00 - 22:30
    dragAcross(p, g.MinuteToX(540), g.MinuteToX(630), h * 0.5);
    EXPECT_EQ(g.RangeVorne(), 540);
    EXPECT_EQ(g.RangeHinten(), 630);
    // Minutes 540 to 630 all lie inside measured half hours, giving 90 × 60 = 5400 measured
    // seconds.
    EXPECT_EQ(g.MWStatRecord().SekundenGemessen, 90u * 60u);
    const int vorne = g.MinuteVorne();
    // bottom third: shift back by 30 minutes
    dragAcross(p, g.MinuteToX(560), g.MinuteToX(590), h * 0.9);
    EXPECT_EQ(g.MinuteVorne(), vorne - 30);
    // double click: the whole day, no range
    QTest::mouseDClick(p, Qt::LeftButton, {}, QPoint(300, int(h / 2)));
    EXPECT_EQ(g.MinuteVorne(), 0);
    EXPECT_EQ(g.MinuteHinten(), 1440);
    EXPECT_EQ(g.RangeHinten(), 0);
}

TEST_F(graphWindow, LongTapShowsOneHourAndItsReleaseDoesNotZoom)
{
    PaintPanel* p = showGraph();
    TGrafikHelper& g = *w->GrafikHelper();
    // A long tap at minute 600 shows one hour centred on it, minutes 570 to 630.
    const int x = int(std::lround(g.MinuteToX(600)));
    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(x, 20));
    p->longTap(QPointF(x, 20));
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(x, 20));
    EXPECT_NEAR(g.MinuteVorne(), 570, 1);
    EXPECT_EQ(g.MinuteHinten() - g.MinuteVorne(), 60);
}

TEST_F(graphWindow, LeqAndPeakSwitchesRepaintWithoutBarsOrTicks)
{
    PaintPanel* p = showGraph();
    TGrafikHelper& g = *w->GrafikHelper();
    g.SetMinuteMinMax(480, 690);
    // The plot rectangle is shrunk 2 px on each side, so its frame does not enter the pixel count.
    const QRect plot = g.Rects()[0].toAlignedRect().adjusted(2, 2, -2, -2);
    // Counts strongly green pixels in a fresh grab of the panel.
    auto greenColor = [&] {
        const QImage theImage = p->grab().toImage();
        int n = 0;
        for (int y = plot.top(); y < plot.bottom(); ++y)
            for (int x = plot.left(); x < plot.right(); ++x) {
                const QColor c = QColor::fromRgb(theImage.pixel(x, y));
                n += c.green() > 100 && c.red() < 60 && c.blue() < 60;
            }
        return n;
    };
    EXPECT_GT(greenColor(), 1000);
    kind<QCheckBox>("cbGrafikLeq")->setChecked(false);
    kind<QCheckBox>("cbGrafikPeak")->setChecked(false);
    // With both Leq and Peak off nothing green is left, and Leq alone brings more than 1000 green
    // pixels back.
    EXPECT_EQ(greenColor(), 0);
    kind<QCheckBox>("cbGrafikLeq")->setChecked(true);
    EXPECT_GT(greenColor(), 1000);
}

// Worked numbers: eight deltas of 15 make 120, which is two steps of 60 and moves the minute table
// from 600 to 590, five per step. -120 moves it back. The 30 left over stays pending. On the
// half-hour table 120 moves 20 to 18, one row per step.
TEST_F(graphWindow, WheelOverTheTablesStepsPerSixtyUnits)
{
    auto* tabs = kind<QTabWidget>("TabControl1");
    tabs->setCurrentWidget(kind<QWidget>("tabMinutenwerte"));
    QTest::qWait(20);
    auto* sb = kind<QScrollBar>("sbMinutenwerte");
    auto* pnl = kind<QWidget>("pnlMinutenwerte");
    sb->setValue(600);
    for (int i = 0; i < 8; ++i)
        rad(pnl, 15); // a touchpad: eight deltas of 15 make one notch
    EXPECT_EQ(sb->value(), 590);
    rad(pnl, -120);
    EXPECT_EQ(sb->value(), 600);
    rad(pnl, 30);
    EXPECT_EQ(sb->value(), 600) << "half a step waits for the rest";

    tabs->setCurrentWidget(kind<QWidget>("tabHalbstundenwerte"));
    QTest::qWait(20);
    auto* sbHs = kind<QScrollBar>("sbHalbstundenwerte");
    sbHs->setValue(20);
    rad(kind<QWidget>("pnlHalbstundenwerte"), 120);
    EXPECT_EQ(sbHs->value(), 18);
}

TEST_F(graphWindow, LongTapOnTablesAndLogoActsLikeTheDoubleClick)
{
    auto* tabs = kind<QTabWidget>("TabControl1");
    tabs->setCurrentWidget(kind<QWidget>("tabMinutenwerte"));
    QTest::qWait(20);
    auto* sb = kind<QScrollBar>("sbMinutenwerte");
    auto* pnl = kind<PaintPanel>("pnlMinutenwerte");
    sb->setValue(0);
    QTest::mouseDClick(pnl, Qt::LeftButton, {}, QPoint(100, 100));
    const int jetzt = sb->value();
    // A double click scrolls to the present. 23:40 is 700 minutes after noon.
    EXPECT_GT(jetzt, 500); // 23:40 with the day from noon
    sb->setValue(0);
    pnl->longTap(QPointF(100, 100));
    EXPECT_EQ(sb->value(), jetzt);

    tabs->setCurrentWidget(kind<QWidget>("tabUebersicht"));
    QTest::qWait(20);
    // A long tap on the logo must split the two halves evenly, like the double click, within one
    // pixel of rounding.
    auto* spl = kind<QSplitter>("splLinksRechts");
    spl->setSizes({100, 900});
    kind<PaintPanel>("pnlLogo")->longTap(QPointF(10, 10));
    const QList<int> s = spl->sizes();
    ASSERT_EQ(s.size(), 2);
    EXPECT_LE(std::abs(s[0] - s[1]), 1);
}

TEST_F(graphWindow, PrintWritesTheProtocolAndOpensIt)
{
    auto* pushButton = kind<QPushButton>("btnPrint");
    EXPECT_TRUE(pushButton->isEnabled());
    serviceProvider.savePath = docs.filePath("abend.pdf");
    w->Session().setProtocolText(ProtocolField::Veranstaltung, "Sommerfest");
    // The [b], [i] and [/b] markers must be removed from the protocol, leaving "Pegel laut und
    // leise".
    w->Session().setProtocolText(ProtocolField::Bemerkungen, "Pegel [b]laut[/b] und [i]leise");
    pushButton->click();
    EXPECT_TRUE(serviceProvider.userMessages.isEmpty()) << serviceProvider.userMessages.join('\n').toStdString();
    // Exactly one document is opened, and it is the file just written.
    ASSERT_EQ(serviceProvider.openedCount, QStringList{serviceProvider.savePath});
    const QString text = printtest::gefaltet(printtest::pdfText(serviceProvider.savePath));
    for (const char* e :
         {"Veranstaltung", "Sommerfest", "Bemerkungen fürs Protokoll", "Pegel laut und leise",
          "Halbstundenwerte", "95,5", "Minutenverlauf", "Ausdruck 13.12.2026 23:40:00", "Seite 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(e))) << e;
    // The graph page shows the measured span (20:00 - 23:30), the whole day only when the box asks for it.
    auto graphPage = [&] {
        return printtest::gefaltet(
            printtest::pdfText(serviceProvider.savePath, printtest::pdfPageCount(serviceProvider.savePath)));
    };
    EXPECT_TRUE(graphPage().contains("Minutenverlauf"));
    EXPECT_TRUE(graphPage().contains("21:00"));
    // 15:00 lies outside 20:00 to 23:30, so it appears only when the whole day is printed.
    EXPECT_FALSE(graphPage().contains("15:00"));
    auto* ganzerTag = kind<QCheckBox>("cbGrafikGanzerTag");
    EXPECT_EQ(ganzerTag->text(), "Ganzer Tag im Protokoll");
    ganzerTag->setChecked(true);
    pushButton->click(); // the question to replace is answered Yes
    EXPECT_TRUE(graphPage().contains("15:00")) << graphPage().toStdString();
}

TEST_F(graphWindow, PrintReplacesAnExistingPdfOnlyAfterTheQuestion)
{
    serviceProvider.savePath = docs.filePath("abend.pdf");
    // Returns the file's bytes, or an empty array if the file is missing.
    auto inhalt = [&] {
        QFile f(serviceProvider.savePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // a new file: no question
    kind<QPushButton>("btnPrint")->click();
    EXPECT_TRUE(serviceProvider.questions.isEmpty());
    ASSERT_TRUE(inhalt().startsWith("%PDF-"));
    {
        QFile f(serviceProvider.savePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier protocol");
    }
    serviceProvider.openedCount.clear();
    struct Fall
    {
        bool ja;
        bool replaced;
    };
    // No comes first: after Yes the file is a PDF again, and a later No could not show that it
    // kept the old file.
    for (const Fall fall : {Fall{false, false}, Fall{true, true}}) {
        serviceProvider.answerYes = fall.ja;
        serviceProvider.questions.clear();
        kind<QPushButton>("btnPrint")->click();
        ASSERT_EQ(serviceProvider.questions.size(), 1) << fall.ja;
        EXPECT_EQ(serviceProvider.questions[0],
                  "Datei \"" + serviceProvider.savePath + "\" existiert bereits. Überschreiben?");
        EXPECT_EQ(inhalt().startsWith("%PDF-"), fall.replaced) << fall.ja;
        EXPECT_EQ(serviceProvider.openedCount.size(), fall.replaced ? 1 : 0) << fall.ja;
    }
}

TEST_F(graphWindow, TabOpensOnTheMeasuredSpanWithLimitLinesAndNamedPlots)
{
    TGrafikHelper& g = *w->GrafikHelper();
    // Starts from the whole day to show that entering the tab replaces any earlier view with the
    // measured span.
    g.showWholeDay();
    PaintPanel* p = showGraph();
    // 20:00 - 23:30 with the day from noon
    EXPECT_EQ(g.MinuteVorne(), 480);
    EXPECT_EQ(g.MinuteHinten(), 690);
    const TGrafikHelper::Drawing z = g.computeDrawing(true, true);
    // One limit line per channel, each at its channel's level, checked against levelToY.
    ASSERT_EQ(z.Grenzlinien.size(), 2);
    EXPECT_EQ(z.Grenzlinien[0].Kanal, 0);
    EXPECT_NEAR(z.Grenzlinien[0].segment.y1(), g.levelToY(0, 99), 1e-9);
    EXPECT_EQ(z.Grenzlinien[1].Kanal, 1);
    EXPECT_NEAR(z.Grenzlinien[1].segment.y1(), g.levelToY(1, 135), 1e-9);
    QStringList titel;
    for (const auto& t : z.Titel)
        titel << t.Text;
    EXPECT_TRUE(titel.contains("Kanal A  dB(A)")) << titel.join('|').toStdString();
    EXPECT_TRUE(titel.contains("Kanal C  dB(C)")) << titel.join('|').toStdString();
    // the dashed red line is on the screen
    const QImage bild = p->grab().toImage();
    // Counts red pixels across the plot in a band three pixels high around channel 0's limit line.
    const int y = int(std::lround(g.levelToY(0, 99)));
    int rot = 0;
    for (int x = int(g.Rects()[0].left()); x < int(g.Rects()[0].right()); ++x)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = QColor::fromRgb(bild.pixel(x, y + dy));
            rot += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(rot, 100);
    // the measurement goes on past 23:30: the window follows at the next paint
    EXPECT_TRUE(g.followsMeasuredSpan());
    // Half hour 23 adds minutes 690 to 720, and the grab repaints, which moves the end of the
    // window.
    printtest::measureHalfHour(w->Session().Tageswerte(), 23, 95.5);
    p->grab();
    EXPECT_EQ(g.MinuteHinten(), 720);
    // a zoom stops the following
    g.SetMinuteMinMax(500, 600);
    // Half hour 24 adds minutes 720 to 750, but after the zoom the window stays at 600.
    printtest::measureHalfHour(w->Session().Tageswerte(), 24, 95.5);
    p->grab();
    EXPECT_EQ(g.MinuteHinten(), 600);
    EXPECT_FALSE(g.followsMeasuredSpan());
    // away and back: the span again, whatever was zoomed
    g.SetMinuteMinMax(0, 100);
    kind<QTabWidget>("TabControl1")->setCurrentIndex(0);
    showGraph();
    EXPECT_EQ(g.MinuteVorne(), 480);
    // Entering the tab again shows the whole measured span, now 480 to 750.
    EXPECT_EQ(g.MinuteHinten(), 750);
}

TEST_F(graphWindow, PrintOfAnOpenedDayFileNamesItWithItsHash)
{
    // a stored day, as the program saves it
    PlainMeasurementOwner owner;
    owner.report[ProtocolField::Veranstaltung] = "Sommerfest";
    owner.report[ProtocolField::Datum] = "13.12.2026";
    for (int k = 16; k <= 22; ++k)
        printtest::measureHalfHour(owner.valueSet, k, 95.5);
    const QString tag = docs.filePath("Pegrix 2023 N 2026_12_13.pg9");
    const SaveResult gespeichert = TDateiverwaltung::DateiSpeichern(tag, owner);
    ASSERT_TRUE(gespeichert.ok) << gespeichert.errorMessage.toStdString();
    QFile f(tag);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SHA-256 of the saved file's bytes, as lowercase hex.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    // Mode "O" with a path opens that day file.
    w = neu({"O", tag});
    w->show();
    serviceProvider.savePath = docs.filePath("tag.pdf");
    kind<QPushButton>("btnPrint")->click();
    const QString text = printtest::gefaltet(printtest::pdfText(serviceProvider.savePath, 1));
    EXPECT_TRUE(text.contains("Tagesdatei \"Pegrix 2023 N 2026_12_13.pg9\" SHA-256 " + hash)) << text.toStdString();
    // a viewer has no day file of its own
    w = neu({"F"});
    w->show();
    // This print writes tag.pdf again. answerYes is still true, so the replace question lets the
    // new protocol overwrite it.
    kind<QPushButton>("btnPrint")->click();
    EXPECT_TRUE(printtest::gefaltet(printtest::pdfText(serviceProvider.savePath, 1))
                    .contains("Tagesdatei: keine gespeicherte Tagesdatei"));
}

TEST_F(graphWindow, PrintFailureIsShownWithItsReasonAndOpensNothing)
{
    // The folder "fehlt" does not exist, so the PDF cannot be written.
    serviceProvider.savePath = docs.filePath("fehlt/abend.pdf");
    kind<QPushButton>("btnPrint")->click();
    EXPECT_TRUE(serviceProvider.openedCount.isEmpty());
    ASSERT_EQ(serviceProvider.userMessages.size(), 1);
    EXPECT_TRUE(
        serviceProvider.userMessages[0].startsWith("Protokoll \"" + serviceProvider.savePath + "\" nicht geschrieben: "));
    // Something must follow the prefix, namely the reason for the failure.
    EXPECT_GT(serviceProvider.userMessages[0].size(),
              QString("Protokoll \"" + serviceProvider.savePath + "\" nicht geschrieben: ").size());

    Sprache().SetSprache('E');
    // In English the same failure must be reported with the English prefix.
    kind<QPushButton>("btnPrint")->click();
    ASSERT_EQ(serviceProvider.userMessages.size(), 2);
    EXPECT_TRUE(serviceProvider.userMessages[1].startsWith("Protocol \"")) << serviceProvider.userMessages[1].toStdString();
}

TEST_F(graphWindow, PrintIsEnabledInTheViewerRoleToo)
{
    // Mode "F" is the viewer role, which has no day file of its own.
    w = neu({"F"});
    EXPECT_TRUE(kind<QPushButton>("btnPrint")->isEnabled());
}

} // namespace
