// A connection flood on the web port while the server window writes its protocol ("Protokoll" ticked):
// the window gets the web server's lines once a second, summed up, so the main thread keeps sending "MOM"
// to a viewer five times a second without gaps. (bench_hostile runs the same for 60 s across a minute.)

#include "core/MwTag.h"
#include "core/ValueDocuments.h"
#include "network/ViewerClients.h"
#include "session/MeasuringSession.h"
#include "shell/frmServer.h"
#include "web/WebHammer.h"
#include "web/WebServer.h"
#include "web/WebTestSupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// Counts the viewer's "MOM" messages and the longest gap between two, on the viewer's own thread.
struct MomWatch
{
    std::mutex lock;
    long long count = 0;
    qint64 largestGap = 0;
    QElapsedTimer since;
    void seen()
    {
        std::lock_guard<std::mutex> g(lock);
        ++count;
        if (since.isValid())
            largestGap = std::max(largestGap, since.restart());
        else
            since.start();
    }
    void reset()
    {
        std::lock_guard<std::mutex> g(lock);
        count = 0;
        largestGap = 0;
        since.invalidate();
    }
};

TEST(WebFlood, ConnectionFloodOnTheWebPortLeavesTheViewerItsFiveMomsASecond)
{
    ValueDocuments docs;
    docs.FIniMom.WriteFloat(QStringLiteral("Kanal 0"), QStringLiteral("LS"), 85.5); // an empty "MOM" is not sent
    TMwTag day;
    ValueServer values;
    values.setSources(DocumentSources(docs, [] { return QStringLiteral("[Allgemein]\r\nOrt=Halle\r\n\r\n"); }));
    values.SetTageswerte(&day);
    TfrmServer window(values, nullptr);
    window.edtPortMomentanwerte->setText(QStringLiteral("0"));
    window.edtPortTageswerte->setText(QStringLiteral("0"));
    window.cbProtokoll->setChecked(true);
    window.cbAktiv->setChecked(true);
    const quint16 momPort = values.Port(ServerChannel::Mom);
    ASSERT_NE(momPort, 0);

    web::WebServer web;
    QString error;
    ASSERT_TRUE(web.start(QStringLiteral("127.0.0.1"), 0, &error)) << error.toStdString();
    QObject::connect(&web, &web::WebServer::Protokoll, &window, &TfrmServer::DoProtokoll);

    // The measuring cycle's send step, every 100 ms on this (the main) thread.
    QTimer cycle;
    cycle.setTimerType(Qt::PreciseTimer);
    QObject::connect(&cycle, &QTimer::timeout, [&] { values.SendValues(); });
    cycle.start(100);

    MomWatch watch;
    QThread viewerThread;
    viewerThread.start();
    QObject context;
    context.moveToThread(&viewerThread);
    TMomSocketThread* viewer = nullptr;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            viewer = TMomSocketThread::Create(QStringLiteral("127.0.0.1"), momPort, [&](const QString& text) {
                if (text.startsWith(QLatin1String("MOM")))
                    watch.seen();
            });
        },
        Qt::BlockingQueuedConnection);
    struct Cleanup
    {
        QObject& context;
        TMomSocketThread*& viewer;
        QThread& thread;
        ~Cleanup()
        {
            QMetaObject::invokeMethod(&context, [this] { delete viewer; }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    } cleanup{context, viewer, viewerThread};
    ASSERT_TRUE(webtest::waitFor([&] {
        std::lock_guard<std::mutex> g(watch.lock);
        return watch.count >= 3;
    }));

    // 200 connections from 10 addresses, opened and closed again as fast as they go: beyond the bound per
    // address and at times beyond the dashboard's 100, so many are refused.
    const int memoBefore = window.Memo1->document()->blockCount();
    watch.reset();
    webtest::WebHammer flood({webtest::WebHammer::Mode::Flood, web.port(), 200, 10, 2, {}, 10});
    QElapsedTimer clock;
    clock.start();
    flood.start(std::chrono::milliseconds(10000));
    webtest::waitFor([&] { return clock.elapsed() >= 10000; }, 11000);
    flood.join();
    const double seconds = clock.elapsed() / 1000.0;
    webtest::waitFor([&] { return clock.elapsed() >= 11500; }, 2000); // the last second's lines

    std::lock_guard<std::mutex> g(watch.lock);
    // A test machine loaded by other test programs may delay a Mom or two of fifty; a viewer starved by the
    // flood loses them by the second.
    EXPECT_GE(watch.count / seconds, 4.7) << watch.count << " in " << seconds << " s";
    EXPECT_LE(watch.largestGap, 1000);
    EXPECT_GT(flood.connectionsMade(), 500);
    // The protocol shows the flood as counts, a handful of lines a second rather than one per refusal.
    const QString memo = window.Memo1->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("Verbindungen abgewiesen (zuletzt:"))) << memo.left(2000).toStdString();
    EXPECT_LE(window.Memo1->document()->blockCount() - memoBefore, 12 * 8);
}

} // namespace
