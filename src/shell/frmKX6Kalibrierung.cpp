// The calibration tabs of the engine window: buttons forwarded to the calibration object, and what it
// reports shown on the controls.

#include "shell/frmKX6.h"

#include "calibration/KaliKori.h"
#include "localisation/Sprache.h"
#include "localisation/WindowTexts.h"
#include "shell/Dienste.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

namespace {
// A fixed caption in the language chosen now (the run hands it over in German).
QString inLanguage(const QString& text)
{
    // Each pair from EngineDialogTexts matches the caption in either language and returns the form
    // for the current language; for example, a German text while English is chosen yields its
    // English partner.
    for (const auto& [german, english] : EngineDialogTexts())
        if (text == german || text == english)
            return Sprache().IsEnglish() ? english : german;
    // A text found in neither column of the table is shown unchanged.
    return text;
}
} // namespace

// Each button only forwards to the calibration object, so the handlers can be connected before
// bindCalibration; while none is bound, a click does nothing.
void TfrmKX6::connectCalibrationButtons()
{
    connect(btnKaliStart, &QPushButton::clicked, this, [this] {
        if (m_kaliKori)
            m_kaliKori->KaliStart();
    });
    // The three correction buttons share one handler, and each lambda captures its own point, so
    // KoriStart learns which button was pressed along with the current correctionDuration().
    const std::pair<QPushButton*, TKorrekturStatus> punkte[] = {
        {btnKoriMIA, ksSerMIA}, {btnKoriMIC, ksSerMIC}, {btnKoriEI, ksSerEI}};
    for (const auto& [pushButton, punkt] : punkte)
        connect(pushButton, &QPushButton::clicked, this, [this, punkt] {
            if (m_kaliKori)
                m_kaliKori->KoriStart(punkt, correctionDuration());
        });
    connect(btnKaliAbfrage, &QPushButton::clicked, this, [this] {
        if (m_kaliKori)
            m_kaliKori->KaliLoad();
    });
    connect(btnKoriAbfrage, &QPushButton::clicked, this, [this] {
        if (m_kaliKori)
            m_kaliKori->KoriAnwenden();
    });
    connect(btnKoriClear, &QPushButton::clicked, this, [this] {
        if (m_kaliKori)
            m_kaliKori->KoriClear();
    });
    connect(btnKoriLaden, &QPushButton::clicked, this, [this] {
        if (m_kaliKori)
            m_kaliKori->KoriLoad();
    });
}

// A replaced calibration object gets SetDialog(nullptr) before the switch; binding the same object
// again keeps its dialog, and binding null leaves every calibration button inert.
void TfrmKX6::bindCalibration(TKaliKori* kaliKori, TDienste* serviceProvider)
{
    if (m_kaliKori && m_kaliKori != kaliKori)
        m_kaliKori->SetDialog(nullptr);
    m_kaliKori = kaliKori;
    m_serviceProvider = serviceProvider;
    if (m_kaliKori)
        m_kaliKori->SetDialog(this);
}

void TfrmKX6::done(int r)
{
    // "Dialog schließen" or Esc in the middle of a run cancels it (nothing is written) and closes; only
    // an evaluation asking its question waits for the answer.
    if (m_kaliKori && m_kaliKori->runInProgress() && !m_kaliKori->cancelRun())
        return;
    // Reached when nothing is bound, no run is in progress, or cancelRun() succeeded.
    QDialog::done(r);
}

void TfrmKX6::showEvent(QShowEvent* event)
{
    // The engine's flag and the grid's quietness follow visibility; hideEvent undoes both.
    m_engine->setCalibrationDialogOpen(true);
    setGridQuiet(false);
    QDialog::showEvent(event);
}

void TfrmKX6::askForCheckCalibration()
{
    // The hint shows text 1506 and stays visible until the dialog is hidden.
    lblKontrollkalibrierung->setText(GetText(1506));
    lblKontrollkalibrierung->show();
}

