// Damaged and hostile measurement files: the reader must end every read with a result, never crash, and
// never allocate what the file does not hold. A deterministic randomized-mutation run over a valid file
// (it also runs in the sanitizer build) and hand-made hostile length fields.

#include "FilesTestSupport.h"
#include "files/Dateiverwaltung.h"
#include "files/ValueStream.h"
#include "platform/FormatSettings.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

using namespace filestest;

namespace {

QByteArray validFile()
{
    PlainMeasurementOwner o;
    fillOwner(o);
    QByteArray bytes;
    EXPECT_TRUE(TDateiverwaltung::messdateiBytes(o, bytes, nullptr));
    return bytes;
}

OpenResult readInto(const QByteArray& bytes, PlainMeasurementOwner& o)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return TDateiverwaltung::DateiOeffnen(buf, o);
}

// Every half-hour's index text names its own index, whatever was read.
void expectIndicesIntact(const TMwTag& w)
{
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k)
        ASSERT_EQ(w.HalbeStunde(k).Index.toString(), QStringLiteral("\r\n#%1").arg(k));
}

QByteArray mutate(const QByteArray& in, std::mt19937& rng)
{
    QByteArray b = in;
    // Most damage goes into the typed part before the raw record, where the lengths live.
    const int typedEnd = int(b.size()) - TMwTag::RecordSize - 14;
    auto pos = [&](int size) {
        std::uniform_int_distribution<int> any(0, std::max(0, size - 1));
        std::uniform_int_distribution<int> typed(0, std::max(0, std::min(size, typedEnd) - 1));
        return (rng() % 5 != 0) ? typed(rng) : any(rng);
    };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds && !b.isEmpty(); ++r) {
        switch (rng() % 7) {
        case 0: { // flip a few bits
            const int p = pos(int(b.size()));
            b[p] = char(uint8_t(b[p]) ^ uint8_t(1u << (rng() % 8)));
            break;
        }
        case 1: // a random byte
            b[pos(int(b.size()))] = char(rng() & 0xff);
            break;
        case 2: // cut short
            b.truncate(pos(int(b.size())));
            break;
        case 3: { // an extreme 32-bit length right after some byte
            static const uint32_t extremes[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0x40000000u,
                                                0x00010000u};
            const int p = pos(int(b.size()));
            if (p + 5 <= b.size()) {
                const uint32_t v = (rng() % 2) ? extremes[rng() % 5] : uint32_t(rng());
                qToLittleEndian<uint32_t>(v, b.data() + p + 1);
            }
            break;
        }
        case 4: { // drop a chunk
            const int p = pos(int(b.size()));
            b.remove(p, 1 + int(rng() % 64));
            break;
        }
        case 5: { // insert garbage
            QByteArray g(1 + int(rng() % 16), '\0');
            for (char& c : g)
                c = char(rng() & 0xff);
            b.insert(pos(int(b.size())), g);
            break;
        }
        default: { // a type byte of every kind somewhere
            static const uint8_t types[] = {0, 2, 3, 4, 6, 12, 17, 18, 19, 20, 255};
            b[pos(int(b.size()))] = char(types[rng() % (sizeof types)]);
            break;
        }
        }
    }
    return b;
}

