#include "calibration/KaliKori.h"

#include "core/KX6Engine.h"
#include "core/MemoIni.h"
#include "core/ToneCheck.h"
#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

const QString kKalibrierungshistorie = QStringLiteral("Kalibrierungshistorie");
const QString kKorrekturhistorie = QStringLiteral("Korrekturhistorie");
const QString kKorrektur = QStringLiteral("Korrektur");
const QString kKalibriert = QStringLiteral("Kalibriert");

QString channelSection(int c)
{
    return QStringLiteral("Kanal ") + QString::number(c);
}

// The system's date-time text of now (short date, blank, hh:mm:ss).
QString timeText()
{
    const RegionalFormat& fs = FormatSettings();
    return FormatDateTime(fs.ShortDateFormat + QStringLiteral(" hh:nn:ss"), Now(), fs);
}

// A stored number that is not finite (a damaged or hand-edited file: "NAN", "INF") would pass every
// check that compares with it; it counts as missing.
float endlichOderStandard(const TCustomIniFile& ini, const QString& sektion, const QString& key,
                          float standard)
{
    const double v = ini.ReadFloat(sektion, key, standard);
    const float f = float(v);
    return std::isfinite(f) ? f : standard;
}

} // namespace

QString TKaliKori::progressText(int sampledTicks, int totalTicks)
{
    const int total = std::max(totalTicks, 0);
    const int done = std::clamp(sampledTicks, 0, total);
    // Runs shorter than ten seconds count in tenths, so the text moves every tick.
    const bool tenths = total < 100;
    const QString elapsed = tenths ? FormatFloat(QStringLiteral("0.0"), done / 10.0)
                                   : QString::number(done / 10);
    const QString whole = tenths ? FormatFloat(QStringLiteral("0.#"), total / 10.0) : QString::number(total / 10);
    return Format(GetText(1504), {elapsed, whole});
}

// The file travels between PCs and users (another LANG at auto-start, a copy from an English system):
// its numbers read with either decimal separator, whatever the system's format is now.
TKaliKori::StoredNumber TKaliKori::readStoredNumber(const TCustomIniFile& ini, const QString& sektion,
                                                    const QString& key, float& out)
{
    if (!ini.ValueExists(sektion, key))
        return StoredNumber::Absent;
    const QString text = ini.ReadString(sektion, key, QString()).trimmed();
    if (text.isEmpty())
        return StoredNumber::Absent;
    RegionalFormat punkt = FormatSettings();
    punkt.DecimalSeparator = QLatin1Char('.');
    RegionalFormat komma = punkt;
    komma.DecimalSeparator = QLatin1Char(',');
    double v = 0.0;
    if (!TryStrToFloat(text, v, punkt) && !TryStrToFloat(text, v, komma))
        return StoredNumber::Unreadable;
    const float f = float(v);
    if (!std::isfinite(f))
        return StoredNumber::Unreadable;
    out = f;
    return StoredNumber::Read;
}

void TKaliKori::reportUnreadKey(int channel, const QString& sektion, const QString& key)
{
    // Shown in the memo and written to the event log, both in the language chosen now.
    const QString text = Format(GetText(1531), {key, sektion, FKalidaten.ReadString(sektion, key, QString()),
                                                channel == 0 ? QStringLiteral("A") : QStringLiteral("C")});
    m_unreadChannel[channel & 1] = true;
    m_engine.SetKalibriert(channel, false);
    m_unreadKeyMessages.append(text);
    if (m_dialog)
        m_dialog->appendCalibrationLine(text);
    if (OnUnreadKey)
        OnUnreadKey(text);
}

