#pragma once
// The server window ("Server (F8)"): switches the value server's two listeners on and off, keeps their
// ports and start-up choice in section "Server" of the settings file, and shows the connection events in
// its protocol memo (newest line first, only while "Protokoll" is checked). Created once in a measuring
// instance and kept until the end; the main window shows it modally and calls SendValues from the
// engine's end of cycle.
//
// Main thread only. The sockets themselves are served on the value server's own thread (TValueServer).

#include "network/ValueServer.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TCustomIniFile;
class TMwTag;
struct TValueDocuments;

class TfrmServer : public QDialog
{
    Q_OBJECT
public:
    // `settings` may be nullptr (nothing is loaded or saved). `getProtokoll` builds the "PRO" text.
    TfrmServer(TValueDocuments& docs, const TMwTag& werte, std::function<QString()> getProtokoll,
               TCustomIniFile* settings, QWidget* parent = nullptr);
    ~TfrmServer() override;

    // One step of the measuring cycle (after the documents were updated); never waits for a viewer.
    void SendValues();
    // "hh:mm:ss" + three blanks + aText as the first line of Memo1, while cbProtokoll is checked.
    void DoProtokoll(const QString& aText);

    TValueServer& Server() { return FServer; }
    // Lines Memo1 keeps; older ones are dropped.
    static constexpr int MemoMaxZeilen = 1000;
    bool IniLoaded() const { return FIniLoaded; }

    // Controls, for the main window's captions and for tests.
    QLineEdit* edtPortMomentanwerte = nullptr;
    QLineEdit* edtPortTageswerte = nullptr;
    QCheckBox* cbAktiv = nullptr;
    QCheckBox* cbProgrammstart = nullptr;
    QLabel* lblProgrammstart = nullptr;
    QCheckBox* cbProtokoll = nullptr;
    QPushButton* btnClose = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

private:
    void LoadIni();
    void SaveIni();
    void cbAktivChange(bool checked);
    // Activates both listeners; false and the error text on the first failure.
    bool aktivieren(QString& error);
    void captionsAnwenden(QChar sprache);

    TValueServer FServer; // ssMomentanwerte and ssTageswerte
    TCustomIniFile* FSettings;
    bool FIniLoaded = false;
    int FSpracheListener = 0;
};
