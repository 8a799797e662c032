// The value server under attack from the same machine, while a well-behaved viewer watches and the level
// engine ticks every 100 ms under the real clock. Each attack runs for a bounded time (default 60 s) from a
// separate attacker process on loopback, starting half a second into a clock minute (so that a minute
// closes during the attack), then stops by itself; the figures are printed as a table:
//   MOM/s and the longest gap between two MOMs at the viewer, the viewer's Tag requests answered, the
//   longest engine tick, the measured seconds of every minute that closed during the attack, the memory of
//   this process (the measuring side) at the start and at most, and what the attacker achieved.
// Attacks: none (the baseline), tagflood (pipelined Tag requests), connflood (200 parallel connect/close, "Protokoll" on),
// idle (1000 idle connections), momnoread (200 Mom clients that never read), garbage (random bytes and
// over-long lines).
//   build/release/bench/bench_hostile [--seconds 60] [--only tagflood]

#include "core/EngineInterfaces.h"
#include "core/HardwareStatus.h"
#include "core/KX6Engine.h"
#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "network/ViewerClients.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "shell/frmServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Attacker side: plain sockets, no Qt, one poll loop, bounded by time and by count.

using Uhr = std::chrono::steady_clock;

int oeffne(int valueSource, quint16 port, int rcvbuf = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (rcvbuf > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf));
    sockaddr_in von{};
    von.sin_family = AF_INET;
    von.sin_addr.s_addr = htonl(0x7F000000u | quint32(valueSource)); // 127.0.0.valueSource
    ::bind(fd, reinterpret_cast<sockaddr*>(&von), sizeof(von));
    sockaddr_in an{};
    an.sin_family = AF_INET;
    an.sin_port = htons(port);
    an.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&an), sizeof(an)) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void hartSchliessen(int fd)
{
    linger l{1, 0}; // RST: no TIME_WAIT piles up on our side
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    ::close(fd);
}

struct Ziel
{
    int fd = -1;
    int valueSource = 2;
    quint16 port = 0;
    Uhr::time_point wieder{}; // when to open again after it was closed
};

// Holds `ziele` open (opening again a second after the server closed one), writes what `schreiben`
// gives on every writable socket and reads (or not) what arrives.
struct Halter
{
    std::vector<Ziel> ziele;
    bool readIncoming = true;
    int rcvbuf = 0;
    std::function<std::string_view(size_t)> schreiben; // bytes for target i, empty: nothing
    long long geoeffnet = 0, geschlossen = 0, gelesen = 0, geschrieben = 0;