namespace {

QString punktText(TKorrekturStatus punkt)
{
    switch (punkt) {
    case ksSerMIA:
        return QStringLiteral("   Messung am MIA   ");
    case ksSerMIC:
        return QStringLiteral("   Messung am MIC   ");
    case ksSerEI:
        break;
    }
    return QStringLiteral("   Messung am EI    ");
}

QString punktName(TKorrekturStatus punkt)
{
    switch (punkt) {
    case ksSerMIA:
        return QStringLiteral("MIA");
    case ksSerMIC:
        return QStringLiteral("MIC");
    case ksSerEI:
        break;
    }
    return QStringLiteral("EI");
}

} // namespace

TKaliKori::TKaliKori(KX6Engine& engine, TStringIniFile& calibrationDocument, const QString& calibrationFilePath,
                     const TCustomIniFile* calibrationSettings, QObject* parent)
    : QObject(parent), m_engine(engine), m_calibrationDocument(calibrationDocument), FKalidaten(calibrationFilePath)
{
    FKalidaten.SetFileName2(calibrationFilePath);
    for (int c = 0; c < 2; ++c) {
        FKalidaten.WriteBoolJN(channelSection(c), kKalibriert, false);
        // A full scale that does not read keeps its text in the file; the channel runs on the default
        // and shows as not calibrated until a calibration replaces it.
        if (readStoredNumber(FKalidaten, channelSection(c), QStringLiteral("FullScale"), m_fs[c]) ==
            StoredNumber::Unreadable)
            reportUnreadKey(c, channelSection(c), QStringLiteral("FullScale"));
    }
    if (calibrationSettings) {
        const QString sektion = QStringLiteral("Kalibrierung");
        FKaliwert = endlichOderStandard(*calibrationSettings, sektion, QStringLiteral("Pegel"), DefaultCalibratorLevel);
        FKaliIntervall =
            endlichOderStandard(*calibrationSettings, sektion, QStringLiteral("Intervall"), StandardIntervall);
        const float hz = endlichOderStandard(*calibrationSettings, sektion, QStringLiteral("Frequenz"),
                                             float(ToneCheck::DefaultFrequency));
        if (hz >= 20.0f && hz <= 20000.0f)
            m_calibratorHz = hz;
    }
    // The correction history starts with what is stored, so that the next apply keeps the earlier lines.
    IniToMemo(m_correctionLines, FKalidaten, kKorrekturhistorie);
    m_engine.setCalibration(this);
}

TKaliKori::~TKaliKori()
{
    if (&m_engine.Kalibrierung() == this)
        m_engine.setCalibration(nullptr);
}

void TKaliKori::SetDialog(IKaliKoriDialog* dialog)
{
    m_dialog = dialog;
    if (m_dialog) {
        m_dialog->setCorrectionMemo(m_correctionLines);
        if (m_labelText != 0)
            m_dialog->setCorrectionLabel(correctionLabelText());
        for (const QString& text : m_unreadKeyMessages)
            m_dialog->appendCalibrationLine(text);
    }
}

bool TKaliKori::frage(const QString& text)
{
    return m_dialog ? m_dialog->FrageJaNein(text) : false;
}

void TKaliKori::reportText(const QString& text)
{
    if (m_dialog)
        m_dialog->Meldung(text);
}

bool TKaliKori::runInProgress() const
{
    const THardwareStatus s = m_engine.Status();
    return m_evaluationPending || s == hsKalibrierung || s == hsKorrektur;
}

QString TKaliKori::cellText(int columnIndex, int textRow) const
{
    if (columnIndex < 1 || columnIndex > 3 || textRow < 0 || textRow > 3)
        return {};
    return m_cells[columnIndex][textRow];
}

void TKaliKori::setCell(int columnIndex, int textRow, const QString& text)
{
    m_cells[columnIndex][textRow] = text;
    if (m_dialog)
        m_dialog->setCorrectionCell(columnIndex, textRow, text);
}

void TKaliKori::appendCorrectionLine(const QString& textRow)
{
    m_correctionLines.append(textRow);
    if (m_dialog)
        m_dialog->setCorrectionMemo(m_correctionLines);
}

// ------------------------------------------------------------------------------------------------------
// Starting and sampling

