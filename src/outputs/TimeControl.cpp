/*
 * Keeps the list of time-control entries, saves and loads it as ini sections, runs one crossfade
 * and schedules entries automatically. Each entry is held through a unique_ptr and carries an id
 * from a counter that only grows, so an id stays valid across moves and is never given to a later
 * entry. starten copies the entry, and timUeberblendung then steps that copy every 100 ms until it
 * reports an end. PruefeZeitsteuerung is called repeatedly and does work only when the clock text
 * shows a new second.
 */
#include "outputs/TimeControl.h"

#include "localisation/Sprache.h"
#include "platform/Clock.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <algorithm>
#include <map>

namespace {
const QString kSection = QStringLiteral("TimeControl");
const QString kPrefix = QStringLiteral("TC_");
} // namespace

TimeControl::TimeControl(QObject* parent) : QObject(parent)
{
    m_timUeberblendung.setInterval(100);
    connect(&m_timUeberblendung, &QTimer::timeout, this, &TimeControl::timUeberblendungTimer);
}

TimeControl::~TimeControl() = default;

TTimeControlItem* TimeControl::eintragMitId(quint64 id)
{
    const int i = indexVon(id);
    // Null for an id that is not in the list.
    return i < 0 ? nullptr : m_entries[size_t(i)].get();
}

int TimeControl::indexVon(quint64 id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->Id() == id)
            return int(i);
    return -1;
}

int TimeControl::addTimeControlEntry(const QString& name)
{
    auto e = std::make_unique<TTimeControlItem>();
    // The counter only grows, so a removed entry's id never comes back.
    e->SetId(m_nextEntryId++);
    e->SetName(name);
    m_entries.push_back(std::move(e));
    return count() - 1;
}

int TimeControl::removeEntry(int index)
{
    if (index < 0 || index >= count())
        return -1;
    m_entries.erase(m_entries.begin() + index);
    if (m_entries.empty())
        return -1;
    // Removing index 0 of three entries selects the new index 0, and removing index 2 selects 1.
    return index > 0 ? index - 1 : 0;
}

int TimeControl::moveEntry(int index, int direction)
{
    const int ziel = index + (direction < 0 ? -1 : 1);
    if (index < 0 || index >= count() || ziel < 0 || ziel >= count())
        return index;
    std::swap(m_entries[size_t(index)], m_entries[size_t(ziel)]);
    return ziel;
}

void TimeControl::laden(const TCustomIniFile& ini)
{
    m_entries.clear();
    const int itemCount = ini.ReadInteger(kSection, QStringLiteral("Count"), 0);
    if (itemCount <= 0)
        return;
    // Only the sections that exist, in their order; a huge "Count" costs nothing.
    QStringList sections;
    ini.ReadSections(sections);
    std::map<int, bool> nummern;
    for (const QString& s : sections) {
        if (!s.startsWith(kPrefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = s.mid(kPrefix.size()).toInt(&ok);
        // The round trip of the number rejects "TC_01" and "TC_1x", and n outside 1..Count is
        // skipped. The map sorts ascending and drops duplicates, so with Count 3 and sections
        // TC_3, TC_1 and TC_7, TC_1 and then TC_3 are loaded.
        if (ok && n >= 1 && n <= itemCount && QString::number(n) == s.mid(kPrefix.size()))
            nummern[n] = true;
    }
    for (const auto& [n, _] : nummern) {
        const int i = addTimeControlEntry(QString());
        // The entry reads its own section number n, while the list closes the gaps: TC_3 above
        // becomes list index 1.
        m_entries[size_t(i)]->LoadFromIni(n, ini);
    }
}

void TimeControl::speichern(TCustomIniFile& ini) const
{
    ini.WriteInteger(kSection, QStringLiteral("Count"), count());
    // Entries are renumbered from TC_1 in list order.
    for (int i = 0; i < count(); ++i)
        m_entries[size_t(i)]->SaveToIni(i + 1, ini);
    // Entries deleted since the last save leave no section a larger "Count" could bring back.
    QStringList sections;
    ini.ReadSections(sections);
    for (const QString& s : sections) {
        if (!s.startsWith(kPrefix, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = s.mid(kPrefix.size()).toInt(&ok);
        // With two entries, TC_3 and every higher section are erased.
        if (ok && n > count())
            ini.EraseSection(s);
    }
}

void TimeControl::starten(const TTimeControlItem& entry, int secondCount)
{
    auto copy = std::make_unique<TTimeControlItem>(entry);
    // The callback is set before the start, so the copy has it from the first step.
    copy->SetOnBezugspegel(m_onBezugspegel);
    copy->StartUeberblendung(secondCount, FLimiterList);
    // Assigning destroys any crossfade that was running before.
    FUeberblendung = std::move(copy);
    m_timUeberblendung.start();
    emit displayChanged();
}

bool TimeControl::startManually(const TTimeControlItem* entry, const QString& secondsText)
{
    if (!entry)
        return false;
    starten(*entry, StrToIntDef(secondsText.trimmed(), 0));
    return true;
}

void TimeControl::timUeberblendungTimer()
{
    if (!FUeberblendung) {
        m_timUeberblendung.stop();
        return;
    }
    // A positive result keeps the crossfade going; any other result ends it and releases the copy.
    if (FUeberblendung->BerechneUeberblendung() > 0) {
        m_lblTcFortschritt = FUeberblendung->GetFortschritt();
    } else {
        m_timUeberblendung.stop();
        m_lblTcFortschritt.clear();
        FUeberblendung.reset();
    }
    emit displayChanged();
}

void TimeControl::PruefeZeitsteuerung()
{
    const TDateTime jetzt = Now();
    const QString currentSecond = FormatDateTime(QStringLiteral("hh:mm:ss"), jetzt);
    // The compared text holds seconds, so every further call within the same second returns here.
    if (currentSecond == FLimiterTimeOld)
        return;
    FLimiterTimeOld = currentSecond;
    const QString minute = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:mm"), jetzt);
    // The minute of the last automatic start blocks another start in that minute, even after its
    // crossfade ended.
    if (!m_automatisch || FUeberblendung || minute == FAusfuehrungTimestamp)
        return;

    // Built directly: read through the locale's date format it would fail wherever that is not dd.mm.yyyy.
    TDateTime best = EncodeDate(2077, 12, 31);
    const TTimeControlItem* chosen = nullptr;
    bool gestartet = false;
    for (const auto& e : m_entries) {
        TDateTime datum = 0;
        bool isDue = false;
        if (!e->GetNext(datum, isDue))
            continue;
        // The comparison is strict, so on equal times the earlier entry in the list stays chosen.
        if (DateTimeToLinearMs(datum) < DateTimeToLinearMs(best)) {
            best = datum;
            chosen = e.get();
        }
        if (isDue) {
            starten(*e, e->DauerSekunden());
            FAusfuehrungTimestamp = minute;
            gestartet = true;
            // The scan stops at the first due entry, so later entries are not compared for the
            // earliest next start.
            break;
        }
    }
    // When no entry yielded a next time, the label shows the initial date.
    m_lblAutDatum = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:mm:ss"), best);
    if (gestartet)
        m_lblAutDatum += GetText(2808);
    // Without a chosen entry, the name and command labels keep their previous texts.
    if (chosen) {
        m_lblAutName = chosen->Name();
        m_lblAutKommando = chosen->Kommando();
    }
    emit displayChanged();
}
