/*
 * Builds a short beep sound in memory, writes it once to a temporary directory and plays it by
 * starting an external player process. abspielen skips while the player runs, writes the file on
 * first use and starts the player with the configured arguments plus the file path. Start failures
 * and non-zero or crashed exits come back through the process signals as fehler with text 3301.
 */
#include "shell/AlarmTon.h"

#include "localisation/Sprache.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace {

void appendLe32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void appendLe16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

QByteArray AlarmTon::wav()
{
    constexpr int rate = SampleRate;
    // At 22050 Hz: 3307 samples per tone, 2205 per pause, 110 per fade.
    const int tone = rate * 15 / 100;  // 0.15 s
    const int pause = rate / 10;       // 0.1 s
    const int fade = rate / 200;       // 5 ms in and out
    QByteArray pcm;
    auto sine = [&](double hz) {
        for (int i = 0; i < tone; ++i) {
            // The envelope ramps up over the first 110 samples and down over the last 110, so each
            // tone starts and ends at zero.
            const double envelope = std::min({1.0, double(i) / fade, double(tone - 1 - i) / fade});
            const double v = 0.6 * envelope * std::sin(2.0 * std::numbers::pi * hz * i / rate);
            appendLe16(pcm, quint16(qint16(std::lround(v * 32767.0))));
        }
    };
    for (int beep = 0; beep < 3; ++beep) {
        sine(880.0);
        sine(660.0);
        // Silence is two zero bytes per sample.
        pcm.append(QByteArray(pause * 2, '\0'));
    }
    QByteArray out("RIFF");
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // samples.
    appendLe32(out, quint32(36 + pcm.size()));
    out += "WAVEfmt ";
    appendLe32(out, 16);         // fmt chunk size
    appendLe16(out, 1);          // PCM
    appendLe16(out, 1);          // mono
    appendLe32(out, rate);
    appendLe32(out, rate * 2);   // bytes per second
    appendLe16(out, 2);          // block align
    appendLe16(out, 16);         // bits per sample
    out += "data";
    appendLe32(out, quint32(pcm.size()));
    out += pcm;
    return out;
}

AlarmTon::AlarmTon(QObject* parent) : QObject(parent)
{
    connect(&m_player, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            emit fehler(GetText(3301) + m_program + QStringLiteral(": ") + m_player.errorString());
    });
    connect(&m_player, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            const QString why = QString::fromLocal8Bit(m_player.readAllStandardError()).trimmed();
            emit fehler(GetText(3301) + m_program + QStringLiteral(": ") +
                        (why.isEmpty() ? QStringLiteral("exit %1").arg(code) : why));
        }
    });
}

AlarmTon::~AlarmTon()
{
    // The sound is short; at the end it is cut off rather than waited for.
    m_player.disconnect(this);
    if (m_player.state() != QProcess::NotRunning)
        m_player.kill();
}

void AlarmTon::setPlayer(const QString& program, const QStringList& arguments)
{
    m_program = program;
    m_arguments = arguments;
}

bool AlarmTon::writeFile()
{
    // The file is written once per object and reused afterwards.
    if (!m_file.isEmpty())
        return true;
    if (!m_dir.isValid()) {
        emit fehler(GetText(3301) + m_dir.errorString());
        return false;
    }
    QFile f(m_dir.filePath(QStringLiteral("alarm.wav")));
    if (!f.open(QIODevice::WriteOnly) || f.write(wav()) < 0) {
        emit fehler(GetText(3301) + f.errorString());
        return false;
    }
    m_file = f.fileName();
    return true;
}

bool AlarmTon::abspielen()
{
    if (spielt())
        return true;
    if (!writeFile())
        return false;
    m_player.start(m_program, m_arguments + QStringList{m_file});
    // Counts as success unless the start failed outright; later failures arrive through the
    // finished signal.
    return m_player.state() != QProcess::NotRunning || m_player.error() != QProcess::FailedToStart;
}
