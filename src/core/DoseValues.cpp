#include "core/DoseValues.h"

#include "core/StringIniFile.h"
#include "platform/CustomIniFile.h"

#include <cmath>

namespace {

const QString kKanal[2] = {QStringLiteral("Kanal 0"), QStringLiteral("Kanal 1")};

float readDose100(const TCustomIniFile& ini, const QString& sec, const QString& key)
{
    const float v = static_cast<float>(ini.ReadFloat(sec, key, 99));
    // Below 60 dB (or unreadable) the setup is not meant: 99 dB.
    return std::isfinite(v) && v >= 60 ? v : 99.0f;
}

} // namespace

void DoseValues::LoadIniValues(const TCustomIniFile& AIni, const QString& ASec, const QString& APre)
{
    m_dose100[0] = readDose100(AIni, ASec, APre + QStringLiteral("1"));
    m_dose100[1] = readDose100(AIni, ASec, APre + QStringLiteral("2"));
}

void DoseValues::Calc(const TStringIniFile& AIniDos)
{
    m_timeDose =
        static_cast<float>(AIniDos.ReadFloat(QStringLiteral("Allgemein"), QStringLiteral("Zeitdosis"), 0));
    // Both channels alike: only A has a bar on the panel, but relays, e-mail and DMX can watch C.
    for (int i = 0; i < 2; ++i) {
        const long double d = AIniDos.ReadFloat(kKanal[i], QStringLiteral("Dosis30Block99"), 0);
        m_doses[i] = static_cast<float>(d * std::pow(10.0L, (99.0L - m_dose100[i]) / 10.0L));
    }
}

float DoseValues::GetDosisValue(int aKanal) const
{
    return aKanal == 0 || aKanal == 1 ? m_doses[aKanal] : 0.0f;
}

float DoseValues::GetDosis100(int AKanal) const
{
    return m_dose100[AKanal & 1];
}
