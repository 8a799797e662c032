#pragma once
// SIGTERM (shutdown, systemctl, kill), SIGINT (Ctrl+C in the starting terminal) and SIGHUP (the terminal
// went away) as a Qt signal on the thread that created the object, so the program can end the way
// closing its window does instead of dying with the minute in progress unsaved.
//
// The handler itself only writes the signal number into a non-blocking pipe (write() is
// async-signal-safe); a QSocketNotifier reads the pipe in the event loop and emits `received` there.
// One instance per process; it restores the previous handlers when destroyed.

#include <QObject>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (the signals then keep their defaults).
    bool isActive() const { return m_active; }

signals:
    // Once per delivered signal, in the event loop; signalNumber is SIGTERM, SIGINT or SIGHUP.
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> m_notifier; // not a Qt child: reset before the pipe closes
    bool m_active = false;
};
