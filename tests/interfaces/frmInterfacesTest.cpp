/*
 * Tests the interfaces window as the front end of a limiter cycle that it does not own. The
 * fixture holds the value documents and the cycle, and create() builds the window over them, then
 * calls Init with the settings file and then FormShow, in that order, without showing the window.
 * The tests cover tab order and captions, language switching, layout under long texts and larger
 * styles, and how stored settings reach the cycle. They also cover saving on close and a failed
 * save, drawing the dose panel, and the reference level dialog with its locale-dependent key
 * filter.
 */
#include "interfaces/frmInterfaces.h"
#include "localisation/Sprache.h"
#include "core/StringIniFile.h"
#include "displays/DosisHelper.h"
#include "interfaces/PaintSurface.h"
#include "interfaces/frmBezugspegel.h"
#include "platform/FormatSettings.h"
#include "platform/SettingsFile.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QFontMetrics>
#include <QGroupBox>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Interfaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir can fail to create its directory; every test writes the settings file
        // there, so a failure stops the test at this point.
        ASSERT_TRUE(dir.isValid());
        // These channel filters become the grid's column headers, "A" and "C", which
        // WindowTabsAndLimiterControlsAsListed checks.
        info.WriteString("Kanal 0", "Filter", "A");
        info.WriteString("Kanal 1", "Filter", "C");
    }

    // Created, given its settings and loaded as the main window does at start: never shown.
    std::unique_ptr<TfrmInterfaces> create()
    {
        // The window gets the cycle and the dose and info documents by reference, so the fixture
        // members outlive any window made here; CycleOutlivesTheWindow relies on this.
        auto w = std::make_unique<TfrmInterfaces>(limiter, dos, info);
        // Init takes the settings before FormShow loads them into the controls, so values written
        // to the ini before create() are visible to both.
        w->Init(*ini);
        w->FormShow();
        return w;
    }

    // Reads the limit written into the momentary document for channel 0; gives -1 when the key is
    // absent.
    float lim() const { return static_cast<float>(mom.ReadFloat("Kanal 0", "Lim", -1)); }

    // English regional format for the whole test, so grid values read with a point, e.g. "99.0";
    // KeyFilterFollowsTheLocale switches to German in a nested scope.
    ScopedFormatSettings scoped{RegionalFormat::english()};
    QTemporaryDir dir;
    // A fresh file in the test's own directory; FailedSaveIsShown replaces it with a path whose
    // directory does not exist.
    std::unique_ptr<SettingsFile> ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    TStringIniFile mom, dos, info;
    // Declared after mom and dos, so both documents exist when the cycle is constructed over them.
    LimiterCycle limiter{mom, dos};
};