TEST(ReaderFuzz, MutatedFilesEndInAResultAndKeepTheRecordConsistent)
{
    ScopedFormatSettings fs{RegionalFormat::german()};
    const QByteArray valid = validFile();
    std::mt19937 rng(20261213u);
    int readBack = 0, errorMessage = 0, heading = 0;
    PlainMeasurementOwner carried; // damage read on top of earlier damage, as at start-up
    for (int i = 0; i < 3000; ++i) {
        const QByteArray bad = mutate(valid, rng);
        PlainMeasurementOwner fresh;
        const OpenResult r = readInto(bad, fresh);
        switch (r.status) {
        case OpenResult::ReadOk:
            ++readBack;
            EXPECT_TRUE(r.errorMessage.isEmpty());
            break;
        case OpenResult::Fehler:
            ++errorMessage;
            EXPECT_FALSE(r.errorMessage.isEmpty()) << "iteration " << i;
            break;
        case OpenResult::WrongHeader:
            ++heading;
            // Nothing applied.
            EXPECT_TRUE(fresh.report[ProtocolField::Veranstaltung].isEmpty());
            EXPECT_TRUE(fresh.eventLog.isEmpty());
            break;
        }
        expectIndicesIntact(fresh.valueSet);
        readInto(bad, carried);
        expectIndicesIntact(carried.valueSet);
        if (::testing::Test::HasFailure())
            FAIL() << "stopped at iteration " << i;
    }
    // The mutations reach every outcome, so the run exercises the whole reader.
    EXPECT_GT(readBack, 0);
    EXPECT_GT(errorMessage, 1000);
    EXPECT_GT(heading, 0);
}

TEST(ReaderFuzz, EveryTruncationIsAnErrorOrAForeignHeader)
{
    ScopedFormatSettings fs{RegionalFormat::german()};
    const QByteArray valid = validFile();
    const int typedEnd = int(valid.size()) - TMwTag::RecordSize - 14;
    // Every cut inside the typed part, then a sample of cuts through the raw record and the end marker.
    for (int len = 0; len < valid.size(); len += (len < typedEnd + 64 || len > valid.size() - 64) ? 1 : 997) {
        PlainMeasurementOwner o;
        const OpenResult r = readInto(valid.left(len), o);
        ASSERT_EQ(r.status, OpenResult::Fehler) << "cut at " << len;
    }
    PlainMeasurementOwner o;
    EXPECT_EQ(readInto(valid, o).status, OpenResult::ReadOk);
}

// Reads `bytes` with the address space capped a little above what the process uses, where the build
// allows it: a reader that believed a length field would fail to allocate and abort.
OpenResult readWithCappedMemory(const QByteArray& bytes, PlainMeasurementOwner& o)
{
#if defined(__SANITIZE_ADDRESS__)
    return readInto(bytes, o); // the sanitizer reserves its shadow memory; no cap possible
#else
    qint64 vmKb = 0;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmSize:"))
                vmKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    }
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    const bool capped = vmKb > 0;
    if (capped) {
        rlimit l = saved;
        l.rlim_cur = rlim_t(vmKb + 256 * 1024) * 1024; // 256 MB of room; a hostile length claims 2-4 GB
        setrlimit(RLIMIT_AS, &l);
    }
    const OpenResult r = readInto(bytes, o);
    if (capped)
        setrlimit(RLIMIT_AS, &saved);
    return r;
#endif
}

TEST(ReaderFuzz, HostileLengthFieldsAreRefusedBeforeAllocating)
{
    ScopedFormatSettings fs{RegionalFormat::german()};
    QByteArray head;
    valuestream::writeString(head, QString::fromLatin1(TDateiverwaltung::Header));
    valuestream::writeString(head, QString::fromLatin1(TDateiverwaltung::MarkerBackup));
    struct Hostile
    {
        uint8_t type;
        uint32_t length;
    };
    for (const Hostile h : {Hostile{12, 0x7fffffff}, Hostile{20, 0x7fffffff}, Hostile{18, 0x7fffffff},
                            Hostile{18, 0x40000001}, Hostile{12, 0x80000000}, Hostile{20, 0xfffffffe}}) {
        QByteArray bytes = head;
        bytes.append(char(h.type));
        char len[4];
        qToLittleEndian<uint32_t>(h.length, len);
        bytes.append(len, 4);
        bytes.append(QByteArray(64, 'a'));
        PlainMeasurementOwner o;
        const OpenResult r = readWithCappedMemory(bytes, o);
        EXPECT_EQ(r.status, OpenResult::Fehler) << int(h.type) << " " << h.length;
        EXPECT_FALSE(r.errorMessage.isEmpty());
    }
}

} // namespace
