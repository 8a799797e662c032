// The limiter link and the relays through the real hidapi backend, without hardware: the kernel's uhid
// creates a "Limiter Z4" and an "Ampelux Salona 200" on the USB bus (hidapi lists no virtual bus), and
// what the program writes comes back here as UHID_OUTPUT, byte for byte with the report id.
//
// Needs /dev/uhid (and the hidraw nodes the kernel then creates) writable: root in CI. Without uhid in
// the kernel the test skips and says so; a /dev/uhid it may not write fails, naming the permission.

#include "outputs/HidTestSupport.h"

#include "outputs/LimiterLink.h"
#include "outputs/Relais.h"
#include "platform/HidLayer.h"

#include <gtest/gtest.h>

#include <linux/uhid.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const char* const kUhid = "/dev/uhid";

// Vendor-defined collection with one output report of `bytes` bytes and no report id (hidapi then
// sends report id 0 in front, which the kernel passes on).
QByteArray reportDescriptor(int bytes)
{
    return QByteArray::fromHex("0600ff0901a101") + QByteArray::fromHex("0902150026ff00750895") +
           QByteArray(1, char(bytes)) + QByteArray::fromHex("9102c0");
}

// One uhid device. A reader thread keeps taking the kernel's events, since a full queue drops outputs
// silently; the outputs are kept for the test.
class UhidDevice
{
public:
    ~UhidDevice() { destroy(); }

    // Opens /dev/uhid: "" on success, else why not (errno kept in `err`).
    static QString openUhid(int& fd, int& err)
    {
        fd = ::open(kUhid, O_RDWR | O_CLOEXEC);
        err = fd < 0 ? errno : 0;
        return fd < 0 ? QString::fromLocal8Bit(std::strerror(err)) : QString();
    }

    bool create(const QByteArray& name, quint16 vid, quint16 pid, const QByteArray& serial, int reportBytes)
    {
        int err = 0;
        if (!openUhid(m_fd, err).isEmpty())
            return false;
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        const QByteArray rd = reportDescriptor(reportBytes);
        std::memcpy(ev.u.create2.name, name.constData(), size_t(name.size()));
        std::memcpy(ev.u.create2.uniq, serial.constData(), size_t(serial.size()));
        std::memcpy(ev.u.create2.rd_data, rd.constData(), size_t(rd.size()));
        ev.u.create2.rd_size = quint16(rd.size());
        ev.u.create2.bus = BUS_USB;
        ev.u.create2.vendor = vid;
        ev.u.create2.product = pid;
        if (!send(ev))
            return false;
        clear();
        m_stop = false;
        m_reader = std::thread([this] { read(); });
        return true;
    }

    void destroy()
    {
        if (m_fd < 0)
            return;
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        send(ev);
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_fd);
        m_fd = -1;
    }

    QList<QByteArray> outputs() const
    {
        std::lock_guard lock(m_mutex);
        return m_outputs;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_outputs.clear();
    }

private:
    bool send(const uhid_event& ev) { return ::write(m_fd, &ev, sizeof ev) == ssize_t(sizeof ev); }

    void read()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            uhid_event ev{};
            if (::read(m_fd, &ev, sizeof ev) <= 0)
                continue;
            if (ev.type == UHID_OUTPUT) {
                const quint16 size = ev.u.output.size;
                record(QByteArray(reinterpret_cast<const char*>(ev.u.output.data),
                                  qMin<int>(size, UHID_DATA_MAX)));
            } else if (ev.type == UHID_SET_REPORT) {
                // Kernels that send output reports as SET_REPORT: the same bytes, and an answer.
                const quint16 size = ev.u.set_report.size;
                const quint32 id = ev.u.set_report.id;
                record(QByteArray(reinterpret_cast<const char*>(ev.u.set_report.data),
                                  qMin<int>(size, UHID_DATA_MAX)));
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = id;
                send(reply);
            } else if (ev.type == UHID_GET_REPORT) {
                const quint32 id = ev.u.get_report.id;
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = id;
                reply.u.get_report_reply.err = EIO;
                send(reply);
            }
        }
    }
    void record(const QByteArray& b)
    {
        std::lock_guard lock(m_mutex);
        m_outputs.append(b);
    }

    int m_fd = -1;
    std::atomic<bool> m_stop{true};
    std::thread m_reader;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_outputs;
};

class UhidEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::access(kUhid, F_OK) != 0)
            GTEST_SKIP() << "this kernel offers no uhid (" << kUhid
                         << " does not exist): nothing to test through";
        int fd = -1, err = 0;
        const QString why = UhidDevice::openUhid(fd, err);
        if (err == ENODEV || err == ENXIO)
            GTEST_SKIP() << kUhid << " exists but the kernel has no uhid driver: " << why.toStdString();
        ASSERT_GE(fd, 0) << kUhid << " is present but not writable (" << why.toStdString()
                         << "): run the test as root or give this user read and write permission on "
                         << kUhid;
        ::close(fd);
        // Ids and serials of this test alone (pid.codes test vendor), so no real device is touched.
        const QByteArray tag = QByteArray::number(qint64(::getpid()));
        ASSERT_TRUE(limiter.create("Limiter Z4", 0x1209, 0x7A01, "PGX-LIM-" + tag, 8));
        ASSERT_TRUE(relay.create("Ampelux Salona 200", 0x1209, 0x7A02, "PGX-REL-" + tag, 7));
        serialLimiter = "PGX-LIM-" + tag;
    }

    // The device's outputs once `n` have come (bounded; fewer on a time-out).
    QList<QByteArray> outputs(UhidDevice& d, int n)
    {
        waitUntil([&] { return d.outputs().size() >= n; }, 5000);
        return d.outputs();
    }

    UhidDevice limiter, relay;
    QByteArray serialLimiter;
};

} // namespace