bool TKaliKori::KaliStart()
{
    if (m_engine.Status() != hsPause || m_evaluationPending)
        return false;
    FStart = 60;
    FZaehler = 65;
    FPegelListe.Clear();
    clearToneSums();
    m_engine.setToneProbe(m_calibratorHz);
    m_activeRun = ActiveRun::Kalibrierung;
    if (m_dialog) {
        m_dialog->enableTabs(false);
        m_dialog->enableCalibrationButtons(false);
    }
    m_engine.SetStatus(hsKalibrierung);
    return true;
}

bool TKaliKori::KoriStart(TKorrekturStatus punkt, int duration)
{
    if (m_engine.Status() != hsPause || m_evaluationPending || m_engine.Korrigiert())
        return false;
    if (duration < 1)
        return false;
    FKorStatus = punkt;
    FStart = duration;
    FZaehler = duration + 5;
    FPegelListe.Clear();
    m_activeRun = ActiveRun::Korrektur;
    if (m_dialog)
        m_dialog->enableTabs(false);
    m_engine.SetStatus(hsKorrektur);
    return true;
}

void TKaliKori::DoTimer()
{
    // The evaluation is queued or asking its questions: the ticks of that time sample nothing.
    if (m_evaluationPending)
        return;
    if (m_activeRun == ActiveRun::Keiner)
        return;
    if (!m_engine.samplesPresent()) {
        // The input is gone: the run ends, saying so, and nothing is written.
        if (m_engine.EingangVerloren()) {
            cancelRun(m_activeRun == ActiveRun::Kalibrierung ? 1521 : 1522, true);
            return;
        }
        // A tick without samples has no level to sample: the count waits for the input. A gap that
        // lasts until the input counts as lost ends the run (above), so a run never mixes levels from
        // before and after a loss.
        return;
    }
    const THardwareStatus status = m_engine.Status();
    if (status == hsKalibrierung && m_activeRun == ActiveRun::Kalibrierung) {
        --FZaehler;
        if (m_dialog)
            m_dialog->setCalibrationStartCaption(progressText(FStart - FZaehler, FStart));
        if (FZaehler > 59) {
            FPegelListe.Clear();
            clearToneSums();
        } else {
            FPegelListe.Add(m_engine.Momentanwerte(0).Fast, m_engine.Momentanwerte(1).Fast, 0.0f, 0.0f);
            // What the tone check needs of the same ticks.
            const TScWerte& w = m_engine.lastSampleValues();
            for (int c = 0; c < 2; ++c) {
                if (w.ToneShare[c] >= 0.0f) {
                    m_toneShareSum[c] += w.ToneShare[c];
                    ++m_toneTicks[c];
                }
                if (w.Peak[c] >= ToneCheck::clipPeakLevel())
                    m_clipped[c] = true;
            }
        }
    } else if (status == hsKorrektur && m_activeRun == ActiveRun::Korrektur) {
        --FZaehler;
        if (m_dialog)
            m_dialog->setCorrectionButtonCaption(FKorStatus, progressText(FStart - FZaehler, FStart));
        if (FZaehler < FStart)
            FPegelListe.Add(m_engine.Momentanwerte(0).Fast, m_engine.Momentanwerte(1).Fast,
                            m_engine.Momentanwerte(0).Peak, m_engine.Momentanwerte(1).Peak);
        else
            FPegelListe.Clear();
    } else {
        return;
    }
    if (FZaehler < 1) {
        m_evaluationPending = true;
        QMetaObject::invokeMethod(
            this, [this] { evaluateRun(); }, Qt::QueuedConnection);
    }
}

