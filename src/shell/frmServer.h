#pragma once
// The server window ("Server (F8)"): switches the value server's two listeners on and off, keeps their
// ports and start-up choice in section "Server" of the settings file, and shows the connection events in
// its protocol memo (newest line first, only while "Protokoll" is checked). It configures the value server
// the session owns (the session also runs its send step in the engine's cycle and activates it at start-up
// when "Programmstart" is set); created once in a measuring instance and kept until the end, the main
// window shows it modally.
//
// Main thread only. The sockets themselves are served on the value server's own thread (ValueServer).

#include "network/ValueServer.h"

#include <QDialog>

class MeasuringSession;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCustomIniFile;

class TfrmServer : public QDialog
{
    Q_OBJECT
public:
    // `settings` may be nullptr (nothing is loaded or saved).
    TfrmServer(ValueServer& server, TCustomIniFile* settings, QWidget* parent = nullptr);
    ~TfrmServer() override;
    // "hh:mm:ss" + three blanks + aText as the first line of Memo1, while cbProtokoll is checked.
    void DoProtokoll(const QString& aText);

    ValueServer& Server() { return FServer; }
    // Lines Memo1 keeps; older ones are dropped.
    static constexpr int MemoMaxLines = 1000;
    bool IniLoaded() const { return FIniLoaded; }
    // Shows the listeners as the server has them (cbAktiv checked while both listen, the ports locked);
    // a non-empty `startError` is the session's failed start-up activation, logged as 1201.
    void showServerState(const QString& startError = QString());

    // Controls, for the main window's captions and for tests.
    QLineEdit* edtPortMomentanwerte = nullptr;
    QLineEdit* edtPortTageswerte = nullptr;
    QCheckBox* cbAktiv = nullptr;
    QCheckBox* cbProgrammstart = nullptr;
    QLabel* lblProgrammstart = nullptr;
    QCheckBox* cbProtokoll = nullptr;
    QPushButton* btnClose = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // The "Web" group: the session's web dashboard (section "Web" of the settings file). Exists once
    // bindWeb was called (measuring role). Its code lives in frmServerWeb.cpp.
    void bindWeb(MeasuringSession& session);
    QGroupBox* grpWeb = nullptr;
    QCheckBox* cbWebAktiv = nullptr;
    QLineEdit* edtWebPort = nullptr;
    QLineEdit* edtWebAdresse = nullptr;
    QLineEdit* edtWebZugang = nullptr;
    QPushButton* btnWebUebernehmen = nullptr;
    QPushButton* btnWebZugangLoeschen = nullptr;
    QLabel* lblWebStatus = nullptr;
    // Writes the group's values to section "Web" and applies them (starts, restarts or stops).
    void acceptWebSettings();

private:
    void LoadIni();
    void SaveIni();
    void cbAktivChange(bool checked);
    // Activates both listeners; false and the error text on the first failure.
    bool aktivieren(QString& error);
    void applyServerCaptions(QChar sprache);
    void showWebStatus();

    MeasuringSession* m_session = nullptr;
    bool m_loadingWebSettings = false;

    ValueServer& FServer; // ssMomentanwerte and ssTageswerte, owned by the session
    TCustomIniFile* FSettings;
    bool FIniLoaded = false;
    int FSpracheListener = 0;
};