TEST_F(UhidEndToEnd, ReportsReachTheDevicesByteForByteAndSendingResumesAfterReplugging)
{
    HidLayer hid(std::shared_ptr<HidBackend>(makeHidapiBackend()), 200);
    LimiterLink link(hid);
    RelaisOutputs relais(hid);
    QObject::connect(&link, &LimiterLink::relayDeviceFound, &relais, &RelaisOutputs::setDevice);

    QStringList removed, arrived;
    QObject::connect(&hid, &HidLayer::deviceRemoved, [&](const QString& path) { removed.append(path); });
    QObject::connect(&hid, &HidLayer::deviceArrival, [&](const QString& path) { arrived.append(path); });

    // The kernel needs a moment to publish the new hidraw nodes: discover again until the limiter opens.
    bool bereit = false;
    for (int versuch = 0; versuch < 20 && !bereit; ++versuch) {
        link.sucheHidGeraete();
        bereit = waitUntil([&] { return link.limiterOpen() && relais.deviceKnown(); }, 500);
    }
    ASSERT_TRUE(bereit) << "no hidraw node opened for the uhid devices (hidraw permissions?): "
                        << link.memQvxHid().join(" / ").toStdString();
    EXPECT_TRUE(link.deviceNameLim().startsWith("VID_1209")) << link.deviceNameLim().toStdString();

    // Limiter: defaults on channel 1, then the table's channel 4 with every field.
    link.setKanalzahl(4);
    link.setRmsModus(LimiterLink::Gemeinsam);
    link.setRmsGesamt(50);
    link.frame(1).setPegelSlider(1, 940);
    link.frame(1).setRmsSlider(1, 700);
    link.frame(1).setPeakSlider(1, 880);
    link.frame(1).setRatioSlider(1, 127);
    for (int i = 0; i < 4; ++i)
        link.timLimiterTimer();
    const QList<QByteArray> sent = outputs(limiter, 4);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[0].toHex(' '), bytes({0, 1, 0, 0, 0, 0, 0, 0, 0}).toHex(' '));
    EXPECT_EQ(sent[1].toHex(' '), link.report(2).toHex(' '));
    EXPECT_EQ(sent[2].toHex(' '), link.report(3).toHex(' '));
    EXPECT_EQ(sent[3].toHex(' '), bytes({0, 4, 0x58, 0x02, 0xC4, 0x09, 0x8E, 0xB0, 0x04}).toHex(' '));
    EXPECT_TRUE(waitUntil([&] { return link.lblLimiterSent() == "Kanal 4 versendet"; }));

    // Relays: relay 1 alone, then both; each write opens, writes and closes the device.
    relais.test(0);
    ASSERT_EQ(outputs(relay, 1).size(), 1);
    relais.test(1);
    const QList<QByteArray> geschaltet = outputs(relay, 2);
    ASSERT_EQ(geschaltet.size(), 2);
    EXPECT_EQ(geschaltet[0].toHex(' '), bytes({0, 0, 2, 0, 0, 0, 0, 0}).toHex(' '));
    EXPECT_EQ(geschaltet[1].toHex(' '), bytes({0, 0, 3, 0, 0, 0, 0, 0}).toHex(' '));
    EXPECT_TRUE(waitUntil([&] { return relais.deviceInSync(); }));

    // Unplugged: seen as removal, the limiter closes; plugged in again: arrival, it reopens and sending
    // goes on with the next channel.
    const QString key = QStringLiteral("#VID_1209&PID_7A01");
    limiter.destroy();
    ASSERT_TRUE(waitUntil([&] { return !link.limiterOpen(); }, 5000)) << "removal not seen";
    EXPECT_EQ(removed.filter(key).size(), 1) << removed.join(" / ").toStdString();
    const qsizetype arrivedBefore = arrived.filter(key).size();
    ASSERT_TRUE(limiter.create("Limiter Z4", 0x1209, 0x7A01, serialLimiter, 8));
    ASSERT_TRUE(waitUntil([&] { return link.limiterOpen(); }, 10000)) << "arrival not seen";
    EXPECT_EQ(arrived.filter(key).size(), arrivedBefore + 1) << arrived.join(" / ").toStdString();
    link.timLimiterTimer();
    const QList<QByteArray> wieder = outputs(limiter, 1);
    ASSERT_EQ(wieder.size(), 1);
    EXPECT_EQ(wieder[0].toHex(' '), link.report(link.limiterSend()).toHex(' '));
}
