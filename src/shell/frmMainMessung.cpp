// Operation of the "Messung" tab: refresh and timer, event log, Start/Stop/Pause, technicians, buttons
// and function keys.

#include "shell/frmMain.h"

#include "core/Soundkarte.h"
#include "session/MeasuringSession.h"
#include "shell/InputNotice.h"

#include "displays/AnzeigeBereichHelper.h"
#include "displays/DisplaySetups.h"
#include "displays/DosisHelper.h"
#include "displays/LogoHelper.h"
#include "displays/ValueListHelper.h"
#include "displays/VuMeterHelper.h"
#include "files/Protokoll.h"
#include "localisation/Sprache.h"
#include "interfaces/frmInterfaces.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/Captions.h"
#include "shell/Dienste.h"
#include "shell/Technicians.h"
#include "session/MessungSteuerung.h"
#include "shell/PaintPanel.h"
#include "shell/ViewerTab.h"
#include "shell/frmAutostart.h"
#include "shell/frmKX6.h"
#include "shell/frmServer.h"
#include "shell/frmSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

// --- refresh and timer ---------------------------------------------------------------------------------

void TfrmMain::showInputState()
{
    const InputNotice h = inputNoticeFor(FDok.FIniMom, m_session.inputReason());
    for (QLabel* l : {lblEingangVerloren, lblEingangStatus}) {
        if (l->text() != h.text)
            l->setText(h.text);
        if (l->isHidden() == h.verloren)
            l->setVisible(h.verloren);
    }
}

void TfrmMain::RefreshAnzeige()
{
    // A viewer's or a file's "DOS" arrives without an engine cycle: the session recomputes its dose.
    m_session.updateDose();
    FDosisHelper->Calc(m_session.dose());
    showInputState();
    showAlarm();
    QWidget* aktiv = TabControl1->currentWidget();
    if (aktiv == tabUebersicht) {
        // Only what shows something new is repainted; a panel covered and shown again repaints anyway.
        const QRegion oben = FAnzeigeBereichHelperOben->repaintRegion();
        if (!oben.isEmpty())
            pnlAnzeigeOben->update(oben);
        const QRegion unten = FAnzeigeBereichHelperUnten->repaintRegion();
        if (!unten.isEmpty())
            pnlAnzeigeUnten->update(unten);
        const QRegion vu = FVuMeterHelper->repaintRegion();
        if (!vu.isEmpty())
            pnlVuMeter->update(vu);
        FDosisHelper->SetJemalsGestartet(FWerte.Werte.JemalsGestartet != 0);
        if (FDosisHelper->needsRepaint())
            pnlDosis->update();
        pnlGrafik->update();
    } else if (aktiv == tabMinutenwerte)
        pnlMinutenwerte->update();
    else if (aktiv == tabHalbstundenwerte)
        pnlHalbstundenwerte->update();
    else if (aktiv == tabGrafik)
        pnlGrafik->update();
    if (FfrmInterfaces)
        FfrmInterfaces->RefreshAnzeige();
}

void TfrmMain::Timer1Timer()
{
    ++FCounter;
    // The session runs the interfaces cycle (after each engine cycle, or on its own timer); where no
    // engine cycle refreshes the windows, the interfaces window is refreshed here.
    if (FfrmInterfaces && !m_session.cycle())
        FfrmInterfaces->RefreshAnzeige();
    // What ALSA and JACK had to say goes to the debug log, not to the terminal.
    for (const QString& textRow : TSoundkarte::takeDiagnostics())
        debug(textRow);
    // The clock repaints when its text changes, and only the clock.
    const QRegion uhr = FLogoHelper->clockRegion();
    if (!uhr.isEmpty())
        pnlLogo->update(uhr);
    if (FCounter % 3 == 0) {
        // The auto-start schedule is checked by the session (autostartChecked).
        if (FStart.processRole == Role::Viewer) {
            m_viewerConnection.ClientResyncTageswerte();
            m_viewerConnection.resyncAtSecond3();
        }
    }
}

// --- event log ------------------------------------------------------------------------------------------

void TfrmMain::SchreibeEreignis(const QString& AText)
{
    m_session.SchreibeEreignis(AText);
}

void TfrmMain::reportSaveStatus(bool ok, const QString& text)
{
    // The session logs the failure and the first save that works again; the status shows the latest error
    // until a save works.
    if (!ok)
        lblStatus->setText(text);
    else
        lblStatus->clear();
}