void TfrmKX6::hideEvent(QHideEvent* event)
{
    // The request belongs to the one opening after "Stop".
    lblKontrollkalibrierung->hide();
    m_engine->setCalibrationDialogOpen(false);
    setGridQuiet(true);
    QDialog::hideEvent(event);
}

void TfrmKX6::appendCalibrationLine(const QString& textRow)
{
    memKalibrierungsergebnisse->appendPlainText(textRow);
}

void TfrmKX6::setCalibrationMemo(const QStringList& textLines)
{
    // Replaces the whole memo at once, with one line per list entry.
    memKalibrierungsergebnisse->setPlainText(textLines.join(QLatin1Char('\n')));
}

void TfrmKX6::setCorrectionMemo(const QStringList& textLines)
{
    memKorrekturwerte->setPlainText(textLines.join(QLatin1Char('\n')));
    // Puts the cursor after the last line, so the newest correction value is where the view ends
    // up.
    memKorrekturwerte->moveCursor(QTextCursor::End);
}

void TfrmKX6::setCorrectionLabel(const QString& text)
{
    lblKorrektur->setText(text);
}

void TfrmKX6::setCorrectionCell(int columnIndex, int textRow, const QString& text)
{
    // A cell without an item is skipped silently, so an out-of-range row or column does nothing.
    if (QTableWidgetItem* item = sgKorrektur->item(textRow, columnIndex))
        item->setText(text);
}

// Only the tab control is disabled, not the dialog itself.
void TfrmKX6::enableTabs(bool an)
{
    // "Dialog schließen" stays usable during a run: it cancels the run.
    tcKX6->setEnabled(an);
}

void TfrmKX6::enableCalibrationButtons(bool an)
{
    // Calibration start and load are enabled together; each correction button has its own method.
    btnKaliStart->setEnabled(an);
    btnKaliAbfrage->setEnabled(an);
}

void TfrmKX6::enableCorrectionApply(bool an)
{
    btnKoriAbfrage->setEnabled(an);
}

void TfrmKX6::enableCorrectionClear(bool an)
{
    btnKoriClear->setEnabled(an);
}

void TfrmKX6::enableCorrectionLoad(bool an)
{
    btnKoriLaden->setEnabled(an);
}

void TfrmKX6::setCalibrationStartCaption(const QString& text)
{
    // A German caption handed over by the run is shown in the chosen language.
    btnKaliStart->setText(inLanguage(text));
}

QPushButton* TfrmKX6::correctionButton(TKorrekturStatus punkt) const
{
    switch (punkt) {
    case ksSerMIA:
        return btnKoriMIA;
    case ksSerMIC:
        return btnKoriMIC;
    case ksSerEI:
        break;
    }
    // ksSerEI and any value outside the three cases end here, so a button is always returned.
    return btnKoriEI;
}

void TfrmKX6::setCorrectionButtonCaption(TKorrekturStatus punkt, const QString& text)
{
    QPushButton* pushButton = correctionButton(punkt);
    // A non-empty text is used exactly as given, without translation; an empty one restores the
    // default caption for that point in the current language.
    if (!text.isEmpty()) {
        pushButton->setText(text);
        return;
    }
    switch (punkt) {
    case ksSerMIA:
        pushButton->setText(inLanguage(QStringLiteral("Messung am maßgeblichen Immissionsort MIA")));
        break;
    case ksSerMIC:
        pushButton->setText(inLanguage(QStringLiteral("Messung am MIC")));
        break;
    case ksSerEI:
        pushButton->setText(inLanguage(QStringLiteral("Messung am Mikrofonort EI")));
        break;
    }
}

bool TfrmKX6::FrageJaNein(const QString& text)
{
    // Uses the bound service provider if there is one, otherwise TDienste::Standard(), with this
    // dialog passed as the parent; Meldung chooses its provider the same way.
    return (m_serviceProvider ? *m_serviceProvider : TDienste::Standard()).FrageJaNein(this, text);
}

void TfrmKX6::Meldung(const QString& text)
{
    (m_serviceProvider ? *m_serviceProvider : TDienste::Standard()).Meldung(this, text);
}