bool TKaliKori::cancelRun(int whyText, bool asMessage)
{
    if (m_activeRun == ActiveRun::Keiner || m_evaluationPending)
        return false;
    const ActiveRun run = m_activeRun;
    m_activeRun = ActiveRun::Keiner;
    FPegelListe.Clear();
    m_engine.setToneProbe(0.0);
    restoreControls();
    const QString why = GetText(whyText);
    if (run == ActiveRun::Kalibrierung) {
        // The calibration memo only shows: the next evaluation stores the file's history plus its own lines.
        if (m_dialog)
            m_dialog->appendCalibrationLine(timeText() + QStringLiteral("   ") + why);
    } else {
        // The correction memo is the history that the next apply stores: its words stay German.
        appendCorrectionLine(timeText() + QStringLiteral("   ") +
                             Sprache().GetText(whyText, QLatin1Char('D')));
    }
    m_engine.SetStatus(hsPause);
    // The message box waits for the operator: never inside the engine's tick.
    if (asMessage)
        QMetaObject::invokeMethod(
            this, [this, why] { reportText(why); }, Qt::QueuedConnection);
    return true;
}

bool TKaliKori::cancelRun()
{
    return cancelRun(m_activeRun == ActiveRun::Kalibrierung ? 1519 : 1520, false);
}

void TKaliKori::StatusGeaendert(THardwareStatus status)
{
    if (m_activeRun == ActiveRun::Keiner || m_evaluationPending)
        return;
    if ((m_activeRun == ActiveRun::Kalibrierung && status == hsKalibrierung) ||
        (m_activeRun == ActiveRun::Korrektur && status == hsKorrektur))
        return;
    m_activeRun = ActiveRun::Keiner;
    FPegelListe.Clear();
    m_engine.setToneProbe(0.0);
    restoreControls();
}

void TKaliKori::restoreControls()
{
    if (!m_dialog)
        return;
    m_dialog->setCalibrationStartCaption(QStringLiteral("Kalibrierung starten"));
    for (TKorrekturStatus p : {ksSerMIA, ksSerMIC, ksSerEI})
        m_dialog->setCorrectionButtonCaption(p, QString());
    m_dialog->enableTabs(true);
}

void TKaliKori::clearToneSums()
{
    for (int c = 0; c < 2; ++c) {
        m_toneShareSum[c] = 0.0;
        m_toneTicks[c] = 0;
        m_clipped[c] = false;
    }
}

float TKaliKori::toneShare(int channelIndex) const
{
    const int c = channelIndex & 1;
    return m_toneTicks[c] > 0 ? float(m_toneShareSum[c] / m_toneTicks[c]) : -1.0f;
}

void TKaliKori::evaluateRun()
{
    m_engine.setToneProbe(0.0);
    const THardwareStatus status = m_engine.Status();
    ++m_evaluationCount;
    if (m_activeRun == ActiveRun::Kalibrierung && status == hsKalibrierung) {
        evaluateCalibration();
    } else if (m_activeRun == ActiveRun::Korrektur && status == hsKorrektur) {
        evaluateCorrection();
    } else {
        // The state was changed from outside while the evaluation was queued: the run is void, the
        // controls come back and the state is left as it is.
        --m_evaluationCount;
        restoreControls();
    }
    m_activeRun = ActiveRun::Keiner;
    m_evaluationPending = false;
}

// ------------------------------------------------------------------------------------------------------
// Calibration

void TKaliKori::evaluateCalibration()
{
    FPegelListe.SetAusschlussCount(10);
    QStringList newLines;
    bool angenommen[2] = {false, false};
    for (int c = 0; c < 2; ++c)
        angenommen[c] = evaluateChannel(c, newLines);
    newLines.append(QString());
    if (m_dialog)
        m_dialog->appendCalibrationLine(QString());

    // Each channel left a line, accepted or marked as rejected, so the history always grows; FS, the
    // channel sections and the calibrated state change only for an accepted channel. The run's lines
    // are added to the stored history; the memo may have started empty.
    QStringList historie = iniLines(FKalidaten, kKalibrierungshistorie);
    historie += newLines;
    FKalidaten.EraseSection(kKalibrierungshistorie);
    MemoToIni(historie, FKalidaten, kKalibrierungshistorie);
    setCalibrationDocument(angenommen);
    speichern();

    if (m_dialog) {
        m_dialog->enableTabs(true);
        m_dialog->enableCalibrationButtons(true);
        m_dialog->setCalibrationStartCaption(QStringLiteral("Kalibrierung starten"));
    }
    m_engine.SetStatus(hsPause);
}

