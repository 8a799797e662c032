#pragma once
// The level engine's window: the dialog for calibration and correction ("Dialog schließen" closes it)
// and the owner of the running engine in a measuring instance. It starts the sound card when it is
// created, runs the engine's 100 ms timer, shows the engine's values in the grid of tab "KX5 / KX6" and
// gates the calibration and correction buttons by the engine state. The engine itself (TKX6Engine) is a
// plain class; this window only forwards to it.
//
// Created by the main window:
//
//     TKX6Optionen opt;
//     opt.Soundkarte = &TSoundkarte::Instance();
//     auto* kx6 = new TfrmKX6(FDok, &FWerte, taggrenze, opt, this);
//     FSoundkarte = kx6->SoundkartenText();
//     kx6->Engine().OnRefreshAnzeige = [this] { RefreshAnzeige(); };
//     kx6->Engine().OnMinutenspeicherung = [this](int m) { ...Minutenspeicherung(m); };
//
// Main thread only.

#include "core/EngineInterfaces.h"
#include "core/KX6Engine.h"

#include <QDialog>
#include <QString>

#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class TMwTag;
struct TValueDocuments;

struct TKX6Optionen
{
    // The sound card: started when the window is created, stopped when it is destroyed. nullptr: none.
    TSoundkarte* Soundkarte = nullptr;
    // Input device name handed to the sound card's Start; empty: the default input device.
    QString Eingang;
    // A sample source used instead of the sound card (replays, tests); not owned.
    IMesswertQuelle* Quelle = nullptr;
    // Starts the 100 ms timer at creation (tests drive Timer1Timer themselves).
    bool TimerStarten = true;
};

class TfrmKX6 : public QDialog, public IKX6Anzeige
{
    Q_OBJECT
public:
    // The fixed hint beside the start message.
    static constexpr const char* Hinweis =
        "Erwartete Soundkarte: USB Audio Codec, 2 Kanäle, 44100 Hz Samplerate";

    TfrmKX6(TValueDocuments& dokumente, TMwTag* alleWerte, double taggrenze,
            const TKX6Optionen& optionen = {}, QWidget* parent = nullptr);
    ~TfrmKX6() override; // FormDestroy: stops the sound card

    TKX6Engine& Engine() { return *m_engine; }
    const TKX6Engine& Engine() const { return *m_engine; }
    // The sound card's start message (success text or error text); empty without a sound card.
    const QString& SoundkartenText() const { return m_soundkartenText; }

    // Stores the state in the engine; the buttons follow (StatusGeaendert).
    void SetStatus(THardwareStatus value) { m_engine->SetStatus(value); }
    THardwareStatus Status() const { return m_engine->Status(); }
    void SetKorrigiert(bool value) { m_engine->SetKorrigiert(value); }
    bool Korrigiert() const { return m_engine->Korrigiert(); }
    // Ticks of a correction measurement by the radio group " Dauer: ": 50, 150, 600 or 1200.
    int KorrekturDauer() const;

    // The 100 ms cycle. Nothing thrown by the engine or its hooks leaves the timer; the text of a failure
    // is shown in the initialisation memo (once per distinct text).
    void Timer1Timer();

    // IKX6Anzeige
    void WertAnzeigen(TKX6Zeile zeile, int kanal, float wert) override;
    void StatusGeaendert(THardwareStatus status) override;
    void KorrigiertGeaendert(bool korrigiert) override;

    // Controls (objectName = member name).
    QTabWidget* tcKX6 = nullptr;
    QPushButton* btnDialogSchliessen = nullptr; // "Dialog schließen"
    // "KX5 / KX6"
    QTableWidget* sgWerte = nullptr; // columns "A", "C"; rows as TKX6Zeile
    QPlainTextEdit* memInitialisierung = nullptr;
    QLabel* lblErwarteteSoundkarte = nullptr;
    // "Kalibrieren"
    QPushButton* btnKaliStart = nullptr;   // "Kalibrierung starten"
    QPushButton* btnKaliAbfrage = nullptr; // "Kalibrierungshistorie laden"
    QLabel* lblKalibrierungsergebnisse = nullptr;
    QPlainTextEdit* memKalibrierungsergebnisse = nullptr;
    // "Korrekturwerte"
    QPushButton* btnKoriMIA = nullptr; // "Messung am maßgeblichen Immissionsort MIA"
    QPushButton* btnKoriMIC = nullptr; // "Messung am MIC"
    QPushButton* btnKoriEI = nullptr;  // "Messung am Mikrofonort EI"
    QGroupBox* grpDauer = nullptr;     // " Dauer: "
    QRadioButton* rb5s = nullptr;
    QRadioButton* rb15s = nullptr;
    QRadioButton* rb1m = nullptr;
    QRadioButton* rb2m = nullptr;
    QPushButton* btnKoriAbfrage = nullptr; // "Korrekturwerte anwenden"
    QPushButton* btnKoriClear = nullptr;   // "Korrekturwerte löschen"
    QPushButton* btnKoriLaden = nullptr;   // "Korrekturwerte laden"
    QLabel* lblKorrektur = nullptr;
    QTableWidget* sgKorrektur =
        nullptr; // row title, "Ref", "Mic", "Diff"; rows "Leq A", "Leq C", "Lpeak A", "Lpeak C"
    // "Korrekturwerte Historie"
    QPlainTextEdit* memKorrekturwerte = nullptr;
    QTimer* Timer1 = nullptr;

private:
    void aufbauen();
    QWidget* seiteKX6();
    QWidget* seiteKalibrieren();
    QWidget* seiteKorrektur();
    QWidget* seiteHistorie();

    std::unique_ptr<IMesswertQuelle> m_eigeneQuelle;
    std::unique_ptr<TKX6Engine> m_engine;
    TSoundkarte* m_soundkarte = nullptr;
    QString m_soundkartenText;
    QString m_letzterFehler;
};