// --- Start, Stop, Pause and the technician box ---------------------------------------------------------

void TfrmMain::btnMessungStartClick(int tag)
{
    switchMeasurement(tag, false);
}

void TfrmMain::switchMeasurement(int tag, bool automatisch)
{
    // Switched by the schedule: the session switches and logs at once; the window follows its signal.
    if (automatisch) {
        m_session.switchMeasurement(tag, true);
        return;
    }
    MeasuringStep oneStep;
    if (!stepForButton(tag, oneStep))
        return;
    showMeasuringStep(oneStep);
    m_session.applyMeasuringStep(oneStep);
    if (oneStep.openCalibrationDialog && FfrmKX6) {
        // A check calibration after the measurement. Pressed by hand, the event carries the time the
        // dialog closed. Never two of it at once.
        FfrmKX6->tcKX6->setCurrentIndex(1);
        FfrmKX6->askForCheckCalibration();
        if (!FfrmKX6->isVisible())
            m_services->showModal(FfrmKX6);
    }
    SchreibeEreignis(oneStep.logEvent);
}

void TfrmMain::followMeasuringStep(const MeasuringStep& oneStep, bool automatisch)
{
    if (!automatisch)
        return;
    showMeasuringStep(oneStep);
    if (oneStep.openCalibrationDialog && FfrmKX6) {
        // Switched by the schedule, nobody may be there: the stop is logged at its minute (by the
        // session) and the dialog waits without blocking the next switching time.
        FfrmKX6->tcKX6->setCurrentIndex(1);
        FfrmKX6->askForCheckCalibration();
        if (!FfrmKX6->isVisible())
            m_services->showModeless(FfrmKX6);
    }
}

void TfrmMain::showMeasuringStep(const MeasuringStep& oneStep)
{
    if (oneStep.takeOverTechnician) {
        const int i = cmbMesstechniker->currentIndex();
        if (i >= 0)
            edtProtMesstechniker->setText(cmbMesstechniker->itemText(i));
    }
    m_measuring = oneStep.isMeasuring;
    updateMeasureButtons();
    if (FfrmKX6)
        FfrmKX6->SetStatus(oneStep.isMeasuring ? hsMessung : hsPause);
}

void TfrmMain::resumeMeasurementIfDue()
{
    if (!m_session.resumeMeasurementIfDue())
        return;
    edtProtMesstechniker->setText(m_session.protocolText(ProtocolField::Messtechniker));
    m_measuring = true;
    updateMeasureButtons();
    if (FfrmKX6)
        FfrmKX6->SetStatus(hsMessung);
}

void TfrmMain::btnAutostartClick()
{
    if (!btnAutostart->isEnabled() || !FfrmAutostart)
        return;
    m_services->showModal(FfrmAutostart);
}

void TfrmMain::setAutostartButtonLook(bool ein)
{
    btnAutostart->setProperty("styleLookup", ein ? "actiontoolbutton" : "playtoolbutton");
    btnAutostart->setStyleSheet(
        ein ? QStringLiteral("QPushButton#btnAutostart { background-color: #2e7d32; color: white; "
                             "font-weight: bold; border: 2px solid #1b5e20; border-radius: 3px; }")
            : QString());
}

void TfrmMain::technicianChanged()
{
    updateMeasureButtons();
}

void TfrmMain::addTechnician()
{
    const QString name = cmbMesstechniker->currentText().trimmed();
    if (Technicians::addEntry(m_technicians, name)) {
        Technicians::saveToIni(*FMyIni, m_technicians);
        QString error;
        if (!FMyIni->UpdateFile(&error))
            lblStatus->setText(error);
        cmbMesstechniker->addItem(name);
    }
    const int i = cmbMesstechniker->findText(name, Qt::MatchFixedString);
    if (i >= 0)
        cmbMesstechniker->setCurrentIndex(i);
    technicianChanged();
}

