// Language, display setups and the calibration memos.

#include "shell/frmMain.h"

#include "session/MeasuringSession.h"

#include "displays/AnzeigeBereichHelper.h"
#include "displays/DisplaySetups.h"
#include "displays/GrafikHelper.h"
#include "displays/LogoHelper.h"
#include "displays/VuMeterHelper.h"
#include "displays/DosisHelper.h"
#include "displays/ValueListHelper.h"
#include "files/Protokoll.h"
#include "localisation/Sprache.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "shell/Captions.h"
#include "shell/Dienste.h"
#include "shell/Technicians.h"
#include "session/MessungSteuerung.h"
#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmAutostart.h"
#include "shell/frmKX6.h"
#include "shell/frmServer.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
}

// --- language and display setups -------------------------------------------------------------------------

void TfrmMain::cmbSpracheChange(int index)
{
    // Index 1 is the "English" entry of cmbSprache and picks 'E'; every other index, including -1,
    // picks 'D'. The setup chosen in cmbMessungEinstellungen is then applied again, and that
    // application ends in RefreshAnzeige.
    Sprache().SetSprache(index == 1 ? QChar('E') : QChar('D'));
    EinstellungAnwenden(cmbMessungEinstellungen->currentIndex());
}

void TfrmMain::applyLanguage(QChar sprache)
{
    // Captions come from the main-window caption set for `sprache`. The auto-start window follows
    // only once it exists.
    applyWidgetCaptions(this, Sprache().Captions(TSprache::CaptionSet::MainWindow, sprache));
    if (FfrmAutostart)
        FfrmAutostart->applyAutostartLanguage(sprache);
    // While the combo is set to match `sprache` ('E' gives 1, anything else 0), the blocker keeps
    // it from emitting an index change.
    const QSignalBlocker block(cmbSprache);
    cmbSprache->setCurrentIndex(sprache == 'E' ? 1 : 0);
    // The setup names are rebuilt in the new language. Because the rebuild selects an index again,
    // that setup is applied once more.
    ComboAufbauen();
    markProtocolDate();
    updateMeasureButtons(); // the technician hints follow the language
}

void TfrmMain::ComboAufbauen()
{
    // The index is kept before the rebuild, because clear() leaves the combo with no selection
    // (-1).
    const int vorher = cmbMessungEinstellungen->currentIndex();
    QString error;
    // An error only goes to the status line. The names returned are used either way.
    const QStringList nameList = DisplaySetups::ComboAufbauen(*FMyIni, Sprache().FSprache(), &error);
    if (!error.isEmpty())
        lblStatus->setText(error);
    {
        // The blocker keeps the intermediate index changes of clear() and addItems() from being
        // emitted. Only the final setCurrentIndex below can emit one.
        const QSignalBlocker block(cmbMessungEinstellungen);
        cmbMessungEinstellungen->clear();
        cmbMessungEinstellungen->addItems(nameList);
    }
    // Selecting the previous index again loads that setup again.
    cmbMessungEinstellungen->setCurrentIndex(DisplaySetups::IndexAfterRebuild(vorher, int(nameList.size())));
}

void TfrmMain::EinstellungAnwenden(int index)
{
    // An index of -1 (empty or cleared combo) or a missing settings file does nothing. FMyIni is
    // set from LoadIni on.
    if (index < 0 || !FMyIni)
        return;
    // Before FLoaded the setup is applied but its index is not written, so combo rebuilds during
    // start-up leave the stored choice alone. A failed write is only shown in the status line; the
    // setup is still applied.
    if (FLoaded) {
        FormSettings::writeSetup(*FMyIni, index);
        QString error;
        if (!FMyIni->UpdateFile(&error))
            lblStatus->setText(error);
    }
    // ApplySetup yields the settings section of the setup and its style name. It also configures
    // the upper and lower display areas against FIniInfo.
    const DisplaySetups::Applied applied = DisplaySetups::ApplySetup(
        *FMyIni, index, FDok.FIniInfo, FAnzeigeBereichHelperOben.get(), FAnzeigeBereichHelperUnten.get());
    // Each helper reads the setup's section. The graph and VU meter read it with "Vu"; the dose,
    // logo and dose helpers read it with "Dosis".
    FMinutenWerteHelper->LoadIniValues(*FMyIni, applied.section, QString());
    FHalbstundenWerteHelper->LoadIniValues(*FMyIni, applied.section, QString());
    FGrafikHelper->LoadIniValues(*FMyIni, applied.section, QStringLiteral("Vu"));
    m_session.dose().LoadIniValues(*FMyIni, applied.section, QStringLiteral("Dosis"));
    // The setup names the regulation preset its limits, headroom and alarm follow.
    m_session.applyPresetOfSetup(applied.section);
    FDosisHelper->LoadIniValues(*FMyIni, applied.section, QStringLiteral("Dosis"));
    FVuMeterHelper->LoadIniValues(*FMyIni, applied.section, QStringLiteral("Vu"));
    FLogoHelper->LoadIniValues(*FMyIni, applied.section, QStringLiteral("Dosis"));
    pnlLogo->update();
    // The interfaces window is created when the main window is first shown, so before that its
    // dose helper is skipped.
    if (FfrmInterfaces)
        FfrmInterfaces->DosisHelper().LoadIniValues(*FMyIni, applied.section, QStringLiteral("Dosis"));
    // With Apply the loaded sheet replaces the application's style sheet. With RestoreDefault an
    // empty sheet returns to the default look. Any other choice leaves the current sheet in place.
    const DisplaySetups::StyleChoice style = DisplaySetups::LoadStyleSheet(FRoot, applied.styleName);
    debug(QStringLiteral("TfrmMain.EinstellungAnwenden - Style ") +
          (style.action == DisplaySetups::StyleChoice::RestoreDefault
               ? QStringLiteral("(Standard)")
               : DisplaySetups::StylePath(FRoot, applied.styleName)));
    if (style.action == DisplaySetups::StyleChoice::Apply)
        qApp->setStyleSheet(style.sheet);
    else if (style.action == DisplaySetups::StyleChoice::RestoreDefault)
        qApp->setStyleSheet(QString());
    // The panels are repainted with the settings just loaded.
    RefreshAnzeige();
}

float TfrmMain::GetDosisValue(int aKanal) const
{
    return m_session.doseValueSource().GetDosisValue(aKanal);
}

void TfrmMain::SetKaliKori(const QString& aValue)
{
    m_session.SetKaliKori(aValue); // kaliKoriChanged refills the memos
}

void TfrmMain::fillCalibrationMemos()
{
    // Each memo gets the lines from its section of FIniKaliKori, then the session's lines, joined
    // with line breaks.
    QStringList lines;
    // The lines an imported log brought follow those of "KAL".
    IniToMemo(lines, FDok.FIniKaliKori, QStringLiteral("Kalibrierungshistorie"));
    memMessungKalibrierung->setPlainText((lines + m_session.calibrationMemoLines()).join('\n'));
    IniToMemo(lines, FDok.FIniKaliKori, QStringLiteral("Korrekturhistorie"));
    memMessungKorrektur->setPlainText((lines + m_session.correctionMemoLines()).join('\n'));
}

QString TfrmMain::PrintHinweis() const
{
    return m_session.PrintHinweis();
}

void TfrmMain::DoLog(const QString& AText)
{
    // The tab appends the line and reports it back (Geloggt), which applies the setup again.
    FViewerTab->DoLog(AText);
}