TEST_F(Interfaces, WindowTabsAndLimiterControlsAsListed)
{
    auto w = create();
    EXPECT_EQ(w->windowTitle(), "Interfaces");
    EXPECT_EQ(w->size(), QSize(1064, 604));
    QStringList nameList{"tabQVX", "tabLimiter", "tabLim1", "tabRdnet", "tabZeitsteuerung", "tabEmail", "tabDmx"};
    QStringList texte{"QVX", "Limiter", "LIM 1", "RCF RDNet", "Zeitsteuerung", "E-Mail", "DMX 512"};
    // Checks the current lists each time it is called, so the lists can be edited between checks.
    const auto tabsAsListed = [&] {
        ASSERT_EQ(w->TabControl1->count(), nameList.size());
        for (int i = 0; i < nameList.size(); ++i) {
            EXPECT_EQ(w->TabControl1->widget(i)->objectName(), nameList[i]);
            EXPECT_EQ(w->TabControl1->tabText(i), texte[i]);
        }
    };
    tabsAsListed(); // no "Debug" without the debug log
    // With the debug switch it stands in its place, and goes again.
    w->showDebugTab(true);
    // A second call with true must not add a second debug tab; the count check in tabsAsListed
    // catches a duplicate.
    w->showDebugTab(true);
    // Debug takes index 4, between RCF RDNet and Zeitsteuerung.
    nameList.insert(4, "tabDebug");
    texte.insert(4, "Debug");
    tabsAsListed();
    w->showDebugTab(false);
    nameList.removeAt(4);
    texte.removeAt(4);
    tabsAsListed();
    // After loading, the E-Mail tab is the one selected.
    EXPECT_EQ(w->TabControl1->currentWidget(), w->tabEmail);
    EXPECT_EQ(w->btnClose->text(), "Schließen");
    EXPECT_EQ(w->btnLimiterBezugspegel->text(), "Bezugspegel setzen");
    EXPECT_EQ(w->lblAnzeigeKanal->text(), "Anzeige Kanal");
    const QStringList strategyNames{"Alpha", "Alpha Fast Release", "Lambda", "Gamma", "Omega"};
    ASSERT_EQ(w->cmbLimiterStrategie->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(w->cmbLimiterStrategie->itemText(i), strategyNames[i]);
    EXPECT_EQ(w->cmbAnzeigeKanal->itemText(2), "Max(A, C)");
    ASSERT_EQ(w->sgLimiter->rowCount(), 8);
    // 150 px, or wider where the font needs it for the longest label.
    EXPECT_GE(w->sgLimiter->columnWidth(0), 150);
    // Column 0 is at least as wide as row 7, the longest label, in the grid's own font.
    EXPECT_GE(w->sgLimiter->columnWidth(0),
              QFontMetrics(w->sgLimiter->font()).horizontalAdvance(w->sgLimiter->item(7, 0)->text()));
    EXPECT_EQ(w->sgLimiter->horizontalHeaderItem(1)->text(), "A");
    EXPECT_EQ(w->sgLimiter->horizontalHeaderItem(2)->text(), "C");
    EXPECT_EQ(w->sgLimiter->item(0, 0)->text(), "Bezugspegel [dB]");
    EXPECT_EQ(w->sgLimiter->item(3, 0)->text(), "deg. Leq 10sec [dB]");
    EXPECT_EQ(w->sgLimiter->item(7, 0)->text(), "eingestellter Pegel [dB]");
    // With nothing stored, channel A's reference level starts at 99.0.
    EXPECT_EQ(w->sgLimiter->item(0, 1)->text(), "99.0");
    EXPECT_NE(w->findChild<QWidget*>("pnlDosis"), nullptr);
    EXPECT_NE(w->findChild<QWidget*>("memDebug"), nullptr);
}

TEST_F(Interfaces, FixedTextsFollowTheLanguageSwitch)
{
    // Sprache() is process-wide, so German is set first to avoid depending on earlier tests, and
    // the test ends in German for the tests after it.
    Sprache().SetSprache('D');
    auto w = create();
    // Collects all group box titles on each call, so the list reflects the texts after each
    // switch.
    const auto groupTitles = [&] {
        QStringList titles;
        for (const QGroupBox* g : w->findChildren<QGroupBox*>())
            titles << g->title();
        return titles;
    };
    // The index is taken once, because the tab keeps its place across switches.
    const int zeit = w->TabControl1->indexOf(w->tabZeitsteuerung);
    EXPECT_EQ(w->TabControl1->tabText(zeit), "Zeitsteuerung");
    EXPECT_TRUE(groupTitles().contains(" Fehler-Log: "));

    // The open window follows the switch without being rebuilt.
    Sprache().SetSprache('E');
    EXPECT_EQ(w->TabControl1->tabText(zeit), "Time control");
    EXPECT_TRUE(groupTitles().contains(" Error log: "));
    EXPECT_EQ(w->btnClose->text(), "Close");
    EXPECT_EQ(w->btnLimiterBezugspegel->text(), "Set reference level");
    EXPECT_EQ(w->sgLimiter->item(0, 0)->text(), "Reference level [dB]");
    EXPECT_EQ(w->lblAnzeigeKanal->text(), "Display channel");

    Sprache().SetSprache('D');
    EXPECT_EQ(w->TabControl1->tabText(zeit), "Zeitsteuerung");
    EXPECT_EQ(w->btnClose->text(), "Schließen");
    EXPECT_EQ(w->sgLimiter->item(0, 0)->text(), "Bezugspegel [dB]");
    EXPECT_TRUE(groupTitles().contains(" Fehler-Log: "));
}

TEST_F(Interfaces, ALongMessageDoesNotWidenTheWindow)
{
    auto w = create();
    w->show();
    // The window is shown first so its layout is active; the minimum width before the message is
    // the reference.
    const int before = w->minimumSizeHint().width();
    ASSERT_LE(before, 1064);
    // A message six times over would force a wider window if the label's text width entered the
    // layout; the test expects both the hint and the width to stay the same.
    w->lblStatus->setText(QString("Einstellungen der Interfaces nicht gespeichert: ").repeated(6));
    EXPECT_EQ(w->minimumSizeHint().width(), before);
    EXPECT_EQ(w->width(), 1064);
}

TEST_F(Interfaces, TheLastLimiterRowIsWholeUnderALargerStyle)
{
    auto w = create();
    // A style like "Nacht": larger text and padded header sections.
    w->setStyleSheet("QTableWidget { font-size: 20px; } QHeaderView::section { padding: 10px; }");
    w->show();
    QTableWidget& g = *w->sgLimiter;
    const int last = g.rowCount() - 1;
    // The viewport reaches the bottom edge of the last row, so row 7 is not cut off.
    EXPECT_GE(g.viewport()->height(), g.rowViewportPosition(last) + g.rowHeight(last));
    EXPECT_GE(g.rowHeight(last), QFontMetrics(g.font()).height());
    EXPECT_GE(g.columnWidth(0), QFontMetrics(g.font()).horizontalAdvance(g.item(7, 0)->text()));
}

// The window is never opened: its stored settings steer the cycle from the start.
TEST_F(Interfaces, StoredSettingsAreInForceUnopened)
{
    // Written before create(), so Init and FormShow read these values.
    ini->WriteFloat("Allgemein", "Bezug 1", 60);
    ini->WriteFloat("Allgemein", "Bezug 2", 110);
    ini->WriteInteger("Allgemein", "Kanal", 1);
    ini->WriteInteger("Allgemein", "Strategie", 4);
    auto w = create();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->cmbLimiterStrategie->currentIndex(), 4);
    EXPECT_EQ(w->cmbAnzeigeKanal->currentIndex(), 1);
    // With display channel 1 stored, the Lim value written on the tick must equal channel 1's
    // reduction.
    w->Limiter().strategie(1).SetPegelReduktion(2);
    w->Timer();
    EXPECT_EQ(w->Limiter().strategie(0).StrategieIndex(), 4);
    // References 60 and 110 give doses of 70 and 105, the same pair the reference dialog test
    // expects.
    EXPECT_EQ(w->Limiter().strategie(0).Dosis100(), 70.0f);
    EXPECT_EQ(w->Limiter().strategie(1).Dosis100(), 105.0f);
    EXPECT_EQ(lim(), w->Limiter().strategie(1).PegelReduktion());
    EXPECT_EQ(w->sgLimiter->item(0, 1)->text(), "60.0");
    EXPECT_EQ(w->sgLimiter->item(0, 2)->text(), "110.0");
    // Omega: rows 1, 3, 4 and 7 stay empty in the grid.
    EXPECT_TRUE(w->sgLimiter->item(1, 1)->text().isEmpty());
    EXPECT_TRUE(w->sgLimiter->item(3, 2)->text().isEmpty());
    EXPECT_FALSE(w->sgLimiter->item(2, 1)->text().isEmpty());
    EXPECT_FALSE(w->sgLimiter->item(6, 2)->text().isEmpty());
}