void TfrmMain::updateMeasureButtons()
{
    const int i = cmbMesstechniker->currentIndex();
    const bool selectedEntry = i >= 0 && !cmbMesstechniker->itemText(i).isEmpty() &&
                          cmbMesstechniker->itemText(i) == cmbMesstechniker->currentText();
    const ButtonStates z = buttonStatesFor(m_measuring, selectedEntry && FStart.processRole == Role::Messung);
    btnMessungStart->setEnabled(z.Start);
    btnMessungStop->setEnabled(z.Stop);
    btnMessungPause->setEnabled(z.Pause);
    btnAutostart->setEnabled(FStart.processRole == Role::Messung && FfrmAutostart);
    // A first start has no technician yet; the box and the disabled "Start" say what is missing.
    cmbMesstechniker->lineEdit()->setPlaceholderText(GetText(2201));
    const bool wartetAufTechniker = FStart.processRole == Role::Messung && !m_measuring && !selectedEntry;
    btnMessungStart->setToolTip(wartetAufTechniker ? GetText(2202) : QString());
}

// --- other buttons and keys ----------------------------------------------------------------------------

void TfrmMain::btnKaliKoriClick()
{
    if (!btnKaliKori->isEnabled())
        return;
    if (FfrmKX6) {
        FfrmKX6->memKalibrierungsergebnisse->setPlainText(memMessungKalibrierung->toPlainText());
        m_services->showModal(FfrmKX6);
    }
    fillCalibrationMemos();
}

void TfrmMain::btnMessungEinstellungenClick()
{
    if (!btnMessungEinstellungen->isEnabled() || !FMyIni)
        return;
    const TfrmSettings::Ergebnis e = TfrmSettings::Execute(
        {*FMyIni, FDok.FIniInfo, cmbMessungEinstellungen->currentIndex(), FRoot, *m_services, this});
    // The rebuilt list re-selects its index; Qt reports no change when it is the same, and the setup
    // shown may have been edited all the same: it is loaded again either way, once.
    bool geladen = false;
    const QMetaObject::Connection c =
        connect(cmbMessungEinstellungen, &QComboBox::currentIndexChanged, this, [&geladen] { geladen = true; });
    ComboAufbauen();
    disconnect(c);
    if (!geladen)
        EinstellungAnwenden(cmbMessungEinstellungen->currentIndex());
    // The dialog may have switched the alarm on or off or changed its times.
    m_session.reloadAlarmSettings();
    if (!e.errorMessage.isEmpty()) {
        // The dialog's last save failed: tried again here, and shown while it still fails.
        QString error;
        if (FMyIni->UpdateFile(&error))
            lblStatus->clear();
        else
            lblStatus->setText(error.isEmpty() ? e.errorMessage : error);
    }
}

void TfrmMain::btnServerClick()
{
    if (FfrmServer && !btnServer->isHidden())
        m_services->showModal(FfrmServer);
}

void TfrmMain::btnInterfacesClick()
{
    if (!btnInterfaces->isEnabled() || !FfrmInterfaces)
        return;
    FfrmInterfaces->Init(*FMyIni, &m_session.doseValueSource());
    m_services->showModal(FfrmInterfaces);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && !key->isAutoRepeat()) {
            switch (key->key()) {
            case Qt::Key_F2:
                btnKaliKoriClick();
                return true;
            case Qt::Key_F4:
                btnMessungEinstellungenClick();
                return true;
            case Qt::Key_F8:
                btnServerClick();
                return true;
            case Qt::Key_F9:
                btnInterfacesClick();
                return true;
            default:
                break;
            }
        }
    }
    if (dragValueTable(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMain::dragValueTable(QObject* watched, QEvent* event)
{
    ValueListHelper* helper = nullptr;
    QScrollBar* sb = nullptr;
    if (watched == pnlMinutenwerte) {
        helper = FMinutenWerteHelper.get();
        sb = sbMinutenwerte;
    } else if (watched == pnlHalbstundenwerte) {
        helper = FHalbstundenWerteHelper.get();
        sb = sbHalbstundenwerte;
    }
    if (!helper)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* maus = static_cast<QMouseEvent*>(event);
        if (maus->button() == Qt::LeftButton) {
            m_dragY = maus->position().y();
            m_dragValue = sb->value();
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* maus = static_cast<QMouseEvent*>(event);
        if (maus->buttons() & Qt::LeftButton) {
            const double y = maus->position().y();
            // The fraction is kept across moves, so a slow drag still scrolls.
            m_dragValue = std::clamp(m_dragValue + helper->dragScrollDelta(m_dragY, y), double(sb->minimum()),
                                     double(sb->maximum()));
            m_dragY = y;
            sb->setValue(int(std::lround(m_dragValue)));
            return true;
        }
    }
    return false;
}
