// The DMX output against a real Art-Net node: the Open Lighting Architecture daemon (olad), started here
// with a private configuration that enables only its Art-Net plugin on 127.0.0.1 and patches that
// node's input port to universe 0. The packets the output sends must show up in that universe.

#include "NetTestSupport.h"

#include "core/StringIniFile.h"
#include "outputs/DmxOutput.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using nettest::warte;

namespace {

// A TCP port nobody listens on just now.
quint16 freierPort()
{
    // Listening on port 0 makes the system pick an unused port; the socket closes when s is
    // destroyed on return, which leaves the number free for olad to take.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Overwrites the file at pfad with text. On an open failure, ASSERT_TRUE returns from this helper
// only, not from the calling test.
void writeOut(const QString& pfad, const QByteArray& text)
{
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    // Read and write for owner, group and others let olad read the file when it runs as its own
    // user under root, and also rewrite it.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                     QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
}

class Olad
{
public:
    // Writes the whole configuration before starting the process, because olad reads it at start.
    // If the temporary folder could not be made, the process is never started.
    Olad()
    {
        if (!dir.isValid())
            return;
        // olad refuses to run as root: then it runs as the package's own user, who must reach the folder.
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        // Each name gets its own file, for example "e131" gives ola-e131.conf with "enabled =
        // false", so none of these plugins claims a universe or a port.
        for (const char* plugin :
             {"dummy",   "e131",    "espnet",           "ftdidmx", "gpio",     "karate",   "kinet",
              "milinst", "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",   "sandnet",
              "shownet", "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial"})
            writeOut(dir.filePath(QStringLiteral("ola-%1.conf").arg(QLatin1String(plugin))),
                      "enabled = false\n");
        writeOut(dir.filePath("ola-artnet.conf"), "enabled = true\nip = 127.0.0.1\n");
        // Art-Net device 1 of plugin 2, input port 0 -> universe 0.
        writeOut(dir.filePath("ola-port.conf"), "2-1-I-0 = 0\n");

        // httpPort is kept for get(); the RPC port is only handed to olad on its command line.
        httpPort = freierPort();
        const quint16 rpcPort = freierPort();
        QStringList args{"-c",
                         dir.path(),
                         "-p",
                         QString::number(httpPort),
                         "-r",
                         QString::number(rpcPort),
                         "--no-register-with-dns-sd",
                         "-l",
                         "3"};
        // Without NoProxy, a proxy set in the environment could take the requests meant for
        // 127.0.0.1.
        nam.setProxy(QNetworkProxy::NoProxy);
        // Merging stdout and stderr lets log() return everything olad printed, for the failure
        // messages.
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (::geteuid() == 0)
            process.start("runuser", QStringList{"-u", "olad", "--", "olad"} + args);
        else
            process.start("olad", args);
    }

    // Sends a terminate request first and waits up to 5 s. Only if olad is still running after
    // that is it killed, so olad never outlives the test.
    ~Olad()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // GET on olad's web server; empty on failure. Bounded.
    QByteArray get(const QString& pfad)
    {
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort).arg(pfad)));
        // The 2 s transfer timeout ends a stalled request inside warte's 3 s bound.
        req.setTransferTimeout(2000);
        // The unique_ptr deletes the reply on every return path, including when it never finished.
        std::unique_ptr<QNetworkReply> reply(nam.get(req));
        warte([&] { return reply->isFinished(); }, 3000);
        // A timeout and an HTTP error both give an empty array, which the test reads as "not ready
        // yet".
        if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
            return {};
        return reply->readAll();
    }

    // readAll drains the buffer, so each call returns only what arrived since the previous read.
    QString log() { return QString::fromLocal8Bit(process.readAll()); }

    // dir is declared first, so it is removed last: after the destructor body has stopped olad and
    // the process object is gone.
    QTemporaryDir dir;
    QProcess process;
    quint16 httpPort = 0;
    QNetworkAccessManager nam;
};

// The first channels of universe 0 as olad reports them.
QList<int> universum(const QByteArray& json)
{
    QList<int> valueSet;
    // Unparseable or empty JSON gives an empty object, hence an empty list.
    const QJsonArray dmx = QJsonDocument::fromJson(json).object().value("dmx").toArray();
    for (const QJsonValue& v : dmx)
        valueSet << v.toInt();
    return valueSet;
}

TEST(DmxOlad, RowArrivesInTheUniverseOfARealArtNetNode)
{
    Olad olad;
    ASSERT_TRUE(olad.dir.isValid());
    ASSERT_TRUE(olad.process.waitForStarted(5000)) << olad.process.errorString().toStdString();
    // Ends as soon as the web server answers or olad has exited, so a crash at start does not cost
    // the full 20 s.
    ASSERT_TRUE(warte(
        [&] { return !olad.get("/get_dmx?u=0").isEmpty() || olad.process.state() == QProcess::NotRunning; },
        20000));
    // Tells the two ends apart; if olad died, its log shows why.
    ASSERT_EQ(olad.process.state(), QProcess::Running) << olad.log().toStdString();

    TStringIniFile dos;
    DmxOutput dmx(dos);
    dmx.setIp(QStringLiteral("127.0.0.1"));
    dmx.setFarbe(DmxOutput::Rot);
    // The values cover both ends of the byte range, a middle value and small distinct numbers, so
    // a shifted or swapped channel shows up.
    const QList<int> reihe{255, 0, 128, 1, 2, 3, 4, 5, 6, 7, 8, 254};
    for (int k = 1; k <= 12; ++k)
        dmx.setGridCell(k, 4, QString::number(reihe[k - 1]));

    QList<int> seen;
    const bool arrived = warte(
        [&] {
            // Sending again on every poll means that packets sent before olad's node was listening
            // cannot fail the test.
            dmx.SendeDmx();
            seen = universum(olad.get("/get_dmx?u=0"));
            // Thirteen channels are needed because channel 13 is checked below.
            return seen.size() >= 13 && seen.mid(0, 12) == reihe;
        },
        20000);
    ASSERT_TRUE(arrived) << "universe 0: "
                            << QStringList([&] {
                                   QStringList s;
                                   for (int v : seen.mid(0, 16))
                                       s << QString::number(v);
                                   return s;
                               }())
                                   .join(' ')
                                   .toStdString()
                            << "\n"
                            << olad.log().toStdString();
    // Channel 13 lies past the twelve cells and must stay 0.
    EXPECT_EQ(seen[12], 0);
    EXPECT_EQ(dmx.rowZero(0), "rot");
}

} // namespace
