// The alarm's sound: the WAV it plays, and that a player which cannot start or fails is reported instead
// of passing for a sound, without the program waiting for it.

#include "shell/AlarmTon.h"

#include "localisation/Sprache.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

quint32 le32(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint16 le16(const QByteArray& b, int at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

TEST(AlarmTon, WavIsSixteenBitMonoPcmWithThreeBeepsAndNoClick)
{
    const QByteArray w = AlarmTon::wav();
    ASSERT_GT(w.size(), 44);
    EXPECT_EQ(w.left(4), QByteArray("RIFF"));
    EXPECT_EQ(le32(w, 4), quint32(w.size() - 8));
    EXPECT_EQ(w.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(le32(w, 16), 16u);
    EXPECT_EQ(le16(w, 20), 1);  // PCM
    EXPECT_EQ(le16(w, 22), 1);  // mono
    EXPECT_EQ(le32(w, 24), quint32(AlarmTon::SampleRate));
    EXPECT_EQ(le32(w, 28), quint32(AlarmTon::SampleRate * 2));
    EXPECT_EQ(le16(w, 32), 2);
    EXPECT_EQ(le16(w, 34), 16);
    EXPECT_EQ(w.mid(36, 4), QByteArray("data"));
    const int n = int(le32(w, 40)) / 2;
    ASSERT_EQ(w.size(), 44 + n * 2);
    // Three times (two tones of 0.15 s and a pause of 0.1 s).
    const int tone = AlarmTon::SampleRate * 15 / 100;
    const int pause = AlarmTon::SampleRate / 10;
    EXPECT_EQ(n, 3 * (2 * tone + pause));
    int peak = 0;
    int sounding = 0;
    for (int i = 0; i < n; ++i) {
        const int v = qint16(le16(w, 44 + 2 * i));
        peak = std::max(peak, std::abs(v));
        sounding += std::abs(v) > 1000;
    }
    EXPECT_GT(peak, 15000);    // loud enough to be heard
    EXPECT_LE(peak, 19661);    // 0.6 of full scale: no clipping
    EXPECT_GT(sounding, n / 3);
    // It starts and ends in silence, so it does not click.
    EXPECT_LT(std::abs(int(qint16(le16(w, 44)))), 100);
    EXPECT_EQ(qint16(le16(w, 44 + 2 * (n - 1))), 0);
}

// A player that is not there: reported with text 3301 and the reason.
TEST(AlarmTon, PlayerThatCannotStartIsReported)
{
    Sprache().SetSprache('D');
    AlarmTon ton;
    ton.setPlayer(QStringLiteral("/nonexistent/player-of-pegrix"), {});
    QSignalSpy fehler(&ton, &AlarmTon::fehler);
    ton.abspielen(); // reported at once or when the start fails, depending on the platform
    ASSERT_TRUE(fehler.count() > 0 || fehler.wait(5000));
    EXPECT_FALSE(ton.spielt());
    EXPECT_TRUE(fehler.at(0).at(0).toString().startsWith(GetText(3301))) << fehler.at(0).at(0).toString().toStdString();
}

// A player that fails (exit status not 0) is reported; one that works is not. While one plays, a second
// alarm starts no second player.
TEST(AlarmTon, FailingPlayerIsReportedAndAWorkingOneIsNot)
{
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sh.isEmpty());
    {
        AlarmTon ton;
        ton.setPlayer(sh, {QStringLiteral("-c"), QStringLiteral("echo 'no such card' >&2; exit 1"), QStringLiteral("x")});
        QSignalSpy fehler(&ton, &AlarmTon::fehler);
        EXPECT_TRUE(ton.abspielen());
        ASSERT_TRUE(fehler.wait(5000));
        EXPECT_EQ(fehler.at(0).at(0).toString(), GetText(3301) + sh + QStringLiteral(": no such card"));
    }
    {
        AlarmTon ton;
        // The file name comes last: the "player" checks it is a WAV and then lingers a moment.
        ton.setPlayer(sh, {QStringLiteral("-c"), QStringLiteral("head -c 4 \"$1\" | grep -q RIFF && sleep 0.3"),
                           QStringLiteral("x")});
        QSignalSpy fehler(&ton, &AlarmTon::fehler);
        EXPECT_TRUE(ton.abspielen());
        EXPECT_TRUE(ton.spielt());
        EXPECT_TRUE(ton.abspielen()); // still playing: nothing new started
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ton.spielt(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(fehler.count(), 0) << fehler.value(0).value(0).toString().toStdString();
    }
}

} // namespace