// The cycle outlives the window: a window gone leaves no dose panel behind in the cycle.
TEST_F(Interfaces, CycleOutlivesTheWindow)
{
    {
        auto w = create();
        // One tick while the window exists; the window is destroyed at the end of the block.
        w->Timer();
    }
    // The cycle is ticked directly after the window is gone, and it must still write its reduction
    // as Lim.
    limiter.tick();
    EXPECT_EQ(lim(), limiter.reduktion());
}

TEST_F(Interfaces, CloseSavesAndTheNextStartLoads)
{
    // The window never writes this key itself (see LimiterIntervalIsNeverWritten), but it must
    // keep the key when it is present.
    ini->WriteInteger("Allgemein", "LimiterInterval", 250);
    {
        auto w = create();
        w->cmbLimiterStrategie->setCurrentIndex(2);
        w->cmbAnzeigeKanal->setCurrentIndex(2);
        // Combo changes reach the cycle at once, not only when the window closes.
        EXPECT_EQ(w->Limiter().strategieIndex(), 2);
        EXPECT_EQ(w->Limiter().anzeigeKanal(), 2);
        w->Limiter().setReferenceLevel(0, 96.5f);
        // FormClose returns true when the settings were written.
        EXPECT_TRUE(w->FormClose());
    }
    SettingsFile readBack(dir.filePath("Pegrix 2023.ini"));
    EXPECT_EQ(readBack.ReadInteger("Allgemein", "Strategie", -1), 2);
    EXPECT_EQ(readBack.ReadInteger("Allgemein", "Kanal", -1), 2);
    EXPECT_EQ(readBack.ReadFloat("Allgemein", "Bezug 1", 0), 96.5);
    EXPECT_EQ(readBack.ReadInteger("Allgemein", "LimiterInterval", -1), 250);
    // The window position is saved under the section "frmInterface".
    EXPECT_TRUE(readBack.ValueExists("frmInterface", "Left"));

    // A new settings object reads the file again, as the next start would.
    ini = std::make_unique<SettingsFile>(dir.filePath("Pegrix 2023.ini"));
    auto w = create();
    EXPECT_EQ(w->cmbLimiterStrategie->currentIndex(), 2);
    EXPECT_EQ(w->Limiter().bezug(0), 96.5f);
}

