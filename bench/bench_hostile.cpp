// The value server under attack from the same machine, while a well-behaved viewer watches and the level
// engine ticks every 100 ms under the real clock. Each attack runs for a bounded time (default 60 s) from a
// separate attacker process on loopback, starting half a second into a clock minute (so that a minute
// closes during the attack), then stops by itself; the figures are printed as a table:
//   MOM/s and the longest gap between two MOMs at the viewer, the viewer's Tag requests answered, the
//   longest engine tick, the measured seconds of every minute that closed during the attack, the memory of
//   this process (the measuring side) at the start and at most, and what the attacker achieved.
// Attacks: none (the baseline), tagflood (pipelined Tag requests), connflood (200 parallel connect/close, "Protokoll" on),
// idle (1000 idle connections), momnoread (200 Mom clients that never read), garbage (random bytes and
// over-long lines), and on the web dashboard's port: webflood (200 parallel connect/close from 100 addresses,
// "Protokoll" on, the web server's lines going to the same memo) and webcodes (64 connections from 64
// addresses guessing access codes as fast as they are answered). A logged-in dashboard (WebSocket with the
// code) watches beside the viewer: its updates a second and longest gap are in the table too.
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
#include "web/WebAccess.h"
#include "web/WebHammer.h"
#include "web/WebServer.h"

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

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

using ClockTime = std::chrono::steady_clock;

int openSocket(int valueSource, quint16 port, int rcvbuf = 0)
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

void hardClose(int fd)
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
    ClockTime::time_point wieder{}; // when to open again after it was closed
};

// Holds `ziele` open (opening again a second after the server closed one), writes what `writeOut`
// gives on every writable socket and reads (or not) what arrives.
struct Halter
{
    std::vector<Ziel> ziele;
    bool readIncoming = true;
    int rcvbuf = 0;
    std::function<std::string_view(size_t)> writeOut; // bytes for target i, empty: nothing
    long long openedCount = 0, closedCount = 0, readBack = 0, bytesWritten = 0;

