#pragma once
// Calibration against a sound calibrator and correction measurements between the microphone location
// and the relevant immission points, for the level engine.
//
// The engine asks this object for each channel's full-scale level (FS) and correction offset (k) every
// tick and calls DoTimer while it is in hsKalibrierung or hsKorrektur. A run samples the engine's `Fast`
// (and `Peak`) into a TPegelListe; when its count is through, the evaluation is queued to the event loop
// rather than run inside the engine's tick: its questions open nested event loops in which the engine
// keeps ticking (minutes are closed and saved meanwhile), and DoTimer does nothing until the
// evaluation has finished, so every run is evaluated exactly once and the engine's tick is never
// re-entered.
//
// Results go into the calibration file "Pegrix 2023.kal" (written atomically; a failed save is shown
// with its reason and the next save writes the whole document again), into the histories, and as text
// into the calibration document "KAL" through OnCalibrationDocument.
//
//     TKaliKori calibrationObject(engine, valueDocuments.FIniKaliKori, datenOrdner + "/Pegrix 2023.kal", &settings);
//     calibrationObject.SetDialog(&win);                      // before the first run
//     calibrationObject.OnCalibrationDocument = [&](const QString& t) { mainWindow.SetKaliKori(t); };
//
// The constructor installs the object as the engine's calibration, the destructor removes it; the
// engine must outlive it. User-interface thread only.

#include "calibration/KaliKoriDialog.h"
#include "calibration/PegelListe.h"
#include "core/EngineInterfaces.h"
#include "core/HardwareStatus.h"
#include "core/StringIniFile.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TCustomIniFile;
class KX6Engine;

class TKaliKori : public QObject, public IKalibrierung
{
public:
    static constexpr const char* CalibrationFileName = "Pegrix 2023.kal";
    static constexpr float StandardFullScale = 140.0f; // dB
    static constexpr float DefaultCalibratorLevel = 114.0f;  // dB
    static constexpr float StandardIntervall = 90.0f;  // days

    // Loads `calibrationFilePath` (a missing or unreadable file gives an empty document) and sets "Kalibriert" of
    // both channels to "N" in memory; FS of each channel from its "FullScale"; calibrator level and
    // validity from `calibrationSettings` ("Kalibrierung": "Pegel", "Intervall"; nullptr: defaults). Keys that
    // do not read as a finite number take their defaults. `calibrationDocument` is the "KAL" document; it is read
    // (for the channels' previous "Kalibriert") and replaced through OnCalibrationDocument.
    TKaliKori(KX6Engine& engine, TStringIniFile& calibrationDocument, const QString& calibrationFilePath,
              const TCustomIniFile* calibrationSettings, QObject* parent = nullptr);
    ~TKaliKori() override;

    // The dialog that shows and asks; nullptr: none (every question is answered No, messages are
    // dropped). Setting it fills its correction history memo.
    void SetDialog(IKaliKoriDialog* dialog);

    // A number of the calibration file that is there but does not read (with either decimal separator)
    // or is not finite: the text names the key; it goes to the calibration memo and here (the event log).
    // Messages found while constructing are kept in unreadKeyMessages() for whoever sets this later.
    std::function<void(const QString&)> OnUnreadKey;
    const QStringList& unreadKeyMessages() const { return m_unreadKeyMessages; }
    // The channel's stored full scale or correction offset did not read: it shows as not calibrated.
    bool storedValueUnread(int channelIndex) const { return m_unreadChannel[channelIndex & 1]; }

    enum class StoredNumber { Absent, Read, Unreadable };
    // A number of the calibration file, "." or "," as decimal separator; `out` is left alone unless Read.
    static StoredNumber readStoredNumber(const TCustomIniFile& ini, const QString& sektion, const QString& key,
                                         float& out);

    // Installs a new "KAL" text (the main window's SetKaliKori, which also refills its memos). Unset: the
    // text replaces the document given at construction.
    std::function<void(const QString&)> OnCalibrationDocument;

    // IKalibrierung
    float FullScale(int channelIndex) const override { return m_fs[channelIndex & 1]; }
    float Korrektur(int channelIndex) const override { return m_k[channelIndex & 1]; }
    void SetFullScale(int channelIndex, float currentValue) override { m_fs[channelIndex & 1] = currentValue; }
    void SetKorrektur(int channelIndex, float currentValue) override { m_k[channelIndex & 1] = currentValue; }
    void DoTimer() override;

    // --- operations of the dialog's buttons; each does nothing outside hsPause -------------------------
    // "Kalibrierung starten": 60 samples after 5 ticks that add nothing.
    bool KaliStart();
    // "Messung am …": `duration` samples (50, 150, 600 or 1200 ticks) after 5 ticks that add nothing;
    // refused while the corrections are applied (the buttons are disabled then).
    bool KoriStart(TKorrekturStatus punkt, int duration);
    void KaliLoad();     // "Kalibrierungshistorie laden"
    void KoriAnwenden(); // "Korrekturwerte anwenden"
    void KoriClear();    // "Korrekturwerte löschen"
    void KoriLoad();     // "Korrekturwerte laden"
    // Fills memKalibrierungsergebnisse (forCalibration) or memKorrekturwerte from the history section: every
    // non-blank line from 1 (aFull) or from Count - 2 to Count.
    void IniToHistorie(bool forCalibration, bool aFull);