TEST_F(Interfaces, LimiterIntervalIsNeverWritten)
{
    auto w = create();
    EXPECT_TRUE(w->FormClose());
    SettingsFile readBack(dir.filePath("Pegrix 2023.ini"));
    // With no interval stored, closing writes none, although the other keys, such as Strategie,
    // are written.
    EXPECT_FALSE(readBack.ValueExists("Allgemein", "LimiterInterval"));
    EXPECT_TRUE(readBack.ValueExists("Allgemein", "Strategie"));
}

TEST_F(Interfaces, FailedSaveIsShown)
{
    // The directory "fehlt" is never created, so writing the file fails.
    ini = std::make_unique<SettingsFile>(dir.filePath("fehlt/Pegrix 2023.ini"));
    auto w = create();
    QString gemeldet;
    // OnError receives the message; the same text must also appear in lblStatus.
    w->OnError = [&](const QString& t) { gemeldet = t; };
    EXPECT_FALSE(w->FormClose());
    EXPECT_TRUE(gemeldet.startsWith("Einstellungen der Interfaces nicht gespeichert"))
        << gemeldet.toStdString();
    EXPECT_EQ(w->lblStatus->text(), gemeldet);
}

TEST_F(Interfaces, CycleRunsWhileClosed)
{
    auto w = create();
    w->Limiter().strategie(0).SetPegelReduktion(5);
    for (int i = 0; i < 10; ++i)
        w->Timer();
    // Each of the ten ticks lowers the reduction by 0.001: 5 - 0.01 = 4.99, which grid row 7 shows
    // with two decimals.
    EXPECT_NEAR(lim(), 5 - 10 * 0.001, 1e-4);
    EXPECT_EQ(w->sgLimiter->item(7, 1)->text(), "4.99");
}

TEST_F(Interfaces, ViewerKeepsTheReceivedLim)
{
    auto w = create();
    // In viewer mode the window keeps the Lim it received instead of writing its own.
    w->SetViewer(true);
    mom.WriteFloat("Kanal 0", "Lim", 7.5);
    w->Timer();
    EXPECT_EQ(lim(), 7.5f);
}

