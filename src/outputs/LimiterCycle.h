#pragma once
// The limiter part of the interfaces window's 100 ms cycle, without a window: reads whether a
// measurement runs, feeds both strategies (channel A and C) from the dose and momentary-values
// documents, writes the display channel's reduction back as "Lim" into "MOM", and hands the display
// channel's dose where the limiter-mode dose panel reads it (dosePanelValue). It runs whether the window
// is shown or not, and it paints nothing.
//
// Only finite numbers reach the strategies: a key that does not read as a finite number counts as its
// default, so ring, smoothed dose term, reduction and "Lim" never hold NaN.
//
// User-interface thread only.

#include "outputs/Strategie.h"

#include <QString>
#include <array>
#include <memory>

class TCustomIniFile;
class TStringIniFile;

// The limiter keys of the interfaces window's "Allgemein" settings section.
struct LimiterSettings
{
    std::array<float, 2> Bezug{99.0f, 99.0f}; // "Bezug 1", "Bezug 2": reference levels A and C, dB
    int Kanal = 0;                            // display channel: 0 A, 1 C, 2 the larger of both
    int Strategie = 0;                        // strategy index for both channels
    int Kanalzahl = 2;                        // limiter channel count (device link)
    int PegelGemeinsam = 0;                   // level mode 0/1/2
    int RmsGemeinsam = 0;                     // RMS mode 0/1/2
    int Pegel = 1000;                         // common level slider
    int Rms = 0;                              // common RMS slider
    int LimiterInterval = 300;                // ms, send timer interval; read, never written

    static LimiterSettings load(const TCustomIniFile& ini);
    // Every key above but "LimiterInterval".
    void save(TCustomIniFile& ini) const;
};

class LimiterCycle
{
public:
    // Rows of the value grid `sgLimiter`.
    enum Row : int {
        RowBezugspegel = 0,
        RowDosis,
        RowLeq5min,
        RowLeq10sec,
        RowReduktionDosis,
        RowReduktionPegel,
        RowDiffUnbegrenzt,
        RowSetLevel,
        RowCount
    };

    LimiterCycle(TStringIniFile& mom, const TStringIniFile& dos);

    // Steps 3, 4, 6 and 9 of the cycle, in that order.
    void tick();

    // --- the steps on their own (tick calls them) -----------------------------------------------------
    // 3: "Messung" of "MOM", and "EingangVerloren" (the engine's lost input; also received by a viewer).
    void readMeasurementFlags();
    // 4: both strategies fed and computed, their rows of the grid filled.
    void aktualisiereStrategien();
    // 6: the display channel's reduction as "Lim" into both channel sections of "MOM".
    void writeLim();
    // 9: the display channel's dose kept for the dose panel (dosePanelValue).
    void updateDosePanel();

    // --- wiring ---------------------------------------------------------------------------------------
    // A viewer computes its own outputs but leaves the "Lim" it received alone.
    void setWriteLim(bool value) { m_writeLim = value; }
    bool writeLimEnabled() const { return m_writeLim; }
    // While the input is lost ("EingangVerloren" of "MOM") the strategies are not fed: the last reduction
    // holds instead of opening up on levels nobody measured.
    bool isInputLost() const { return m_inputLost; }

    // --- settings and choices -------------------------------------------------------------------------
    void apply(const LimiterSettings& settings);
    // The current choices in the settings' form (other keys as last applied).
    LimiterSettings settings() const;
    float bezug(int channelIndex) const { return m_bezug[channelIndex & 1]; }
    void setReferenceLevel(int channelIndex, float value) { m_bezug[channelIndex & 1] = value; }
    int anzeigeKanal() const { return m_anzeigeKanal; }
    void setAnzeigeKanal(int value) { m_anzeigeKanal = value; }
    int strategieIndex() const { return m_strategieIndex; }
    // Gives the index to both strategies.
    void setStrategieIndex(int index);

    // --- results --------------------------------------------------------------------------------------
    bool messung() const { return m_messung; }
    const TStrategie& strategie(int channelIndex) const { return *m_strategie[channelIndex & 1]; }
    TStrategie& strategie(int channelIndex) { return *m_strategie[channelIndex & 1]; }
    // The reference a strategy works with: limited to 70..105 dB (99 when it is not finite).
    static float clampedDose100(float bezug);
    // Text of grid row `row` (0..7), column `channelIndex` (0 A, 1 C).
    QString zelle(int row, int channelIndex) const;
    // The reduction of the display channel (the value "Lim" carries).
    float reduktion() const;
    // DiffUnbegrenzt of the display channel (A, C or the larger of both).
    float diffUnbegrenzt() const;
    // The channel whose dose the panel shows: the display channel, or for "Max(A, C)" the one with the
    // larger dose (A on a tie).
    int doseChannelIndex() const;
    // "Gamma" leaves the dose panel empty.
    bool dosePanelEmpty() const;
    // What the limiter-mode dose panel shows since the last step 9: the display channel's dose, the
    // limited reference it was computed with and that channel (0 A, 1 C).
    struct DosePanelValue
    {
        float dose = 0.0f;
        float dose100 = 99.0f;
        int channel = 0;
    };
    const DosePanelValue& dosePanelValue() const { return m_dosePanel; }

private:
    // The channel whose figure counts, given A's and C's: the display channel, or for "Max(A, C)" the
    // one with the larger figure (A on a tie). Shared by reduktion, diffUnbegrenzt and doseChannelIndex.
    int channelFor(float a, float c) const;

    TStringIniFile& m_mom;
    const TStringIniFile& m_dos;
    std::array<std::unique_ptr<TStrategie>, 2> m_strategie;
    std::array<float, 2> m_bezug{99.0f, 99.0f};
    int m_anzeigeKanal = 0;
    int m_strategieIndex = 0;
    bool m_messung = false;
    LimiterSettings m_settings;
    std::array<std::array<QString, RowCount>, 2> m_cells;
    DosePanelValue m_dosePanel;
    bool m_writeLim = true;
    bool m_inputLost = false;
};
