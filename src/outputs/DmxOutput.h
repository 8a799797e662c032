#pragma once
// DMX lights as a traffic light: step 10 of the interfaces cycle picks green, yellow or red - fixed, or by
// a measured value against two thresholds - and sends that colour's row of twelve channel values as one
// 530-byte Art-Net (ArtDmx) packet over UDP, ten times a second while an address is set. The "DMX 512"
// tab binds to it.
//
// Nothing here waits on the node: the address is resolved on each change of its text and, while a name
// does not resolve, again every few seconds, off the cycle (QHostInfo's lookup thread, answer on this
// thread), and the datagram goes out through a non-blocking
// socket. While packets cannot go - the name is being resolved or does not resolve, or the send fails -
// the colour cell says "Fehler" instead of a colour that is not shown anywhere.
//
// Main thread only.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>

class IDoseValues;
class QTimer;
class QUdpSocket;
class TCustomIniFile;
class TStringIniFile;

// Section "DMX" of the settings file. The colour choice is not stored.
struct DmxSettings
{
    static constexpr int Columns = 12; // DMX channels 1..12, grid columns 1..12
    static constexpr int GridRows = 4;   // grid rows 1..4: "Kanal", "grün", "gelb", "rot"

    QString IP;
    int Quelle = 0; // 0 "Dosis", 1 "Leq 5min", 2 "Leq 10min", 3 "Leq 30min"
    int Kanal = 0;  // channel index 0/1
    int Gelb = 0;   // thresholds
    int Rot = 0;
    // Zellen[row - 1][column - 1]: key "Cell_<column>_<row>".
    std::array<std::array<QString, Columns>, GridRows> Zellen;

    static DmxSettings load(const TCustomIniFile& ini);
    void save(TCustomIniFile& ini) const;
};

class DmxOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr int PacketSize = 530;
    static constexpr int HeaderSize = 18;
    static constexpr quint16 ArtNetPort = 6454;

    enum Farbe : int { NachPegel = 0, Gruen = 1, Gelb = 2, Rot = 3 }; // cmbDmxFarbe
    enum Zustand : int { ZGruen = 0, ZGelb = 1, ZRot = 2 };

    // `AIniDos`: the dose document, read for the Leq sources (not owned).
    explicit DmxOutput(const TStringIniFile& AIniDos, QObject* parent = nullptr);
    ~DmxOutput() override;

    // The 530-byte ArtDmx packet with its header for sub-net and universe (each modulo 16), data zero.
    static QByteArray BaueArtNetKopf(int subNet, int universe);
    // A grid cell's text as a channel value: an integer limited to 0..255; unreadable is 0.
    static int cellChannelValue(const QString& text);
    // Green, yellow above `gelb`, red above `rot` (tested last: it wins whatever the thresholds' order).
    static Zustand colourStateForValue(float currentValue, int gelb, int rot);
    static QString colourStateName(Zustand z);

    // Step 10 of the cycle (`SendeDmx`): nothing while the address text is empty.
    void SendeDmx();

    // --- configuration (the tab's controls, the settings) ---------------------------------------------
    void apply(const DmxSettings& s);
    DmxSettings settings() const;
    // The address text as typed: a literal address takes effect at once, a name when its lookup answers.
    void setIp(const QString& text);
    // Why a typed address cannot work (German), empty when it can: digits and dots that are no IPv4
    // address ("999.1.1.1") would otherwise go to the name lookup and fail without a word. Names are
    // left to the lookup; an empty text is no address (no output).
    static QString addressInputError(const QString& text);
    const QString& ip() const { return m_ipText; }
    void setFarbe(int colourValue) { m_colour = colourValue; }
    int colourValue() const { return m_colour; }
    void setQuelle(int valueSource) { m_settings.Quelle = valueSource; }
    // Sets FDmxKanalText, the dose-document section of the channel: "KANAL " + index.
    void setKanal(int channelIndex);
    const QString& kanalText() const { return FDmxKanalText; }
    void setGelb(int v) { m_settings.Gelb = v; }
    void setRot(int v) { m_settings.Rot = v; }
    // Grid cell of row 1..4, column 1..12.
    void setGridCell(int columnIndex, int textRow, const QString& text);
    QString zelle(int columnIndex, int textRow) const;
    // The main window's dose figures (not owned; may be null: the dose is then 0).
    void setDoseValues(const IDoseValues* valueSet) { m_doseValues = valueSet; }
    // Tests send to their own receiver.
    void setPort(quint16 port) { m_port = port; }
    // Pause between a lookup that gave no address and the next one (ms).
    static constexpr int LookupRetryMs = 5000;
    void setLookupRetryMs(int ms) { m_retryMs = ms; }
    // Name lookups started so far.
    int lookupCount() const { return m_lookupCount; }

    // --- what the tab shows -----------------------------------------------------------------------------
    // Row 0 of the grid: column 0 the colour sent (or "Fehler"), columns 1..12 the values.
    QString rowZero(int columnIndex) const;
    // lblDmxPegel: the watched value; updated only while sending by value.
    const QString& levelText() const { return m_levelText; }
    const QByteArray& paket() const { return FDmx; }
    // The address packets go to (null while none is resolved).
    const QHostAddress& hostAddress() const { return m_address; }
    // Datagrams handed to the network so far.
    quint64 sentCount() const { return m_sentCount; }
    bool errorMessage() const { return m_error; }

signals:
    // A name lookup answered (resolved or not).
    void addressResolved();

private:
    float currentValue() const;
    void applyAddress(const QHostAddress& hostAddress);
    void lookUp(quint64 id, const QString& host);
    void retryLookup();

    const TStringIniFile& FIniDos;
    QByteArray FDmx;
    QString FDmxKanalText = QStringLiteral("KANAL 0");
    DmxSettings m_settings;
    QString m_ipText;
    QHostAddress m_address;
    quint64 m_lookupId = 0;
    quint16 m_port = ArtNetPort;
    int m_colour = NachPegel;
    const IDoseValues* m_doseValues = nullptr;
    QUdpSocket* m_socket = nullptr;
    QTimer* m_retry = nullptr; // single shot: the next lookup of a name that gave no address
    int m_retryMs = LookupRetryMs;
    int m_lookupCount = 0;
    std::array<QString, DmxSettings::Columns + 1> m_rowZero;
    QString m_levelText;
    quint64 m_sentCount = 0;
    bool m_error = false;
};
