// The main window as the desk sees it: the overview tab with its default setup (VU meter in a mode with
// bars, both value areas, logo and clock, dose panel), fed by the level engine at ten cycles a second with
// a level that wanders the way a concert does. What counts is the whole process: CPU time per second of
// wall time, in percent of one core. Target at 1920 x 1080: at most 1 %.
//
// Arguments: window width, height, and the tab shown (0: "Übersicht", 1: "Messung", where nothing is
// painted - the cost of measuring alone). PEGRIX_BENCH_SECONDS sets the measured time (default 30 s).
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_overview

#include "BenchSupport.h"
#include "core/EngineInterfaces.h"
#include "core/HardwareStatus.h"
#include "displays/DisplaySetups.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringCycle.h"
#include "session/MeasuringSession.h"
#include "shell/Dienste.h"
#include "shell/frmKX6.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>
#include <memory>

// The logo pictures and the style files' marks, as the program has them.
static void initResources()
{
    Q_INIT_RESOURCE(logos);
    Q_INIT_RESOURCE(styles);
}

namespace {

// Nobody sits at the desk: every question is answered No, nothing waits.
class NoDesk : public TDienste
{
public:
    void Meldung(QWidget*, const QString&) override {}
    bool FrageJaNein(QWidget*, const QString&) override { return false; }
    void showModal(QWidget*) override {}
    void showModeless(QWidget*) override {}
};

// Counts the paint events of the overview's panels.
class PaintCounter : public QObject
{
public:
    QMap<QString, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched->objectName()];
        return false;
    }
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A level around 88 dB(A) that drifts slowly and jitters from block to block; C a few dB above, peaks
// 12 dB over the block level. Deterministic, so runs compare.
struct ConcertLevel
{
    quint32 seed = 12345;
    int block = 0;
    double jitter()
    {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) - 0.5;
    }
    void next(TScWerte& w)
    {
        ++block;
        // The engine adds the full-scale level (140 dB without calibration) to these.
        const double a = -52 + 6 * std::sin(block / 37.0) + 4 * jitter();
        const double c = a + 4 + 2 * jitter();
        w.MomF[0] = float(a);
        w.MomF[1] = float(c);
        w.Peak[0] = float(a + 12 + 3 * jitter());
        w.Peak[1] = float(c + 12 + 3 * jitter());
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OverviewWindowCpu(benchmark::State& state)
{
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    const bool overview = state.range(2) == 0;
    const int seconds = bench::envInt("PEGRIX_BENCH_SECONDS", 30);
    initResources();

    QTemporaryDir docs;
    qputenv("PEGRIX_DOCUMENTS", docs.path().toUtf8());
    QDir().mkpath(docs.path() + "/prog");
    QDir().mkpath(docs.path() + "/Pegrix 2023");
    {
        // The default setups, the first one with the VU meter in a mode with bars.
        SettingsFile ini(docs.path() + "/Pegrix 2023/Pegrix 2023.ini");
        DisplaySetups::WriteDefaultSetups(ini);
        ini.WriteString(DisplaySetups::SectionName(0), "VuModus", "Slow/Fast");
        if (!ini.UpdateFile())
            state.SkipWithError("settings file not written");
    }

    FixedSamples samples;
    ConcertLevel level;
    level.next(samples.Werte);
    SessionOptions sessionOptions;
    sessionOptions.source = &samples;
    NoDesk desk;
    TfrmMainOptions windowOptions;
    windowOptions.commandLineParameters = {"N"};
    windowOptions.rootFolder = docs.path() + "/prog";
    windowOptions.servicesOverride = &desk;
    auto session = std::make_unique<MeasuringSession>(sessionOptions);
    auto window = std::make_unique<TfrmMain>(*session, windowOptions);
    window->show();
    window->resize(width, height);
    auto* tabs = window->findChild<QTabWidget*>("TabControl1");
    tabs->setCurrentWidget(window->findChild<QWidget*>(overview ? "tabUebersicht" : "tabMessung"));
    window->Engine()->SetStatus(hsMessung);

    // The engine's 100 ms cycle, as its own timer would run it with a sound card.
    QTimer cycleTimer;
    cycleTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&cycleTimer, &QTimer::timeout, [&] {
        level.next(samples.Werte);
        session->cycle()->tick();
    });
    cycleTimer.start(100);
    runFor(2000); // first layout and paints at this size, the windows of the engine filling

    PaintCounter counter;
    const char* panels[] = {"pnlVuMeter", "pnlAnzeigeOben", "pnlAnzeigeUnten", "pnlLogo", "pnlDosis"};
    for (const char* name : panels)
        window->findChild<QWidget*>(name)->installEventFilter(&counter);

    for (auto _ : state) {
        QElapsedTimer wall;
        const double cpu0 = processCpuSeconds();
        wall.start();
        runFor(seconds * 1000);
        const double cpu = processCpuSeconds() - cpu0;
        const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wallSeconds);
        state.counters["cpu_percent"] = 100.0 * cpu / wallSeconds;
        state.counters["cpu_ms_per_s"] = 1000.0 * cpu / wallSeconds;
        // Repaints per second of each panel.
        for (const char* name : panels)
            state.counters[QByteArray(name).mid(3).toStdString()] = counter.paints.value(name) / wallSeconds;
    }
    cycleTimer.stop();
    window.reset();
    session.reset();
    qunsetenv("PEGRIX_DOCUMENTS");
}
BENCHMARK(BM_OverviewWindowCpu)
    ->ArgNames({"w", "h", "tab"})
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return bench::runBenchmarks<QApplication>(argc, argv);
}
