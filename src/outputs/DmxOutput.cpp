/*
 * Drives a traffic-light state over Art-Net. DmxSettings loads and saves section "DMX": address,
 * source, channel, thresholds and a grid of cell texts. DmxOutput keeps the settings and resolves
 * the address asynchronously, with retries while it does not resolve. On each SendeDmx it picks a
 * colour state, either forced or from the measured value. It writes the channel values from grid
 * row 1 plus that state into the packet after the header, sends one UDP datagram, and keeps the
 * sent values and a status text in m_rowZero for display.
 */
#include "outputs/DmxOutput.h"

#include "core/EngineInterfaces.h"
#include "core/StringIniFile.h"
#include "localisation/Sprache.h"
#include "platform/CustomIniFile.h"
#include "platform/Formatting.h"

#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>

namespace {

const QString kSektion = QStringLiteral("DMX");

// Example: column 3 of row 2 is stored under "Cell_3_2".
QString cellKey(int columnIndex, int textRow)
{
    return QStringLiteral("Cell_%1_%2").arg(columnIndex).arg(textRow);
}

} // namespace

DmxSettings DmxSettings::load(const TCustomIniFile& ini)
{
    DmxSettings s;
    s.IP = ini.ReadString(kSektion, QStringLiteral("IP"), QString());
    s.Quelle = ini.ReadInteger(kSektion, QStringLiteral("Quelle"), 0);
    s.Kanal = ini.ReadInteger(kSektion, QStringLiteral("Kanal"), 0);
    s.Gelb = ini.ReadInteger(kSektion, QStringLiteral("gelb"), 0);
    s.Rot = ini.ReadInteger(kSektion, QStringLiteral("rot"), 0);
    // Rows and columns are 1-based in the file and 0-based in Zellen.
    for (int textRow = 1; textRow <= GridRows; ++textRow)
        for (int columnIndex = 1; columnIndex <= Columns; ++columnIndex)
            s.Zellen[textRow - 1][columnIndex - 1] =
                ini.ReadString(kSektion, cellKey(columnIndex, textRow), QString());
    return s;
}

void DmxSettings::save(TCustomIniFile& ini) const
{
    ini.WriteString(kSektion, QStringLiteral("IP"), IP);
    ini.WriteInteger(kSektion, QStringLiteral("Quelle"), Quelle);
    ini.WriteInteger(kSektion, QStringLiteral("Kanal"), Kanal);
    ini.WriteInteger(kSektion, QStringLiteral("gelb"), Gelb);
    ini.WriteInteger(kSektion, QStringLiteral("rot"), Rot);
    for (int textRow = 1; textRow <= GridRows; ++textRow)
        for (int columnIndex = 1; columnIndex <= Columns; ++columnIndex)
            ini.WriteString(kSektion, cellKey(columnIndex, textRow), Zellen[textRow - 1][columnIndex - 1]);
}

DmxOutput::DmxOutput(const TStringIniFile& AIniDos, QObject* parent)
    : QObject(parent), FIniDos(AIniDos), FDmx(BaueArtNetKopf(0, 0)), m_socket(new QUdpSocket(this)),
      m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    // The retry timer is single-shot; the lookup's answer restarts it while the name does not
    // resolve.
    connect(m_retry, &QTimer::timeout, this, &DmxOutput::retryLookup);
    // Row "Kanal" names the DMX channels until the settings say otherwise.
    for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex)
        m_settings.Zellen[0][columnIndex - 1] = QString::number(columnIndex);
}

DmxOutput::~DmxOutput() = default;

QByteArray DmxOutput::BaueArtNetKopf(int subNet, int universe)
{
    // Zero-filled, so the channel bytes that are never written are sent as 0.
    QByteArray p(PacketSize, '\0');
    const char id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};
    std::copy(id, id + 8, p.begin());
    p[8] = 0x00; // OpDmx 0x5000, low byte first
    p[9] = 0x50;
    p[10] = 0x00; // protocol version 14, high byte first
    p[11] = 0x0E;
    p[12] = 0x00; // no sequencing
    p[13] = 0x01; // physical input 1
    // Example: subNet 1 and universe 2 give 0x12. Higher bits are masked off, so 17 acts as 1.
    p[14] = static_cast<char>(((subNet & 0x0F) << 4) | (universe & 0x0F));
    p[15] = 0x00; // net
    p[16] = 0x02; // 512 channels, high byte first
    p[17] = 0x00;
    return p;
}