bool TKaliKori::evaluateChannel(int c, QStringList& newLines)
{
    const QString label = c == 0 ? QStringLiteral("A") : QStringLiteral("C");
    const QString heading = Format(GetText(1510), {label});
    const QString stempel = timeText();
    // A rejected channel leaves a line in the history, marked so that no reader takes it for a
    // calibration: its FS, its section and its calibrated state stay as they were.
    const auto reject = [&](const QString& numbers) {
        const QString textRow = label + QStringLiteral(": ") + stempel + QStringLiteral("   ") + GetText(1505) + numbers;
        if (m_dialog)
            m_dialog->appendCalibrationLine(textRow);
        newLines.append(textRow);
        return false;
    };
    const TPegelListErgebnis r = FPegelListe.Auswerten(c, piPegel);
    if (!r.resultValid) {
        reportText(heading + GetText(1517));
        return reject(QString());
    }
    const float ae = FKaliwert - r.Mittel;
    const float neuFS = m_fs[c] + ae;
    if (!std::isfinite(ae) || !std::isfinite(neuFS)) {
        reportText(heading + GetText(1518));
        return reject(QString());
    }
    // What was measured, without a new full scale: none was taken over.
    const QString rejectedNumbers =
        Format(QStringLiteral("   M: %f  D: %f  K:  %f  Ä: %f"),
               {double(r.Mittel), double(r.Diff), double(FKaliwert), double(ae)});
    const QString dennoch = QStringLiteral("\r\n\r\n") + GetText(1511);

    // The same tone check as the analysis' calibrator recording: a signal that is no calibrator's tone,
    // or one that clipped, is asked about like a spread above 0.3 dB.
    const float share = toneShare(c);
    if (share >= 0.0f && share < float(ToneCheck::MinShare) &&
        !frage(heading +
               Format(GetText(1515), {QString::number(int(std::floor(100.0f * share))),
                                      QString::number(double(m_calibratorHz))}) +
               dennoch))
        return reject(rejectedNumbers);
    if (m_clipped[c] && !frage(heading + GetText(1516) + dennoch))
        return reject(rejectedNumbers);
    if (r.Diff > 0.3f &&
        !frage(heading + Format(GetText(1512), {double(r.Diff), FormatFloat(QStringLiteral("0.0"), 0.3)}) +
               dennoch))
        return reject(rejectedNumbers);
    if ((FKaliwert < 92.0f || FKaliwert > 116.0f) &&
        !frage(heading + Format(GetText(1513), {double(FKaliwert)}) + dennoch))
        return reject(rejectedNumbers);
    if (std::fabs(ae) > 3.0f && !frage(heading + Format(GetText(1514), {double(ae)}) + dennoch))
        return reject(rejectedNumbers);

    m_fs[c] = neuFS;
    const QString textRow =
        label + QStringLiteral(": ") + stempel +
        Format(QStringLiteral("   M: %f  D: %f  K:  %f  Ä: %f  FS: %f"),
               {double(r.Mittel), double(r.Diff), double(FKaliwert), double(ae), double(neuFS)});
    if (m_dialog)
        m_dialog->appendCalibrationLine(textRow);
    newLines.append(textRow);
    const QString sektion = channelSection(c);
    FKalidaten.WriteString(sektion, QStringLiteral("Zeile"), textRow);
    FKalidaten.WriteString(sektion, QStringLiteral("Datum"), stempel);
    FKalidaten.WriteFloat(sektion, QStringLiteral("FullScale"), neuFS);
    m_unreadChannel[c] = false;
    m_engine.SetKalibriert(c, true);
    m_engine.SetJemalsKalibriert(true);
    return true;
}

