#pragma once
// The alarm's sound, when the settings ask for it ("Grenzwertalarm", "Ton"): three short two-tone beeps,
// played by the system's player ("aplay", from alsa-utils) as a separate process. The program never waits
// for it: starting the player returns at once, a second alarm while it still plays is not queued, and a
// player that cannot start or fails is reported (fehler) where the operator looks instead of passing for
// a sound.
//
// Main thread only.

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

class AlarmTon : public QObject
{
    Q_OBJECT
public:
    explicit AlarmTon(QObject* parent = nullptr);
    ~AlarmTon() override;

    static constexpr int SampleRate = 22050;
    // The sound as a WAV file (16-bit mono PCM, SampleRate): three beeps of 880 Hz then 660 Hz, 0.15 s
    // each, with 0.1 s between the beeps and short fades, so no click.
    static QByteArray wav();

    // Plays the sound once; nothing when it still plays. False when the player could not be started
    // (fehler follows).
    bool abspielen();
    bool spielt() const { return m_player.state() != QProcess::NotRunning; }
    // The player and its arguments before the file name (tests name another program).
    void setPlayer(const QString& program, const QStringList& arguments);

signals:
    // The sound could not be played: text 3301 and the reason.
    void fehler(const QString& text);

private:
    bool writeFile();

    QProcess m_player;
    QString m_program = QStringLiteral("aplay");
    QStringList m_arguments{QStringLiteral("-q")};
    QTemporaryDir m_dir;
    QString m_file;
};