    void testRun(ClockTime::time_point ende)
    {
        std::vector<pollfd> p;
        std::vector<char> puffer(1 << 16);
        while (ClockTime::now() < ende) {
            const auto jetzt = ClockTime::now();
            for (Ziel& z : ziele)
                if (z.fd < 0 && jetzt >= z.wieder) {
                    z.fd = openSocket(z.valueSource, z.port, rcvbuf);
                    ++openedCount;
                    if (z.fd < 0)
                        z.wieder = jetzt + std::chrono::seconds(1);
                }
            p.clear();
            for (const Ziel& z : ziele)
                p.push_back({z.fd, short(POLLRDHUP | (readIncoming ? POLLIN : 0) | (writeOut ? POLLOUT : 0)), 0});
            ::poll(p.data(), p.size(), 50);
            for (size_t i = 0; i < ziele.size(); ++i) {
                Ziel& z = ziele[i];
                if (z.fd < 0)
                    continue;
                bool zu = (p[i].revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
                if (!zu && (p[i].revents & POLLIN)) {
                    const ssize_t n = ::recv(z.fd, puffer.data(), puffer.size(), 0);
                    if (n > 0)
                        readBack += n;
                    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                        zu = true;
                }
                if (!zu && (p[i].revents & POLLOUT) && writeOut) {
                    const std::string_view b = writeOut(i);
                    if (!b.empty()) {
                        const ssize_t n = ::send(z.fd, b.data(), b.size(), MSG_NOSIGNAL);
                        if (n > 0)
                            bytesWritten += n;
                        else if (errno != EAGAIN && errno != EWOULDBLOCK)
                            zu = true;
                    }
                }
                if (zu) {
                    hardClose(z.fd);
                    z.fd = -1;
                    z.wieder = ClockTime::now() + std::chrono::seconds(1);
                    ++closedCount;
                }
            }
        }
        for (Ziel& z : ziele)
            if (z.fd >= 0)
                hardClose(z.fd);
    }
};

const QString kWebCode = QStringLiteral("Bühne-Nacht€7");

int angreifer(const std::string& art, quint16 mom, quint16 tag, int secondCount, quint16 web)
{
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    const auto ende = ClockTime::now() + std::chrono::seconds(secondCount);
    Halter h;
    if (art == "tagflood") {
        std::string requestsMade;
        for (int i = 0; i < 13000; ++i)
            requestsMade.append("#").append(std::to_string(i % 51 - 3)).append("\r\n");
        for (int i = 0; i < 4; ++i)
            h.ziele.push_back({-1, 2 + i, tag});
        h.writeOut = [&](size_t) { return std::string_view(requestsMade); };
        h.testRun(ende);
        std::printf("attacker tagflood: %lld requests sent, %lld replies read, %lld reconnects\n",
                    h.bytesWritten * 13000 / (long long)requestsMade.size(), h.readBack / TMwTag::VersandSize,
                    h.closedCount);
    } else if (art == "connflood") {
        long long roundCount = 0, verbunden = 0;
        std::vector<int> fds;
        while (ClockTime::now() < ende) {
            fds.clear();
            for (int i = 0; i < 200; ++i)
                fds.push_back(openSocket(2 + i % 100, i % 2 ? tag : mom));
            std::vector<pollfd> p;
            for (int fd : fds)
                p.push_back({fd, POLLOUT, 0});
            ::poll(p.data(), p.size(), 100);
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] < 0)
                    continue;
                if ((p[i].revents & POLLOUT) && !(p[i].revents & (POLLERR | POLLHUP)))
                    ++verbunden;
                hardClose(fds[i]);
            }
            ++roundCount;
        }
        std::printf("attacker connflood: %lld rounds of 200, %lld connections made and closed\n", roundCount,
                    verbunden);
    } else if (art == "idle") {
        for (int i = 0; i < 1000; ++i)
            h.ziele.push_back({-1, 2 + (i / 2) / 8, i % 2 ? tag : mom});
        h.testRun(ende);
        std::printf("attacker idle: 1000 held, %lld opened, %lld closed by the server\n", h.openedCount,
                    h.closedCount);
    } else if (art == "momnoread") {
        for (int i = 0; i < 200; ++i)
            h.ziele.push_back({-1, 2 + i / 8, mom});
        h.readIncoming = false;
        h.rcvbuf = 4096;
        h.testRun(ende);
        std::printf("attacker momnoread: 200 held, %lld opened, %lld closed by the server\n", h.openedCount,
                    h.closedCount);
    } else if (art == "garbage") {
        std::mt19937 rng(23);
        std::string randomBytes(1 << 16, '\0');
        for (char& c : randomBytes)
            c = char(rng());
        std::string lang(1 << 20, '7');
        lang.push_back('\n');
        for (int i = 0; i < 16; ++i)
            h.ziele.push_back({-1, 2 + i / 4, i % 2 ? tag : mom});
        h.writeOut = [&](size_t i) { return i % 4 < 2 ? std::string_view(randomBytes) : std::string_view(lang); };
        h.testRun(ende);
        std::printf("attacker garbage: %lld bytes sent, %lld reconnects\n", h.bytesWritten, h.closedCount);
    } else if (art == "webflood" || art == "webcodes") {
        webtest::WebHammer::Options o;
        o.port = web;
        if (art == "webflood") {
            o.mode = webtest::WebHammer::Mode::Flood;
            o.connections = 200;
            o.hosts = 100; // as connflood: two per address, so the bound per address does not hide the cost
        } else {
            o.connections = 64;
            o.hosts = 64;
            o.firstHost = 10;
            o.request = "GET /api/now HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer b64:" +
                        QStringLiteral("geraten-0000").toUtf8().toBase64().toStdString() + "\r\n\r\n";
        }
        webtest::WebHammer h(o);
        h.start(std::chrono::seconds(secondCount));
        h.join();
        std::string answers;
        for (const auto& [status, n] : h.answers())
            answers += " " + std::to_string(status) + ": " + std::to_string(n);
        std::printf("attacker %s: %lld connections made; answers%s\n", art.c_str(), h.connectionsMade(),
                    answers.empty() ? " none" : answers.c_str());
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
struct Spectator
{
    std::mutex lock;
    long long mom = 0;
    qint64 largestGap = 0;
    long long tagAsked = 0, tagAnswered = 0, tagTimeouts = 0, breaks = 0;
    QElapsedTimer seitMom;
    long long dash = 0; // the dashboard's "now" messages
    qint64 dashGap = 0;
    QElapsedTimer seitDash;

    void reset()
    {
        std::lock_guard<std::mutex> g(lock);
        mom = 0;
        largestGap = 0;
        tagAsked = tagAnswered = tagTimeouts = breaks = 0;
        dash = 0;
        dashGap = 0;
        seitMom.invalidate();
        seitDash.invalidate();
    }
};

struct Ergebnis
{
    std::string art;
    double momPerSecond = 0;
    qint64 momGap = 0;
    long long tagAsked = 0, tagAnswered = 0, tagTimedOut = 0, breaks = 0;
    double dashPerSecond = 0;
    qint64 dashGap = 0;
    qint64 tickGap = 0;
    std::string minuteRows;
    long rssStart = 0, rssMax = 0;
    int memoLines = 0;
    std::string angreifer;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 7 && std::string(argv[1]) == "--attacker")
        return angreifer(argv[2], quint16(std::atoi(argv[3])), quint16(std::atoi(argv[4])), std::atoi(argv[5]),
                         quint16(std::atoi(argv[6])));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int secondCount = 60;
    QString nur;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds")
            secondCount = std::max(5, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--only")
            nur = QString::fromLocal8Bit(argv[i + 1]);
    }

    // The measuring instance: engine, documents, day record, server window with "Protokoll" on.
    ValueDocuments docs;
    auto valueSet = std::make_unique<TMwTag>();
    FixedSamples valueSource;
    valueSource.Werte.MomF[0] = valueSource.Werte.MomF[1] = -30.0f;
    valueSource.Werte.Peak[0] = valueSource.Werte.Peak[1] = -20.0f;
    KX6Engine engine(docs, valueSource);
    engine.SetAlleWerte(valueSet.get());
    engine.SetTaggrenze(0.5);
    engine.SetStatus(hsMessung);
    engine.Pgx2009GetInfo(docs.FIniInfo);
    ValueServer valueServer;
    valueServer.setSources(MomSources{[&]() { return docs.FIniMom.GetAsString(); },
                                      [&]() { return docs.FIniDosis.GetAsString(); },
                                      [&]() { return docs.FIniInfo.GetAsString(); },
                                      [&]() { return docs.FIniKaliKori.GetAsString(); },
                                      []() { return QStringLiteral("[Allgemein]\r\nOrt=Halle\r\n\r\n"); }});
    valueServer.SetTageswerte(valueSet.get());
    TfrmServer server(valueServer, nullptr);
    server.edtPortMomentanwerte->setText(QStringLiteral("0"));
    server.edtPortTageswerte->setText(QStringLiteral("0"));
    server.cbProtokoll->setChecked(true);
    server.cbAktiv->setChecked(true);
    const quint16 momPort = server.Server().Port(ServerChannel::Mom);
    const quint16 tagPort = server.Server().Port(ServerChannel::Tag);
    // The web dashboard of the same instance, its lines in the same protocol memo.
    web::WebServer webServer;
    QString webError;
    webServer.setAccessHash(web::hashAccessCode(kWebCode));
    if (!webServer.start(QStringLiteral("127.0.0.1"), 0, &webError)) {
        std::fprintf(stderr, "web server did not start: %s\n", qPrintable(webError));
        return 1;
    }
    QObject::connect(&webServer, &web::WebServer::Protokoll, &server, &TfrmServer::DoProtokoll);
    const quint16 webPort = webServer.port();
    if (!momPort || !tagPort) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }

    qint64 tickGap = 0;
    QElapsedTimer seitTick;
    int lastMinute = -1;
    int firstFullMinute = -1;
    QList<int> closedCount; // minute indices closed while measuring the whole minute
    QTimer takt;
    takt.setTimerType(Qt::PreciseTimer);
    QObject::connect(&takt, &QTimer::timeout, [&]() {
        if (seitTick.isValid())
            tickGap = std::max(tickGap, seitTick.restart());
        else
            seitTick.start();
        engine.Timer1Timer();
        valueServer.SendValues();
        web::WebNow now;
        now.stampMs = QDateTime::currentMSecsSinceEpoch();
        now.running = true;
        webServer.publishNow(now);
        const int m = valueSet->TimeToMinute(Now());
        if (lastMinute >= 0 && m != lastMinute) {
            if (firstFullMinute < 0)
                firstFullMinute = m; // the minute the engine started in was partial
            else
                closedCount << lastMinute;
        }
        lastMinute = m;
    });
    takt.start(100);

    // The viewer.
    Spectator z;
    QThread viewerThread;
    viewerThread.start();
    QObject ctx;
    ctx.moveToThread(&viewerThread);
    TMomSocketThread* mom = nullptr;
    TTwSocketThread* tw = nullptr;
    QTimer* requestTimer = nullptr;
    QWebSocket* dashboard = nullptr;
    QMetaObject::invokeMethod(
        &ctx,
        [&]() {
            mom = TMomSocketThread::Create(QStringLiteral("127.0.0.1"), momPort, [&](const QString& text) {
                if (!text.startsWith(QLatin1String("MOM")))
                    return;
                std::lock_guard<std::mutex> g(z.lock);
                ++z.mom;
                if (z.seitMom.isValid())
                    z.largestGap = std::max(z.largestGap, z.seitMom.restart());
                else
                    z.seitMom.start();
            });
            QObject::connect(mom, &ViewerClient::connectionBroken, [&]() {
                std::lock_guard<std::mutex> g(z.lock);
                ++z.breaks;
            });
            tw = TTwSocketThread::Create(
                QStringLiteral("127.0.0.1"), tagPort,
                [&](const QByteArray& d) {
                    TMwTag t;
                    std::lock_guard<std::mutex> g(z.lock);
                    if (t.applyHalbeStundeVersandBytes(d))
                        ++z.tagAnswered;
                },
                {});
            requestTimer = new QTimer;
            auto* gefragtSeit = new QElapsedTimer;
            QObject::connect(requestTimer, &QTimer::timeout, [&, gefragtSeit]() {
                if (!tw->IsConnected())
                    return;
                std::lock_guard<std::mutex> g(z.lock);
                if (tw->pendingRequests() > 0) {
                    if (gefragtSeit->elapsed() < 2000)
                        return;
                    ++z.tagTimeouts; // no answer for 2 s: count it and ask again
                }
                if (tw->Anfordern(int(z.tagAsked % 51) - 3, nullptr)) {
                    ++z.tagAsked;
                    gefragtSeit->start();
                }
            });
            QObject::connect(requestTimer, &QObject::destroyed, [gefragtSeit]() { delete gefragtSeit; });
            requestTimer->start(300);
            // The logged-in dashboard (the code in the query, as the page sends it on its socket).
            dashboard = new QWebSocket;
            QObject::connect(dashboard, &QWebSocket::textMessageReceived, [&](const QString& m) {
                if (!m.contains(QLatin1String("\"type\":\"now\"")))
                    return;
                std::lock_guard<std::mutex> g(z.lock);
                ++z.dash;
                if (z.seitDash.isValid())
                    z.dashGap = std::max(z.dashGap, z.seitDash.restart());
                else
                    z.seitDash.start();
            });
            dashboard->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?code=%2")
                                     .arg(webPort)
                                     .arg(QString::fromLatin1(kWebCode.toUtf8().toPercentEncoding()))));
        },
        Qt::BlockingQueuedConnection);

    auto runLoop = [&](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            app.processEvents(QEventLoop::AllEvents, 50);
    };
    runLoop(3000); // connect and settle

    std::vector<Ergebnis> results;
    for (const char* art : {"none", "tagflood", "connflood", "idle", "momnoread", "garbage", "webflood", "webcodes"}) {
        if (!nur.isEmpty() && nur != QLatin1String(art))
            continue;
        // Start half a second into a clock minute, so the minute closes inside the attack.
        {
            int h = 0, m = 0, sec = 0, ms = 0;
            DecodeTime(Now(), h, m, sec, ms);
            if (secondCount >= 60)
                runLoop(((60 - sec) % 60) * 1000 + 500 - ms);
        }
        Ergebnis e;
        e.art = art;
        z.reset();
        tickGap = 0;
        closedCount.clear();
        e.rssStart = rssKiB();
        e.rssMax = e.rssStart;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QString::fromLocal8Bit(argv[0]),
                {QStringLiteral("--attacker"), QString::fromLatin1(art), QString::number(momPort),
                 QString::number(tagPort), QString::number(secondCount), QString::number(webPort)});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < qint64(secondCount) * 1000 + 10000 && p.state() != QProcess::NotRunning) {
            runLoop(200);
            e.rssMax = std::max(e.rssMax, rssKiB());
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(2000);
        }
        const double duration = t.elapsed() / 1000.0;
        e.angreifer = p.readAll().trimmed().toStdString();
        {
            std::lock_guard<std::mutex> g(z.lock);
            e.momPerSecond = z.mom / duration;
            e.momGap = z.largestGap;
            e.tagAsked = z.tagAsked;
            e.tagAnswered = z.tagAnswered;
            e.tagTimedOut = z.tagTimeouts;
            e.breaks = z.breaks;
            e.dashPerSecond = z.dash / duration;
            e.dashGap = z.dashGap;
        }
        e.tickGap = tickGap;
        for (int m : closedCount)
            e.minuteRows += std::to_string(valueSet->Minute(m).SekundenGemessen) + " ";
        e.memoLines = server.Memo1->document()->blockCount();
        results.push_back(e);
        std::printf("%-10s MOM %.2f/s, gap max %lld ms; Tag %lld asked, %lld answered, %lld timed out; viewer "
                    "link lost %lld; dashboard %.2f/s, gap max %lld ms; tick max %lld ms; minutes closed: [%s]; "
                    "RSS %ld -> max %ld MiB (+%ld); memo %d lines\n           %s\n",
                    e.art.c_str(), e.momPerSecond, (long long)e.momGap, e.tagAsked, e.tagAnswered, e.tagTimedOut,
                    e.breaks, e.dashPerSecond, (long long)e.dashGap, (long long)e.tickGap, e.minuteRows.c_str(), e.rssStart / 1024, e.rssMax / 1024,
                    (e.rssMax - e.rssStart) / 1024, e.memoLines, e.angreifer.c_str());
        std::fflush(stdout);
        runLoop(3000); // let the server settle between attacks
    }

    takt.stop();
    QMetaObject::invokeMethod(
        &ctx,
        [&]() {
            delete requestTimer;
            delete dashboard;
            delete mom;
            delete tw;
        },
        Qt::BlockingQueuedConnection);
    viewerThread.quit();
    viewerThread.wait();
    return 0;
}