void TKaliKori::KaliLoad()
{
    if (m_engine.Status() != hsPause || m_evaluationPending)
        return;
    IniToHistorie(true, true);
    const TDateTime jetzt = Now();
    for (int c = 0; c < 2; ++c) {
        const TDateTime datum = FKalidaten.ReadDateTime(channelSection(c), QStringLiteral("Datum"), 0.0);
        // A full scale that did not read is no calibration's, however recent the date.
        if (datum + double(FKaliIntervall) > jetzt && !m_unreadChannel[c]) {
            FKalidaten.WriteBoolJN(channelSection(c), kKalibriert, true);
            // The stored full scale is that calibration's: minutes from now on say so.
            m_engine.SetKalibriert(c, true);
        }
    }
    setCalibrationDocument(nullptr, true);
}

void TKaliKori::IniToHistorie(bool forCalibration, bool aFull)
{
    const QString sektion = forCalibration ? kKalibrierungshistorie : kKorrekturhistorie;
    QStringList textLines;
    if (aFull) {
        IniToMemo(textLines, FKalidaten, sektion);
    } else {
        const int count = FKalidaten.ReadInteger(sektion, QStringLiteral("Count"), 0);
        for (int i = std::max(1, count - 2); i <= count && i > 0; ++i) {
            const QString textRow =
                FKalidaten.ReadString(sektion, QStringLiteral("Zeile_") + QString::number(i), {});
            if (!textRow.trimmed().isEmpty())
                textLines.append(textRow);
        }
    }
    if (forCalibration) {
        if (m_dialog)
            m_dialog->setCalibrationMemo(textLines);
    } else {
        m_correctionLines = textLines;
        if (m_dialog)
            m_dialog->setCorrectionMemo(m_correctionLines);
    }
}

// ------------------------------------------------------------------------------------------------------
// Corrections

void TKaliKori::evaluateCorrection()
{
    FPegelListe.SetAusschlussCount(FStart / 6);
    const TKorrekturStatus punkt = FKorStatus;
    QString textRow = timeText() + punktText(punkt);

    for (int c = 0; c < 2; ++c) {
        const QString buchstabe =
            punkt == ksSerMIA ? QStringLiteral("A")
                              : (punkt == ksSerMIC ? QStringLiteral("C")
                                                   : (c == 0 ? QStringLiteral("A") : QStringLiteral("C")));
        // Which cell of the row this point fills, if any: MIA the reference of channel 0, MIC that of
        // channel 1, EI the microphone value of both.
        int columnIndex = 0;
        if (punkt == ksSerEI)
            columnIndex = 2;
        else if ((punkt == ksSerMIA && c == 0) || (punkt == ksSerMIC && c == 1))
            columnIndex = 1;

        const TPegelListErgebnis r = FPegelListe.Auswerten(c, piPegel);
        if (columnIndex != 0) {
            if (!r.resultValid) {
                reportText(Format(GetText(1523), {punktName(punkt), buchstabe}));
            } else {
                const QString text =
                    Format(QStringLiteral("M: %f D: %f"), {double(r.Mittel), double(r.Diff)});
                setCell(columnIndex, c, text);
                textRow += QStringLiteral("   L(") + buchstabe + QStringLiteral(")eq  ") + text;
                FKoriArray[c][columnIndex == 1 ? 0 : 1] = r.Mittel;
            }
        }

        const TPegelListErgebnis p = FPegelListe.Auswerten(c, piPeak);
        if (columnIndex != 0 && p.resultValid) {
            const QString text = QStringLiteral("(") +
                                 Format(QStringLiteral("M: %f D: %f"), {double(p.Mittel), double(p.Diff)}) +
                                 QStringLiteral(")");
            setCell(columnIndex, c + 2, text);
            if (punkt != ksSerEI)
                textRow += QStringLiteral("   L(") + buchstabe + QStringLiteral(")peak  ") + text;
        }
    }
    appendCorrectionLine(textRow);
    computeDifferences();

    if (m_dialog) {
        m_dialog->enableTabs(true);
        for (TKorrekturStatus p : {ksSerMIA, ksSerMIC, ksSerEI})
            m_dialog->setCorrectionButtonCaption(p, QString());
    }
    m_engine.SetStatus(hsPause);
}