int DmxOutput::cellChannelValue(const QString& text)
{
    int v = 0;
    if (!TryStrToInt(text, v))
        return 0;
    // Text that does not read as an integer gives 0; "300" gives 255 and "-5" gives 0.
    return std::clamp(v, 0, 255);
}

DmxOutput::Zustand DmxOutput::colourStateForValue(float currentValue, int gelb, int rot)
{
    // Both limits are strict and red is checked last, so red wins. Example: with gelb 85 and rot
    // 95, a value of 90 is yellow, 96 is red, and exactly 85 stays green.
    Zustand z = ZGruen;
    if (currentValue > gelb)
        z = ZGelb;
    if (currentValue > rot)
        z = ZRot;
    return z;
}

QString DmxOutput::colourStateName(Zustand z)
{
    switch (z) {
    case ZGelb:
        return GetText(2843);
    case ZRot:
        return GetText(2844);
    default:
        return GetText(2842);
    }
}

void DmxOutput::apply(const DmxSettings& s)
{
    // Kanal and IP go through their setters so the section name and the address follow the new
    // values.
    m_settings = s;
    setKanal(s.Kanal);
    setIp(s.IP);
}

DmxSettings DmxOutput::settings() const
{
    DmxSettings s = m_settings;
    // IP is the text last given to setIp.
    s.IP = m_ipText;
    return s;
}

void DmxOutput::setKanal(int channelIndex)
{
    m_settings.Kanal = channelIndex;
    // Example: channel 3 gives "KANAL 3", the dose-document section that currentValue reads.
    FDmxKanalText = QStringLiteral("KANAL ") + QString::number(channelIndex);
}

void DmxOutput::setGridCell(int columnIndex, int textRow, const QString& text)
{
    if (columnIndex >= 1 && columnIndex <= DmxSettings::Columns && textRow >= 1 && textRow <= DmxSettings::GridRows)
        m_settings.Zellen[textRow - 1][columnIndex - 1] = text;
}

QString DmxOutput::zelle(int columnIndex, int textRow) const
{
    if (columnIndex >= 1 && columnIndex <= DmxSettings::Columns && textRow >= 1 && textRow <= DmxSettings::GridRows)
        return m_settings.Zellen[textRow - 1][columnIndex - 1];
    return {};
}

QString DmxOutput::rowZero(int columnIndex) const
{
    // m_rowZero slot 0 holds the status text and slots 1 to Columns the sent values, so the range
    // starts at 0.
    return columnIndex >= 0 && columnIndex <= DmxSettings::Columns ? m_rowZero[columnIndex] : QString();
}

QString DmxOutput::addressInputError(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Text made only of digits and dots, or holding ':', must parse as an address; other text is
    // taken as a host name and passes. Dotted text also needs exactly three dots, so "10.1" is
    // refused.
    const bool numeric = std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
    const bool v6 = t.contains(u':');
    if ((numeric || v6) && QHostAddress(t).isNull())
        return Format(GetText(2840), {t});
    if (numeric && t.count(u'.') != 3)
        return Format(GetText(2840), {t});
    return {};
}

void DmxOutput::setIp(const QString& text)
{
    // The same text with an address already resolved, or the same empty text, does nothing. The
    // same text still unresolved starts the lookup again.
    if (text == m_ipText && (!m_address.isNull() || text.trimmed().isEmpty()))
        return;
    m_ipText = text;
    m_address.clear();
    m_retry->stop();
    // Each new text gets a higher id, so answers for any older text are dropped.
    const quint64 id = ++m_lookupId;
    const QString host = text.trimmed();
    if (host.isEmpty())
        return;
    const QHostAddress literal(host);
    // A literal address is used at once, without a lookup.
    if (!literal.isNull()) {
        applyAddress(literal);
        return;
    }
    lookUp(id, host);
}

