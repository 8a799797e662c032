/*
 * Reads and writes the limiter's "Allgemein" keys and runs the limiter steps of the cycle. tick
 * reads the measurement flags from the momentary-values document and feeds both strategies from
 * the dose and momentary documents, filling the grid text. It then writes the display channel's
 * reduction as "Lim" and records the dose panel value. Each step depends on what the one before it
 * set (m_inputLost, the strategies' results). channelFor picks A or C in the same way for
 * reduction, unlimited difference and dose.
 */
#include "outputs/LimiterCycle.h"

#include "core/StringIniFile.h"
#include "platform/Formatting.h"

#include <cmath>

namespace {

const QString kAllgemein = QStringLiteral("Allgemein");
const QString kLim = QStringLiteral("Lim");

QString channelSection(int channelIndex)
{
    // Any index other than 0 names "Kanal 1".
    return channelIndex == 0 ? QStringLiteral("Kanal 0") : QStringLiteral("Kanal 1");
}

// A key that does not read as a finite number counts as its default.
float endlich(double value, float def)
{
    // A NaN or infinite value becomes `def`: a "Bezug 1" that reads as NaN gives 99.
    return std::isfinite(value) ? static_cast<float>(value) : def;
}

float readFinite(const TStringIniFile& doc, const QString& sec, const QString& key, float def)
{
    return endlich(doc.ReadFloat(sec, key, def), def);
}

QString twoDecimals(float value)
{
    return FormatFloat(QStringLiteral("0.00"), value);
}

} // namespace

// --- settings ---------------------------------------------------------------------------------------------

LimiterSettings LimiterSettings::load(const TCustomIniFile& ini)
{
    LimiterSettings s;
    // The default 99 covers both a missing key and a key that does not read as a finite number.
    s.Bezug[0] = endlich(ini.ReadFloat(kAllgemein, QStringLiteral("Bezug 1"), 99.0), 99.0f);
    s.Bezug[1] = endlich(ini.ReadFloat(kAllgemein, QStringLiteral("Bezug 2"), 99.0), 99.0f);
    s.Kanal = ini.ReadInteger(kAllgemein, QStringLiteral("Kanal"), 0);
    s.Strategie = ini.ReadInteger(kAllgemein, QStringLiteral("Strategie"), 0);
    s.Kanalzahl = ini.ReadInteger(kAllgemein, QStringLiteral("Kanalzahl"), 2);
    s.PegelGemeinsam = ini.ReadInteger(kAllgemein, QStringLiteral("PegelGemeinsam"), 0);
    s.RmsGemeinsam = ini.ReadInteger(kAllgemein, QStringLiteral("RmsGemeinsam"), 0);
    s.Pegel = ini.ReadInteger(kAllgemein, QStringLiteral("Pegel"), 1000);
    s.Rms = ini.ReadInteger(kAllgemein, QStringLiteral("Rms"), 0);
    // save leaves this key untouched, so whatever the file holds stays as it is.
    s.LimiterInterval = ini.ReadInteger(kAllgemein, QStringLiteral("LimiterInterval"), 300);
    return s;
}

void LimiterSettings::save(TCustomIniFile& ini) const
{
    ini.WriteFloat(kAllgemein, QStringLiteral("Bezug 1"), Bezug[0]);
    ini.WriteFloat(kAllgemein, QStringLiteral("Bezug 2"), Bezug[1]);
    ini.WriteInteger(kAllgemein, QStringLiteral("Kanal"), Kanal);
    ini.WriteInteger(kAllgemein, QStringLiteral("Strategie"), Strategie);
    ini.WriteInteger(kAllgemein, QStringLiteral("Kanalzahl"), Kanalzahl);
    ini.WriteInteger(kAllgemein, QStringLiteral("PegelGemeinsam"), PegelGemeinsam);
    ini.WriteInteger(kAllgemein, QStringLiteral("RmsGemeinsam"), RmsGemeinsam);
    ini.WriteInteger(kAllgemein, QStringLiteral("Pegel"), Pegel);
    ini.WriteInteger(kAllgemein, QStringLiteral("Rms"), Rms);
}

// --- cycle ------------------------------------------------------------------------------------------------

LimiterCycle::LimiterCycle(TStringIniFile& mom, const TStringIniFile& dos) : m_mom(mom), m_dos(dos)
{
    for (auto& s : m_strategie)
        s = std::make_unique<TStrategie>();
}

void LimiterCycle::apply(const LimiterSettings& settings)
{
    m_settings = settings;
    // The working fields here are the ones settings() reads back. setStrategieIndex passes the
    // index on to both strategies.
    m_bezug = settings.Bezug;
    m_anzeigeKanal = settings.Kanal;
    setStrategieIndex(settings.Strategie);
}

LimiterSettings LimiterCycle::settings() const
{
    // Starting from the last applied settings keeps the keys this class never changes (Kanalzahl,
    // Pegel, Rms and the rest) as they were applied.
    LimiterSettings s = m_settings;
    s.Bezug = m_bezug;
    s.Kanal = m_anzeigeKanal;
    s.Strategie = m_strategieIndex;
    return s;
}

void LimiterCycle::setStrategieIndex(int index)
{
    m_strategieIndex = index;
    for (auto& s : m_strategie)
        s->SetStrategieIndex(index);
}