void TKaliKori::computeDifferences()
{
    // A new measurement gives the offsets afresh; what did not read is no longer in play.
    m_correctionUnread = false;
    for (int z = 0; z < 2; ++z) {
        const float ref = FKoriArray[z][0];
        const float mic = FKoriArray[z][1];
        if (ref == 0.0f || mic == 0.0f)
            continue;
        setCell(3, z, QString());
        m_k[z] = 0.0f;
        const QString name = z == 0 ? QStringLiteral("KA") : QStringLiteral("KC");
        const float d = ref - mic;
        if (!std::isfinite(d))
            reportText(Format(GetText(1524), {name}));
        else if (d > FDiffMax)
            reportText(Format(GetText(1525), {name, double(FDiffMax)}));
        else if (d < FDiffMin)
            reportText(Format(GetText(1526), {name, double(FDiffMin)}));
        else
            setCell(3, z, FormatFloat(QStringLiteral("0.00"), d));
    }
    // Set, not only enabled: a difference found out of range must not leave an earlier evaluation's
    // button usable.
    if (m_dialog)
        m_dialog->enableCorrectionApply(!m_cells[3][0].isEmpty() && !m_cells[3][1].isEmpty());
}

void TKaliKori::KoriAnwenden()
{
    if (m_engine.Status() != hsPause || m_evaluationPending)
        return;
    if (m_correctionUnread) {
        reportText(GetText(1527));
        return;
    }
    const float k0 = FKoriArray[0][0] - FKoriArray[0][1];
    const float k1 = FKoriArray[1][0] - FKoriArray[1][1];
    if (!std::isfinite(k0) || !std::isfinite(k1)) {
        reportText(GetText(1528));
        return;
    }
    m_k[0] = k0;
    m_k[1] = k1;
    if (m_dialog) {
        m_dialog->enableCorrectionApply(false);
        m_dialog->enableCorrectionLoad(false);
        m_dialog->enableCorrectionClear(true);
    }
    m_engine.SetKorrigiert(true);
    m_engine.SetStatus(m_engine.Status());

    showCorrectionStep(1532, k0, k1);

    for (int columnIndex = 1; columnIndex <= 3; ++columnIndex)
        for (int z = 0; z <= 3; ++z)
            FKalidaten.WriteString(kKorrektur, QString::number(columnIndex) + QString::number(z),
                                   m_cells[columnIndex][z]);
    FKalidaten.WriteFloat(kKorrektur, QStringLiteral("KA"), k0);
    FKalidaten.WriteFloat(kKorrektur, QStringLiteral("KC"), k1);
    FKalidaten.EraseSection(kKorrekturhistorie);
    MemoToIni(m_correctionLines, FKalidaten, kKorrekturhistorie);
    speichern();
    setCalibrationDocument();
}

void TKaliKori::showCorrectionStep(int text, float ka, float kc)
{
    // The history keeps the German words it has always been written with; the label speaks the
    // language chosen now and again after every switch (correctionLabelText).
    m_labelText = text;
    m_labelStamp = timeText();
    m_labelOffsets[0] = ka;
    m_labelOffsets[1] = kc;
    appendCorrectionLine(m_labelStamp +
                         Format(Sprache().GetText(text, QLatin1Char('D')), {double(ka), double(kc)}));
    if (m_dialog)
        m_dialog->setCorrectionLabel(correctionLabelText());
}

QString TKaliKori::correctionLabelText() const
{
    if (m_labelText == 0)
        return {};
    return m_labelStamp +
           Format(GetText(m_labelText), {double(m_labelOffsets[0]), double(m_labelOffsets[1])});
}