    // The engine's state changed (the dialog forwards IKX6Display::StatusGeaendert). A run whose state was
    // left from outside (a measurement started by the schedule, say) is void: its controls come back.
    void StatusGeaendert(THardwareStatus status);

    // A run is sampling or waiting for its evaluation to finish.
    bool runInProgress() const;
    // Ends a sampling run at once ("Dialog schließen", Esc): nothing is evaluated or written, the memo
    // says so, the state returns to hsPause. False when no run samples (none, or its evaluation with its
    // questions is under way). A run also ends by itself, with a message, when the input is lost (a
    // shorter gap without samples only makes its count wait), so it never mixes levels from before and
    // after a loss.
    bool cancelRun();

    // The progress a run shows on its button: seconds sampled of the run's length ("3,4 s von 6",
    // "34 s von 60"), in the language chosen now; tenths for runs shorter than ten seconds.
    static QString progressText(int sampledTicks, int totalTicks);

    // --- state, for the window and tests ----------------------------------------------------------------
    const TStringIniFile& Kalidaten() const { return FKalidaten; }
    float Kaliwert() const { return FKaliwert; }
    float KaliIntervall() const { return FKaliIntervall; }
    // The calibrator's frequency (Hz): "Frequenz" in section "Kalibrierung", default 1000.
    float calibratorFrequency() const { return m_calibratorHz; }
    // Mean tone share (0..1) of the current run's samples, -1 when the source measures none.
    float toneShare(int channelIndex) const;
    int Start() const { return FStart; }
    int Zaehler() const { return FZaehler; }
    TKorrekturStatus KorStatus() const { return FKorStatus; }
    float correctionResult(int textRow, int columnIndex) const { return FKoriArray[textRow & 1][columnIndex & 1]; }
    // Text of a cell of sgKorrektur (columnIndex 1..3, textRow 0..3).
    QString cellText(int columnIndex, int textRow) const;
    const QStringList& correctionLines() const { return m_correctionLines; }
    // lblKorrektur: the last apply or remove with its time and offsets, in the language chosen now
    // (empty before the first). The window sets it again after a language switch.
    QString correctionLabelText() const;
    const TPegelListe& PegelListe() const { return FPegelListe; }
    // Evaluations run so far (calibration and correction).
    int evaluationCount() const { return m_evaluationCount; }
    // Reason of the last failed save of the .kal file, empty after a successful one.
    const QString& calibrationSaveError() const { return m_calibrationSaveError; }

private:
    enum class ActiveRun { Keiner, Kalibrierung, Korrektur };

    void evaluateRun();
    void restoreControls();
    void evaluateCalibration();
    bool evaluateChannel(int c, QStringList& newLines);
    void evaluateCorrection();
    void computeDifferences();
    bool speichern();
    // Copies FKalidaten into "KAL"; `kalibriert[c]` (when set) overrides the channel's "Kalibriert",
    // otherwise it keeps the value "KAL" had before.
    void setCalibrationDocument(const bool* kalibriert = nullptr, bool fromCalibrationData = false);
    void setCell(int columnIndex, int textRow, const QString& text);
    void appendCorrectionLine(const QString& textRow);
    bool frage(const QString& text);
    void reportText(const QString& text);
    void reportUnreadKey(int channel, const QString& sektion, const QString& key);
    // `whyText`: number of the text that says why (memo line, and the message when `asMessage`).
    bool cancelRun(int whyText, bool asMessage);
    // Appends the apply/remove line (text 1532/1533) to the correction history and shows it in lblKorrektur.
    void showCorrectionStep(int text, float ka, float kc);
    void clearToneSums();

    KX6Engine& m_engine;
    TStringIniFile& m_calibrationDocument;
    IKaliKoriDialog* m_dialog = nullptr;

    TPegelListe FPegelListe;
    TStringIniFile FKalidaten;
    float FKaliwert = DefaultCalibratorLevel;
    float FKaliIntervall = StandardIntervall;
    float FDiffMax = 11.0f;
    float FDiffMin = -22.0f;
    float FKoriArray[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    TKorrekturStatus FKorStatus = ksSerMIA;
    int FStart = 0;
    int FZaehler = 0;

    float m_fs[2] = {StandardFullScale, StandardFullScale};
    float m_k[2] = {0.0f, 0.0f};
    QString m_cells[4][4]; // [columnIndex][textRow]; column 0 holds the row titles and is not used
    QStringList m_correctionLines;
    int m_labelText = 0; // text number of lblKorrektur's step, 0: none yet
    QString m_labelStamp;
    float m_labelOffsets[2] = {0.0f, 0.0f};
    ActiveRun m_activeRun = ActiveRun::Keiner;
    bool m_evaluationPending = false;
    int m_evaluationCount = 0;
    QString m_calibrationSaveError;
    bool m_unreadChannel[2] = {false, false};
    bool m_correctionUnread = false; // the loaded KA or KC did not read: apply refused
    QStringList m_unreadKeyMessages;
    float m_calibratorHz = 1000.0f;
    double m_toneShareSum[2] = {0.0, 0.0}; // over the run's sampled ticks
    int m_toneTicks[2] = {0, 0};
    bool m_clipped[2] = {false, false};   // a sampled tick reached ToneCheck::ClipFraction
};
