#pragma once
// Time control without a window: the list of time-control entries (the editor's list), the crossfade
// that runs (by hand or by the scheduler) and the scheduler itself, which the limiter send timer calls
// and which acts once per new clock second.
//
// A crossfade runs on its own copy of the entry it was started from, so deleting the entry or reloading
// the list while it runs leaves it going to its target, and nothing points to a freed entry. Entries are
// told apart by an id that stays with them while they are in the list (moves included).
//
// "Now" comes only from platform/Clock. User-interface thread only.

#include "outputs/TimeControlItem.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class TCustomIniFile;

class TimeControl : public QObject
{
    Q_OBJECT
public:
    explicit TimeControl(QObject* parent = nullptr);
    ~TimeControl() override;

    // --- the entries ------------------------------------------------------------------------------------
    int count() const { return int(m_entries.size()); }
    TTimeControlItem& eintrag(int index) { return *m_entries.at(size_t(index)); }
    const TTimeControlItem& eintrag(int index) const { return *m_entries.at(size_t(index)); }
    // The entry with this id, or null (deleted or reloaded meanwhile).
    TTimeControlItem* eintragMitId(quint64 id);
    int indexVon(quint64 id) const;
    // Appends an entry with this name; returns its index.
    int addTimeControlEntry(const QString& name = QStringLiteral("Neuer Eintrag"));
    // Frees and removes the entry; returns the index to select then: the one before it, the first when
    // the first was removed and entries remain, -1 when none remain or the index was not valid.
    int removeEntry(int index);
    // Moves the entry by one place up (-1) or down (+1); returns its new index (unchanged at the ends).
    int moveEntry(int index, int direction);
    // Clears the list and reads "Count" entries of section "TimeControl" from "TC_1" on. A "Count" beyond
    // the "TC_" sections that exist loads only those.
    void laden(const TCustomIniFile& ini);
    // "Count" and "TC_" + n in list order (stale "TC_" sections beyond them are removed); the caller
    // writes the file.
    void speichern(TCustomIniFile& ini) const;

    // --- wiring -----------------------------------------------------------------------------------------
    void setLimiterList(const TLimiterFrameList& list) { FLimiterList = list; }
    const TLimiterFrameList& limiterList() const { return FLimiterList; }
    void setOnBezugspegel(TBezugspegelEvent event) { m_onBezugspegel = std::move(event); }
    // The mode tab tcSteuerung: false "Steuerung manuell" (at every start), true "Steuerung automatisch".
    void setAutomatisch(bool value) { m_automatisch = value; }
    bool automatisch() const { return m_automatisch; }

    // --- crossfades -------------------------------------------------------------------------------------
    // Starts a crossfade of `secondCount` on a copy of `entry` (a running one is replaced, going on from
    // the values it reached) and starts timUeberblendung.
    void starten(const TTimeControlItem& entry, int secondCount);
    // btnManGo: the chosen entry (null: none chosen) with the seconds as typed (unreadable: 0). False
    // when no entry was chosen.
    bool startManually(const TTimeControlItem* entry, const QString& secondsText);
    bool crossfadeRunning() const { return FUeberblendung != nullptr; }
    const TTimeControlItem* ueberblendung() const { return FUeberblendung.get(); }
    // One event of timUeberblendung (100 ms): a step of the running crossfade; at its end the timer
    // stops, the progress label empties and the crossfade is gone.
    void timUeberblendungTimer();
    QTimer& timUeberblendung() { return m_timUeberblendung; }

    // --- the scheduler --------------------------------------------------------------------------------
    // Once per new "hh:mm:ss": with "Steuerung automatisch", no crossfade running and a minute other
    // than that of the last automatic execution, scans the entries for the earliest next start (the
    // first in the list on a tie) and starts the first that is due now.
    void PruefeZeitsteuerung();
    QString limiterTimeOld() const { return FLimiterTimeOld; }
    QString ausfuehrungTimestamp() const { return FAusfuehrungTimestamp; }

    // --- label texts ------------------------------------------------------------------------------------
    QString lblTcFortschritt() const { return m_lblTcFortschritt; }
    QString lblAutDatum() const { return m_lblAutDatum; }
    QString lblAutName() const { return m_lblAutName; }
    QString lblAutKommando() const { return m_lblAutKommando; }

signals:
    void displayChanged(); // a label text changed or a crossfade started or ended

private:
    std::vector<std::unique_ptr<TTimeControlItem>> m_entries;
    quint64 m_nextEntryId = 1;
    TLimiterFrameList FLimiterList;
    TBezugspegelEvent m_onBezugspegel;
    bool m_automatisch = false;

    std::unique_ptr<TTimeControlItem> FUeberblendung;
    QTimer m_timUeberblendung;
    QString FLimiterTimeOld;
    QString FAusfuehrungTimestamp;

    QString m_lblTcFortschritt, m_lblAutDatum, m_lblAutName, m_lblAutKommando;
};
