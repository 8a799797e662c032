// Damaged XL2 logs: seeded mutations of the fixtures (bit flips, cuts, lines dropped or doubled, TABs,
// NULs, huge fields). Every run must end with a result and leave a record whose index texts are intact
// and whose minutes all lie within the measuring day it announces. Runs in the sanitizer build as well.

#include "FilesTestSupport.h"
#include "Xl2Fixture.h"
#include "files/Dateiverwaltung.h"
#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>
#include <random>

using namespace xl2test;

namespace {

QByteArray mutate(const QByteArray& in, std::mt19937& rng)
{
    QByteArray b = in;
    const auto pos = [&](qsizetype size) {
        return size <= 0 ? qsizetype(0) : qsizetype(rng() % uint32_t(size));
    };
    // The line starts, for the line-wise damage.
    const auto lineStarts = [](const QByteArray& bytes) {
        QList<qsizetype> starts{0};
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n')
                starts << i + 1;
        return starts;
    };
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds && !b.isEmpty(); ++r) {
        switch (rng() % 8) {
        case 0: { // flip a bit
            const qsizetype p = pos(b.size());
            b[p] = char(uint8_t(b[p]) ^ uint8_t(1u << (rng() % 8)));
            break;
        }
        case 1: // cut the file
            b.truncate(pos(b.size()));
            break;
        case 2: { // drop a line
            const QList<qsizetype> s = lineStarts(b);
            const qsizetype k = pos(s.size());
            const qsizetype from = s[k];
            const qsizetype to = k + 1 < s.size() ? s[k + 1] : b.size();
            b.remove(from, to - from);
            break;
        }
        case 3: { // double a line
            const QList<qsizetype> s = lineStarts(b);
            const qsizetype k = pos(s.size());
            const qsizetype from = s[k];
            const qsizetype to = k + 1 < s.size() ? s[k + 1] : b.size();
            b.insert(from, b.mid(from, to - from));
            break;
        }
        case 4: // a TAB more
            b.insert(pos(b.size() + 1), '\t');
            break;
        case 5: // NULs
            b.insert(pos(b.size() + 1), QByteArray(1 + int(rng() % 4), '\0'));
            break;
        case 6: // a huge field
            b.insert(pos(b.size() + 1), QByteArray(100000 + int(rng() % 1000), char('0' + rng() % 10)));
            break;
        case 7: { // a digit changed
            const qsizetype p = pos(b.size());
            b[p] = char('0' + rng() % 10);
            break;
        }
        }
    }
    return b;
}

void expectSound(const TMwTag& w)
{
    for (int k = TMwTag::FirstIndex; k <= TMwTag::LastIndex; ++k)
        ASSERT_EQ(w.HalbeStunde(k).Index.toString(), QStringLiteral("\r\n#%1").arg(k));
    // Every stored minute sits at its own place of the day the record's boundary defines.
    for (int m = 0; m < TMwTag::MinutesPerDay; ++m) {
        const TMwMinute& minute = w.Minute(m);
        if (minute.SekundenGemessen == 0)
            continue;
        ASSERT_EQ(int(minute.SekundenGemessen), 60);
        ASSERT_EQ(w.TimeToMinute(minute.Zeit), m);
    }
}

TEST(Xl2Fuzz, EveryDamagedLogEndsWithAResultAndASoundRecord)
{
    ScopedFormatSettings fs(RegionalFormat::german());
    Sprache().SetSprache('D');
    LogLayout kurz;
    kurz.rows = 50;
    LogLayout mitternacht;
    mitternacht.start = "2024-05-03, 09:00:00";
    mitternacht.end = "2024-05-04, 09:30:00";
    mitternacht.firstRow = EncodeDateTime(2024, 5, 3, 8, 50, 0, 0);
    mitternacht.rows = 60;
    const QList<QByteArray> fixtures{utf8WithBom(logText(kurz)), windows1252(logText(kurz)),
                                     utf8WithBom(logText(mitternacht))};
    std::mt19937 rng(20240503);
    int importiert = 0, aborted = 0;
    for (int run = 0; run < 600; ++run) {
        const QByteArray damaged = mutate(fixtures[run % fixtures.size()], rng);
        PlainMeasurementOwner o;
        const TXl2Ergebnis r = TDateiverwaltung::Xl2LogImportieren(damaged, o);
        SCOPED_TRACE(run);
        expectSound(o.valueSet);
        if (HasFatalFailure())
            return;
        // A completed import says so with the print note; one that ended leaves it empty.
        EXPECT_EQ(r.importiert, !o.printHinweis.isEmpty());
        EXPECT_TRUE(r.importiert || !r.userMessages.isEmpty());
        (r.importiert ? importiert : aborted)++;
    }
    // The mutations reach both outcomes, so the run covers the paths that store as well as those that end.
    EXPECT_GT(importiert, 50);
    EXPECT_GT(aborted, 50);
}

} // namespace