    void lauf(Uhr::time_point ende)
    {
        std::vector<pollfd> p;
        std::vector<char> puffer(1 << 16);
        while (Uhr::now() < ende) {
            const auto jetzt = Uhr::now();
            for (Ziel& z : ziele)
                if (z.fd < 0 && jetzt >= z.wieder) {
                    z.fd = oeffne(z.valueSource, z.port, rcvbuf);
                    ++geoeffnet;
                    if (z.fd < 0)
                        z.wieder = jetzt + std::chrono::seconds(1);
                }
            p.clear();
            for (const Ziel& z : ziele)
                p.push_back({z.fd, short(POLLRDHUP | (readIncoming ? POLLIN : 0) | (schreiben ? POLLOUT : 0)), 0});
            ::poll(p.data(), p.size(), 50);
            for (size_t i = 0; i < ziele.size(); ++i) {
                Ziel& z = ziele[i];
                if (z.fd < 0)
                    continue;
                bool zu = (p[i].revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
                if (!zu && (p[i].revents & POLLIN)) {
                    const ssize_t n = ::recv(z.fd, puffer.data(), puffer.size(), 0);
                    if (n > 0)
                        gelesen += n;
                    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                        zu = true;
                }
                if (!zu && (p[i].revents & POLLOUT) && schreiben) {
                    const std::string_view b = schreiben(i);
                    if (!b.empty()) {
                        const ssize_t n = ::send(z.fd, b.data(), b.size(), MSG_NOSIGNAL);
                        if (n > 0)
                            geschrieben += n;
                        else if (errno != EAGAIN && errno != EWOULDBLOCK)
                            zu = true;
                    }
                }
                if (zu) {
                    hartSchliessen(z.fd);
                    z.fd = -1;
                    z.wieder = Uhr::now() + std::chrono::seconds(1);
                    ++geschlossen;
                }
            }
        }
        for (Ziel& z : ziele)
            if (z.fd >= 0)
                hartSchliessen(z.fd);
    }
};

int angreifer(const std::string& art, quint16 mom, quint16 tag, int sekunden)
{
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    const auto ende = Uhr::now() + std::chrono::seconds(sekunden);
    Halter h;
    if (art == "tagflood") {
        std::string anfragen;
        for (int i = 0; i < 13000; ++i)
            anfragen.append("#").append(std::to_string(i % 51 - 3)).append("\r\n");
        for (int i = 0; i < 4; ++i)
            h.ziele.push_back({-1, 2 + i, tag});
        h.schreiben = [&](size_t) { return std::string_view(anfragen); };
        h.lauf(ende);
        std::printf("attacker tagflood: %lld requests sent, %lld replies read, %lld reconnects\n",
                    h.geschrieben * 13000 / (long long)anfragen.size(), h.gelesen / TMwTag::VersandSize,
                    h.geschlossen);
    } else if (art == "connflood") {
        long long zyklen = 0, verbunden = 0;
        std::vector<int> fds;
        while (Uhr::now() < ende) {
            fds.clear();
            for (int i = 0; i < 200; ++i)
                fds.push_back(oeffne(2 + i % 100, i % 2 ? tag : mom));
            std::vector<pollfd> p;
            for (int fd : fds)
                p.push_back({fd, POLLOUT, 0});
            ::poll(p.data(), p.size(), 100);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] < 0)
                    continue;
                if ((p[i].revents & POLLOUT) && !(p[i].revents & (POLLERR | POLLHUP)))
                    ++verbunden;
                hartSchliessen(fds[i]);
            }
            ++zyklen;
        }
        std::printf("attacker connflood: %lld rounds of 200, %lld connections made and closed\n", zyklen,
                    verbunden);
    } else if (art == "idle") {
        for (int i = 0; i < 1000; ++i)
            h.ziele.push_back({-1, 2 + (i / 2) / 8, i % 2 ? tag : mom});
        h.lauf(ende);
        std::printf("attacker idle: 1000 held, %lld opened, %lld closed by the server\n", h.geoeffnet,
                    h.geschlossen);
    } else if (art == "momnoread") {
        for (int i = 0; i < 200; ++i)
            h.ziele.push_back({-1, 2 + i / 8, mom});
        h.readIncoming = false;
        h.rcvbuf = 4096;
        h.lauf(ende);
        std::printf("attacker momnoread: 200 held, %lld opened, %lld closed by the server\n", h.geoeffnet,
                    h.geschlossen);
    } else if (art == "garbage") {
        std::mt19937 rng(23);
        std::string zufall(1 << 16, '\0');
        for (char& c : zufall)
            c = char(rng());
        std::string lang(1 << 20, '7');
        lang.push_back('\n');
        for (int i = 0; i < 16; ++i)
            h.ziele.push_back({-1, 2 + i / 4, i % 2 ? tag : mom});
        h.schreiben = [&](size_t i) { return i % 4 < 2 ? std::string_view(zufall) : std::string_view(lang); };
        h.lauf(ende);
        std::printf("attacker garbage: %lld bytes sent, %lld reconnects\n", h.geschrieben, h.geschlossen);
    } else if (art == "none") {
        std::this_thread::sleep_until(ende); // the baseline: the same machine, no attacker
        std::printf("attacker none: idle\n");
    } else {
        std::printf("unknown attack %s\n", art.c_str());
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Measuring side.

long rssKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The well-behaved viewer, on a thread of its own: counts MOMs and their gaps, asks one half-hour every
// 300 ms and counts the answers. Counters are read by the main thread under the lock.
struct Zuschauer
{
    std::mutex lock;
    long long mom = 0;
    qint64 groessteLuecke = 0;
    long long tagGefragt = 0, tagBeantwortet = 0, tagZeitueberschreitung = 0, abbrueche = 0;
    QElapsedTimer seitMom;

    void zuruecksetzen()
    {
        std::lock_guard<std::mutex> g(lock);
        mom = 0;
        groessteLuecke = 0;
        tagGefragt = tagBeantwortet = tagZeitueberschreitung = abbrueche = 0;
    }
};

struct Ergebnis
{
    std::string art;
    double momJeSekunde = 0;
    qint64 momLuecke = 0;
    long long tagGefragt = 0, tagBeantwortet = 0, tagZeit = 0, abbrueche = 0;
    qint64 tickLuecke = 0;
    std::string minuteRows;
    long rssStart = 0, rssMax = 0;
    int memoLines = 0;
    std::string angreifer;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::string(argv[1]) == "--attacker")
        return angreifer(argv[2], quint16(std::atoi(argv[3])), quint16(std::atoi(argv[4])), std::atoi(argv[5]));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int sekunden = 60;
    QString nur;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            sekunden = std::max(5, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only")
            nur = QString::fromLocal8Bit(argv[i + 1]);
    }

    // The measuring instance: engine, documents, day record, server window with "Protokoll" on.
    ValueDocuments docs;
    auto werte = std::make_unique<TMwTag>();
    FixedSamples valueSource;
    valueSource.Werte.MomF[0] = valueSource.Werte.MomF[1] = -30.0f;
    valueSource.Werte.Peak[0] = valueSource.Werte.Peak[1] = -20.0f;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(werte.get());
    engine.SetTaggrenze(0.5);
    engine.SetStatus(hsMessung);
    engine.Pgx2009GetInfo(docs.FIniInfo);
    ValueServer wertServer;
    wertServer.setSources(MomSources{[&]() { return docs.FIniMom.GetAsString(); },
                                      [&]() { return docs.FIniDosis.GetAsString(); },
                                      [&]() { return docs.FIniInfo.GetAsString(); },
                                      [&]() { return docs.FIniKaliKori.GetAsString(); },
                                      []() { return QStringLiteral("[Allgemein]\r\nOrt=Halle\r\n\r\n"); }});
    wertServer.SetTageswerte(werte.get());
    TfrmServer server(wertServer, nullptr);
    server.edtPortMomentanwerte->setText(QStringLiteral("0"));
    server.edtPortTageswerte->setText(QStringLiteral("0"));
    server.cbProtokoll->setChecked(true);
    server.cbAktiv->setChecked(true);
    const quint16 momPort = server.Server().Port(ServerChannel::Mom);
    const quint16 tagPort = server.Server().Port(ServerChannel::Tag);
    if (!momPort || !tagPort) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    qint64 tickLuecke = 0;
    QElapsedTimer seitTick;
    int letzteMinute = -1;
    int ersteVolleMinute = -1;
    QList<int> geschlossen; // minute indices closed while measuring the whole minute
    QTimer takt;
    takt.setTimerType(Qt::PreciseTimer);
    QObject::connect(&takt, &QTimer::timeout, [&]() {
        if (seitTick.isValid())
            tickLuecke = std::max(tickLuecke, seitTick.restart());
        else
            seitTick.start();
        engine.Timer1Timer();
        wertServer.SendValues();
        const int m = werte->TimeToMinute(Now());
        if (letzteMinute >= 0 && m != letzteMinute) {
            if (ersteVolleMinute < 0)
                ersteVolleMinute = m; // the minute the engine started in was partial
            else
                geschlossen << letzteMinute;
        }
        letzteMinute = m;
    });
    takt.start(100);

    // The viewer.
    Zuschauer z;
    QThread viewerThread;
    viewerThread.start();
    QObject ctx;
    ctx.moveToThread(&viewerThread);
    TMomSocketThread* mom = nullptr;
    TTwSocketThread* tw = nullptr;
    QTimer* anfrage = nullptr;
    QMetaObject::invokeMethod(
        &ctx,
        [&]() {
            mom = TMomSocketThread::Create(QStringLiteral("127.0.0.1"), momPort, [&](const QString& text) {
                if (!text.startsWith(QLatin1String("MOM")))
                    return;
                std::lock_guard<std::mutex> g(z.lock);
                ++z.mom;
                if (z.seitMom.isValid())
                    z.groessteLuecke = std::max(z.groessteLuecke, z.seitMom.restart());
                else
                    z.seitMom.start();
            });
            QObject::connect(mom, &ViewerClient::connectionBroken, [&]() {
                std::lock_guard<std::mutex> g(z.lock);
                ++z.abbrueche;
            });
            tw = TTwSocketThread::Create(
                QStringLiteral("127.0.0.1"), tagPort,
                [&](const QByteArray& d) {
                    TMwTag t;
                    std::lock_guard<std::mutex> g(z.lock);
                    if (t.applyHalbeStundeVersandBytes(d))
                        ++z.tagBeantwortet;
                },
                {});
            anfrage = new QTimer;
            auto* gefragtSeit = new QElapsedTimer;
            QObject::connect(anfrage, &QTimer::timeout, [&, gefragtSeit]() {
                if (!tw->IsConnected())
                    return;
                std::lock_guard<std::mutex> g(z.lock);
                if (tw->pendingRequests() > 0) {
                    if (gefragtSeit->elapsed() < 2000)
                        return;
                    ++z.tagZeitueberschreitung; // no answer for 2 s: count it and ask again
                }
                if (tw->Anfordern(int(z.tagGefragt % 51) - 3, nullptr)) {
                    ++z.tagGefragt;
                    gefragtSeit->start();
                }
            });
            QObject::connect(anfrage, &QObject::destroyed, [gefragtSeit]() { delete gefragtSeit; });
            anfrage->start(300);
        },
        Qt::BlockingQueuedConnection);

    auto laufen = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            app.processEvents(QEventLoop::AllEvents, 50);
    };
    laufen(3000); // connect and settle

    std::vector<Ergebnis> ergebnisse;
    for (const char* art : {"none", "tagflood", "connflood", "idle", "momnoread", "garbage"}) {
        if (!nur.isEmpty() && nur != QLatin1String(art))
            continue;
        // Start half a second into a clock minute, so the minute closes inside the attack.
        {
            int h = 0, m = 0, sec = 0, ms = 0;
            DecodeTime(Now(), h, m, sec, ms);
            if (sekunden >= 60)
                laufen(((60 - sec) % 60) * 1000 + 500 - ms);
        }
        Ergebnis e;
        e.art = art;
        z.zuruecksetzen();
        tickLuecke = 0;
        geschlossen.clear();
        e.rssStart = rssKiB();
        e.rssMax = e.rssStart;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--attacker"), QString::fromLatin1(art), QString::number(momPort),
                 QString::number(tagPort), QString::number(sekunden)});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < qint64(sekunden) * 1000 + 10000 && p.state() != QProcess::NotRunning) {
            laufen(200);
            e.rssMax = std::max(e.rssMax, rssKiB());
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(2000);
        }
        const double dauer = t.elapsed() / 1000.0;
        e.angreifer = p.readAll().trimmed().toStdString();
        {
            std::lock_guard<std::mutex> g(z.lock);
            e.momJeSekunde = z.mom / dauer;
            e.momLuecke = z.groessteLuecke;
            e.tagGefragt = z.tagGefragt;
            e.tagBeantwortet = z.tagBeantwortet;
            e.tagZeit = z.tagZeitueberschreitung;
            e.abbrueche = z.abbrueche;
        }
        e.tickLuecke = tickLuecke;
        for (int m : geschlossen)
            e.minuteRows += std::to_string(werte->Minute(m).SekundenGemessen) + " ";
        e.memoLines = server.Memo1->document()->blockCount();
        ergebnisse.push_back(e);
        std::printf("%-10s MOM %.2f/s, gap max %lld ms; Tag %lld asked, %lld answered, %lld timed out; viewer "
                    "link lost %lld; tick max %lld ms; minutes closed: [%s]; RSS %ld -> max %ld MiB (+%ld); memo %d "
                    "lines\n           %s\n",
                    e.art.c_str(), e.momJeSekunde, (long long)e.momLuecke, e.tagGefragt, e.tagBeantwortet, e.tagZeit,
                    e.abbrueche, (long long)e.tickLuecke, e.minuteRows.c_str(), e.rssStart / 1024, e.rssMax / 1024,
                    (e.rssMax - e.rssStart) / 1024, e.memoLines, e.angreifer.c_str());
        std::fflush(stdout);
        laufen(3000); // let the server settle between attacks
    }

    takt.stop();
    QMetaObject::invokeMethod(
        &ctx,
        [&]() {
            delete anfrage;
            delete mom;
            delete tw;
        },
        Qt::BlockingQueuedConnection);
    viewerThread.quit();
    viewerThread.wait();
    return 0;
}