void DmxOutput::lookUp(quint64 id, const QString& host)
{
    // Looked up on a change of the text and again every few seconds while the name does not resolve (a
    // network that is not ready yet at auto-start), never in the cycle; an answer to an older text is dropped.
    ++m_lookupCount;
    QHostInfo::lookupHost(host, this, [this, id](const QHostInfo& info) {
        if (id != m_lookupId)
            return;
        // An IPv4 address is preferred; otherwise the first address is used.
        if (info.error() == QHostInfo::NoError) {
            const QList<QHostAddress> list = info.addresses();
            auto it = std::find_if(list.begin(), list.end(), [](const QHostAddress& a) {
                return a.protocol() == QAbstractSocket::IPv4Protocol;
            });
            if (it != list.end())
                applyAddress(*it);
            else if (!list.isEmpty())
                applyAddress(list.first());
        }
        // The retry is started whenever no address resulted, after a lookup error as well.
        if (m_address.isNull())
            m_retry->start(m_retryMs);
        // Emitted on every answer for the current text, resolved or not.
        emit addressResolved();
    });
}

void DmxOutput::retryLookup()
{
    const QString host = m_ipText.trimmed();
    // Reusing the current id lets this answer pass the check in lookUp.
    if (m_address.isNull() && !host.isEmpty())
        lookUp(m_lookupId, host);
}

void DmxOutput::applyAddress(const QHostAddress& hostAddress)
{
    m_address = hostAddress;
    // The socket is made and bound here, with the address, so the cycle's first send does not do it.
    const bool v6 = hostAddress.protocol() == QAbstractSocket::IPv6Protocol;
    // A socket already bound for the same address family is kept; only a change of family rebinds
    // it.
    if (m_socket->state() == QAbstractSocket::BoundState &&
        (m_socket->localAddress().protocol() == QAbstractSocket::IPv6Protocol) == v6)
        return;
    m_socket->abort();
    // Port 0 lets the system choose the local port.
    m_socket->bind(v6 ? QHostAddress::AnyIPv6 : QHostAddress::AnyIPv4, 0);
}

float DmxOutput::currentValue() const
{
    double v = 0.0;
    // Source 0 is the dose value of channel Kanal, 0 when no source is set. Sources 1 to 3 are Leq
    // values from the dose document's section for the channel. Any other source gives 0.
    switch (m_settings.Quelle) {
    case 0:
        v = m_doseValues ? m_doseValues->GetDosisValue(m_settings.Kanal) : 0.0f;
        break;
    case 1:
        v = FIniDos.ReadFloat(FDmxKanalText, QStringLiteral("Leq5Min"), 0.0);
        break;
    case 2:
        v = FIniDos.ReadFloat(FDmxKanalText, QStringLiteral("Leq10Min"), 0.0);
        break;
    case 3:
        v = FIniDos.ReadFloat(FDmxKanalText, QStringLiteral("Leq30Min"), 0.0);
        break;
    default:
        break;
    }
    // A value that does not read as a finite number counts as 0.
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

void DmxOutput::SendeDmx()
{
    // Without address text nothing is sent, and m_rowZero and m_error keep their last values.
    if (m_ipText.trimmed().isEmpty())
        return;
    Zustand z = ZGruen;
    // A forced colour skips reading the value and leaves m_levelText unchanged.
    switch (m_colour) {
    case Gruen:
        z = ZGruen;
        break;
    case Gelb:
        z = ZGelb;
        break;
    case Rot:
        z = ZRot;
        break;
    default: {
        const float w = currentValue();
        // Dose values show in percent and Leq values in dB.
        m_levelText =
            FormatFloat(m_settings.Quelle == 0 ? QStringLiteral("0.0 %") : QStringLiteral("0.0 dB"), w);
        z = colourStateForValue(w, m_settings.Gelb, m_settings.Rot);
        break;
    }
    }
    const auto& reihe = m_settings.Zellen[1 + z];
    for (int columnIndex = 1; columnIndex <= DmxSettings::Columns; ++columnIndex) {
        const int v = cellChannelValue(reihe[columnIndex - 1]);
        m_rowZero[columnIndex] = QString::number(v);
        // Channel bytes start right after the header: column 1 goes to byte HeaderSize.
        FDmx[HeaderSize - 1 + columnIndex] = static_cast<char>(v);
    }
    bool ok = false;
    if (!m_address.isNull()) {
        // Success means the whole datagram was written; an unresolved address counts as a failure.
        ok = m_socket->writeDatagram(FDmx, m_address, m_port) == FDmx.size();
        if (ok)
            ++m_sentCount;
    }
    m_error = !ok;
    // The status slot shows the colour's name after a send and the error text otherwise.
    m_rowZero[0] = ok ? colourStateName(z) : GetText(2841);
}