float LimiterCycle::clampedDose100(float bezug)
{
    // Examples: 110 gives 105, 60 gives 70, NaN or infinity gives 99, 99 stays 99.
    float p = std::isfinite(bezug) ? bezug : 99.0f;
    if (p > 105)
        p = 105;
    if (p < 70)
        p = 70;
    return p;
}

void LimiterCycle::tick()
{
    readMeasurementFlags();
    aktualisiereStrategien();
    writeLim();
    updateDosePanel();
}

void LimiterCycle::readMeasurementFlags()
{
    m_messung = m_mom.ReadBoolJN(kAllgemein, QStringLiteral("Messung"), false);
    m_inputLost = m_mom.ReadBoolJN(kAllgemein, QStringLiteral("EingangVerloren"), false);
}

void LimiterCycle::aktualisiereStrategien()
{
    // Nothing measured means nothing to learn from: hold the reduction rather than open up.
    if (m_inputLost)
        return;
    // The time dose is one value shared by both channels; the other dose value comes from each
    // channel's own section, "Kanal 0" or "Kanal 1".
    const float timeValue = readFinite(m_dos, kAllgemein, QStringLiteral("Zeitdosis"), 0.0f);
    for (int c = 0; c < 2; ++c) {
        const QString sec = channelSection(c);
        TStrategie& s = *m_strategie[c];
        s.SetDosis99(readFinite(m_dos, sec, QStringLiteral("Dosis30Block99"), 0.0f));
        s.SetDosisZeit(timeValue);
        s.SetDosis100(clampedDose100(m_bezug[c]));
        // While no measurement runs, the strategy is fed a momentary level of 0 instead of "LS".
        s.SetPegelMomentan(m_messung ? readFinite(m_mom, sec, QStringLiteral("LS"), 0.0f) : 0.0f);
        s.Calc();

        auto& z = m_cells[c];
        z[RowDosis] = twoDecimals(s.Dosis());
        z[RowLeq5min] = twoDecimals(s.RingPegel());
        z[RowLeq10sec] = twoDecimals(s.RingPegelKurz());
        z[RowReduktionDosis] = twoDecimals(s.PegelReduktionDosis());
        z[RowReduktionPegel] = twoDecimals(s.PegelReduktionPegel());
        z[RowDiffUnbegrenzt] = twoDecimals(s.DiffUnbegrenzt());
        z[RowSetLevel] = twoDecimals(s.PegelReduktion());
        // Rows that mean nothing for the strategy stay empty.
        if (m_strategieIndex == 3) {
            z[RowDosis].clear();
            z[RowReduktionDosis].clear();
            z[RowSetLevel].clear();
        } else if (m_strategieIndex == 4) {
            z[RowDosis].clear();
            z[RowLeq10sec].clear();
            z[RowReduktionDosis].clear();
            z[RowSetLevel].clear();
        }
    }
}

int LimiterCycle::channelFor(float a, float c) const
{
    switch (m_anzeigeKanal) {
    case 0:
        return 0;
    case 1:
        return 1;
    default:
        // A NaN in C never wins; a NaN in A is kept unless C is larger.
        return c > a ? 1 : 0;
    }
}

float LimiterCycle::reduktion() const
{
    const float a = m_strategie[0]->PegelReduktion();
    const float c = m_strategie[1]->PegelReduktion();
    return channelFor(a, c) == 1 ? c : a;
}

float LimiterCycle::diffUnbegrenzt() const
{
    const float a = m_strategie[0]->DiffUnbegrenzt();
    const float c = m_strategie[1]->DiffUnbegrenzt();
    return channelFor(a, c) == 1 ? c : a;
}

void LimiterCycle::writeLim()
{
    // When writing is off, the "Lim" already in the momentary document is left as received.
    if (!m_writeLim)
        return;
    const float r = reduktion();
    // Both channel sections get the same value: with C as display channel and a reduction of 4.5,
    // "Kanal 0" and "Kanal 1" both get 4.5.
    m_mom.WriteFloat(channelSection(0), kLim, r);
    m_mom.WriteFloat(channelSection(1), kLim, r);
}

int LimiterCycle::doseChannelIndex() const
{
    return channelFor(m_strategie[0]->Dosis(), m_strategie[1]->Dosis());
}

bool LimiterCycle::dosePanelEmpty() const
{
    // Only strategy 3 empties the panel; strategy 4 still fills it, even though its dose row in
    // the grid is empty.
    return m_strategieIndex == 3;
}

void LimiterCycle::updateDosePanel()
{
    const int k = doseChannelIndex();
    // The label names the level the dose was computed with: the limited reference.
    m_dosePanel = {m_strategie[k]->Dosis(), clampedDose100(m_bezug[k]), k};
}

QString LimiterCycle::zelle(int row, int channelIndex) const
{
    // A row outside 0..7 gives an empty string. `& 1` maps channel 2 to A and 3 to C.
    if (row < 0 || row >= RowCount)
        return {};
    // The reference row is formatted from the live m_bezug with one decimal rather than from the
    // step-4 cells, so a setReferenceLevel shows up before the next tick.
    if (row == RowBezugspegel)
        return FormatFloat(QStringLiteral("0.0"), m_bezug[channelIndex & 1]);
    return m_cells[channelIndex & 1][row];
}