// Draws the dose panel into a white 400x120 image through pnlDosisPaint, so the drawing can be
// checked without a visible window.
QImage panelImage(TfrmInterfaces& w)
{
    QImage image(400, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    w.pnlDosisPaint(p, QRectF(0, 0, 400, 120));
    return image;
}

// Any pixel that is not white means the panel drew something.
bool isAllWhite(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return false;
    return true;
}

TEST_F(Interfaces, GammaLeavesTheDosePanelEmpty)
{
    auto w = create();
    w->Timer();
    EXPECT_FALSE(isAllWhite(panelImage(*w)));
    // Index 3 is Gamma in the strategy list.
    w->cmbLimiterStrategie->setCurrentIndex(3);
    w->Timer();
    EXPECT_TRUE(isAllWhite(panelImage(*w)));
    // Under Gamma, channel A's row 4 also stays empty.
    EXPECT_TRUE(w->sgLimiter->item(4, 1)->text().isEmpty());
}

TEST_F(Interfaces, ReferenceDialogSetsRowZeroAndTheStrategiesLimitIt)
{
    auto w = create();
    // This hook stands in for running the dialog modally; it fills the fields as a user would.
    w->BezugspegelAusfuehren = [](TfrmBezugspegel& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Bezugspegel");
        EXPECT_EQ(dlg.size(), QSize(222, 135));
        EXPECT_EQ(dlg.edtA->text(), "99.0");
        dlg.edtA->clear();
        // The key filter drops the letter, so "6x0" becomes 60, as the "60.0" in row 0 confirms.
        QTest::keyClicks(dlg.edtA, "6x0");
        dlg.edtC->clear();
        QTest::keyClicks(dlg.edtC, "110.5");
        // OK applies both values; the grid shows them right after the click, before any tick.
        dlg.btnOkClick();
    };
    w->btnLimiterBezugspegelClick();
    EXPECT_EQ(w->sgLimiter->item(0, 1)->text(), "60.0");
    EXPECT_EQ(w->sgLimiter->item(0, 2)->text(), "110.5");
    w->Timer();
    EXPECT_EQ(w->Limiter().strategie(0).Dosis100(), 70.0f);
    EXPECT_EQ(w->Limiter().strategie(1).Dosis100(), 105.0f);
    // The dose helper reports the same dose as strategy 0.
    EXPECT_EQ(w->DosisHelper().GetDosis100(0), 70.0f);
}

// The German separator can be typed in German, the English one in English.
TEST_F(Interfaces, KeyFilterFollowsTheLocale)
{
    TfrmBezugspegel en({99, 99});
    en.edtA->clear();
    // In English the filter drops "a", "," and "-", and a second point, so "9a,5.5-" becomes
    // "95.5".
    QTest::keyClicks(en.edtA, "9a,5.5-");
    EXPECT_EQ(en.edtA->text(), "95.5");
    // German applies from here to the end of the test and is undone when de leaves scope.
    ScopedFormatSettings de(RegionalFormat::german());
    TfrmBezugspegel dlg({99, 99});
    // The initial value is shown with the German comma.
    EXPECT_EQ(dlg.edtA->text(), "99,0");
    dlg.edtA->clear();
    QTest::keyClicks(dlg.edtA, "9a,5.5-");
    // In German only the comma is accepted as the separator, and the letter, point and minus are
    // dropped, so "9a,5.5-" becomes "9,55".
    EXPECT_EQ(dlg.edtA->text(), "9,55");
}

// The reference level dialog is made in the language chosen at the time.
TEST_F(Interfaces, ReferenceDialogSpeaksTheChosenLanguage)
{
    Sprache().SetSprache('D');
    {
        TfrmBezugspegel de({99, 99});
        EXPECT_EQ(de.windowTitle(), "Bezugspegel");
        EXPECT_EQ(de.btnAbbrechen->text(), "Abbrechen");
    }
    Sprache().SetSprache('E');
    // The dialog is built while English is set; switching back to German afterwards does not
    // change its texts, as the checks below show.
    TfrmBezugspegel en({99, 99});
    Sprache().SetSprache('D');
    EXPECT_EQ(en.windowTitle(), "Reference level");
    EXPECT_EQ(en.btnAbbrechen->text(), "Cancel");
    EXPECT_EQ(en.btnOk->text(), "Ok");
}

// A bad C keeps the dialog open, names C and changes nothing, not even the good A.
TEST_F(Interfaces, BadReferenceTextStaysOpenAndChangesNothing)
{
    auto w = create();
    bool stillOpen = false;
    QString reportText;
    w->BezugspegelAusfuehren = [&](TfrmBezugspegel& dlg) {
        // A is valid, but C is emptied, which is invalid.
        dlg.edtA->setText("80");
        dlg.edtC->clear();
        dlg.btnOkClick();
        // After OK with a bad field the result is not Accepted, so the dialog counts as still
        // open.
        stillOpen = dlg.result() != QDialog::Accepted;
        reportText = dlg.lblFehler->text();
    };
    w->btnLimiterBezugspegelClick();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(reportText.contains(" C ")) << reportText.toStdString();
    // Neither reference changes, although A on its own was valid.
    EXPECT_EQ(w->Limiter().bezug(0), 99.0f);
    EXPECT_EQ(w->Limiter().bezug(1), 99.0f);
    EXPECT_EQ(w->sgLimiter->item(0, 1)->text(), "99.0");
}

TEST_F(Interfaces, CancelChangesNothing)
{
    auto w = create();
    w->BezugspegelAusfuehren = [](TfrmBezugspegel& dlg) {
        dlg.edtA->setText("80");
        // Cancel discards the typed 80.
        dlg.btnAbbrechen->click();
    };
    w->btnLimiterBezugspegelClick();
    EXPECT_EQ(w->Limiter().bezug(0), 99.0f);
}

} // namespace