void TKaliKori::KoriClear()
{
    if (m_engine.Status() != hsPause || m_evaluationPending)
        return;
    m_k[0] = 0.0f;
    m_k[1] = 0.0f;
    if (m_dialog) {
        m_dialog->enableCorrectionApply(true);
        m_dialog->enableCorrectionLoad(true);
        m_dialog->enableCorrectionClear(false);
    }
    m_engine.SetKorrigiert(false);
    m_engine.SetStatus(m_engine.Status());
    showCorrectionStep(1533, m_k[0], m_k[1]);
}

void TKaliKori::KoriLoad()
{
    if (m_engine.Status() != hsPause || m_evaluationPending)
        return;
    IniToMemo(m_correctionLines, FKalidaten, kKorrekturhistorie);
    for (qsizetype i = m_correctionLines.size() - 1; i >= 0; --i)
        if (m_correctionLines.at(i).contains(QStringLiteral("Korrekturwerte")))
            m_correctionLines.removeAt(i);
    for (int columnIndex = 1; columnIndex <= 3; ++columnIndex)
        for (int z = 0; z <= 3; ++z)
            setCell(
                columnIndex, z,
                FKalidaten.ReadString(kKorrektur, QString::number(columnIndex) + QString::number(z), QString()));
    FKoriArray[0][1] = 0.0f;
    FKoriArray[1][1] = 0.0f;
    // An offset that does not read is not replaced by 0: apply stays refused until a correction
    // measurement gives new values, so the stored offsets are never overwritten with a guess.
    m_correctionUnread = false;
    const QString names[2] = {QStringLiteral("KA"), QStringLiteral("KC")};
    for (int c = 0; c < 2; ++c) {
        float v = 0.0f;
        if (readStoredNumber(FKalidaten, kKorrektur, names[c], v) == StoredNumber::Unreadable) {
            m_correctionUnread = true;
            reportUnreadKey(c, kKorrektur, names[c]);
        }
        FKoriArray[c][0] = v;
    }
    appendCorrectionLine(timeText() + QStringLiteral("   Korrekturwerte geladen"));
    if (m_correctionUnread) {
        reportText(GetText(1527));
        setCalibrationDocument();
    }
    if (m_dialog)
        m_dialog->enableCorrectionApply(!m_correctionUnread);
}

// ------------------------------------------------------------------------------------------------------
// File and document

bool TKaliKori::speichern()
{
    QString errorMessage;
    if (FKalidaten.UpdateFile(&errorMessage)) {
        m_calibrationSaveError.clear();
        return true;
    }
    m_calibrationSaveError = errorMessage.isEmpty() ? GetText(1530) : errorMessage;
    reportText(GetText(1529) + m_calibrationSaveError);
    return false;
}

void TKaliKori::setCalibrationDocument(const bool* kalibriert, bool fromCalibrationData)
{
    TStringIniFile neu;
    neu.SetAsString(FKalidaten.GetAsString());
    if (!fromCalibrationData) {
        // "Kalibriert" in "KAL" says what displays, day files and viewers show: an accepted channel
        // becomes "J", every other keeps what "KAL" said before.
        for (int c = 0; c < 2; ++c) {
            const QString sektion = channelSection(c);
            const bool jetzt = kalibriert && kalibriert[c];
            const bool vorher = m_calibrationDocument.ReadBoolJN(sektion, kKalibriert, false);
            neu.WriteBoolJN(sektion, kKalibriert, (jetzt || vorher) && !m_unreadChannel[c]);
        }
    } else {
        for (int c = 0; c < 2; ++c)
            if (m_unreadChannel[c])
                neu.WriteBoolJN(channelSection(c), kKalibriert, false);
    }
    const QString text = neu.GetAsString();
    if (OnCalibrationDocument)
        OnCalibrationDocument(text);
    else
        m_calibrationDocument.SetAsString(text);
}
