#pragma once
// The services of one running instance, beneath its windows. The session owns them for the whole run, in
// dependency order: what a member uses is declared above it, so the members' declaration order is the
// order they are built in and, backwards, the order they are torn down in - nobody writes that order by
// hand. Windows receive a reference to the session and bind to what it owns; they own no service.
//
//   folders        the data folders ("Pegrix 2023", "Messungen", "Vorlagen")
//   documents      the value documents MOM, DOS, INF, KAL
//   dayRecord      the measuring day's record (minutes and half-hours)
//   settings       the settings file "Pegrix 2023.ini"
//   cycle          the level engine with its sample source and 100 ms timer (measuring role)
//   kaliKori       calibration and correction: FS and k of the engine, "Pegrix 2023.kal" (measuring role)
//   fileStore      day file, backups, measurement files (measuring role)
//   server         the value server for viewers (measuring role)
//   viewer         the viewer's link to a measuring instance (ViewerConnection; viewer role)
//   cycleHooks     services run at the end of every engine cycle (interfaces cycle, outputs)
//
// Plugging a service into the 100 ms cycle: implement CycleHook and hand it to addCycleHook. Hooks run in
// the order they were added, after the engine has rewritten the documents and before the windows refresh
// and the server sends; they are destroyed before every other service, so they may use all of them.
//
// Main thread only.

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "network/MomRotation.h"
#include "network/ViewerConnection.h"
#include "platform/SettingsFile.h"
#include "session/DatenOrdner.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class IMesswertQuelle;
class MeasurementOwner;
class MeasuringCycle;
class TDateiverwaltung;
class TKaliKori;
class TKX6Engine;
class TValueServer;

// A service that takes part in every engine cycle (e.g. the interfaces cycle driving the outputs).
class CycleHook
{
public:
    virtual ~CycleHook() = default;
    // Called once per 100 ms cycle on the main thread, after the documents were rewritten. Must not
    // wait for a device or a peer.
    virtual void afterCycle() = 0;
};

struct SessionOptions
{
    // Measuring role: whether a level engine runs (window tests measure without one).
    bool createEngine = true;
    // Replaces the sound card as the engine's sample source (tests, replays); the cycle timer is then not
    // started, whoever set it drives MeasuringCycle::tick. Not owned.
    IMesswertQuelle* source = nullptr;
};

// The value documents and the protocol text as the value server's "Mom" channel reads them.
TMomQuellen DocumentSources(TValueDocuments& documents, std::function<QString()> protocolText);

class MeasuringSession : public QObject
{
    Q_OBJECT
public:
    // Creates the data folders when missing and reads the settings file.
    explicit MeasuringSession(const SessionOptions& options = {});
    ~MeasuringSession() override;

    const TDatenOrdner& folders() const { return m_folders; }
    TValueDocuments& documents() { return m_documents; }
    TMwTag& dayRecord() { return m_dayRecord; }
    SettingsFile& settings() { return m_settings; }

    // Starts the services of a measuring instance: the level engine (unless the options say none), the
    // file store writing `owner`'s day and the value server. `protocolText` gives the "PRO" document.
    void startMeasuring(double dayBoundary, MeasurementOwner& owner, std::function<QString()> protocolText);

    // nullptr until startMeasuring (and without an engine for the cycle and the engine).
    MeasuringCycle* cycle() const { return m_cycle.get(); }
    TKX6Engine* engine() const;
    // The engine's calibration object (nullptr without an engine). Its full-scale levels are read from
    // "Pegrix 2023.kal" when the engine starts, so they are in force from the first tick.
    TKaliKori* kaliKori() const { return m_kaliKori.get(); }
    TDateiverwaltung* fileStore() const { return m_fileStore.get(); }
    TValueServer* server() const { return m_server.get(); }
    // The viewer's link; idle outside the viewer role.
    ViewerConnection& viewer() { return m_viewer; }

    // The session owns the hook from now on; see the header comment.
    void addCycleHook(std::unique_ptr<CycleHook> hook);

signals:
    // End of every engine cycle, after the cycle hooks: the windows refresh their displays.
    void cycleFinished();

private:
    void endOfCycle();

    SessionOptions m_options;
    TDatenOrdner m_folders;
    TValueDocuments m_documents;
    TMwTag m_dayRecord;
    SettingsFile m_settings;
    std::unique_ptr<MeasuringCycle> m_cycle;
    std::unique_ptr<TKaliKori> m_kaliKori;
    std::unique_ptr<TDateiverwaltung> m_fileStore;
    std::unique_ptr<TValueServer> m_server;
    ViewerConnection m_viewer{m_dayRecord};
    std::vector<std::unique_ptr<CycleHook>> m_cycleHooks;
};
