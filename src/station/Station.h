#pragma once
// A measuring instance without a screen (the program pegrix-station): the command line's role set up on a
// session the way the main window sets it up, every message on stderr (the journal under systemd), and
// the end on SIGTERM or SIGINT saving the day as closing the window does. It owns nothing but its
// wiring: the services are the session's.
//
// Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class MeasuringSession;
class TAnzeigeBereichHelper;
class TDosisHelper;

class Station : public QObject
{
    Q_OBJECT
public:
    explicit Station(MeasuringSession& session, QObject* parent = nullptr);
    ~Station() override;

    // Sets up the role of `args` (the parameters after the program name, as the windowed program takes
    // them: N, M, T or V measure with that day boundary; none means N). A measuring instance starts its
    // engine, continues the day's file or its newer backup, activates the value server and the web
    // dashboard as their sections say, loads the display setup in force and starts every output.
    // "--start" among the parameters starts the measurement at once (else Start comes from the
    // auto-start schedule). False with the reason for a role a station cannot take (viewer, file view).
    bool start(const QStringList& args, QString* error);
    // The end: the minute in progress and the day saved (as on closing the window). False when the save
    // failed; the reason went to the messages.
    bool end();

    // Where the messages go (default: stderr, one line each, prefixed "pegrix-station: ").
    std::function<void(const QString&)> message;

private:
    void say(const QString& text);
    // The display setup in force ("Form", "Setup") into the two value areas and the dose figures the
    // dashboard shows; nothing is painted.
    void applyDisplaySetup();

    MeasuringSession& m_session;
    std::unique_ptr<TAnzeigeBereichHelper> m_oben, m_unten;
    std::unique_ptr<TDosisHelper> m_dose;
};
