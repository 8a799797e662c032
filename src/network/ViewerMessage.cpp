/*
 * Turns what a viewer receives into changes. splitViewerMessage cuts off the three-character kind.
 * ApplyViewerMessage routes the text into one of the documents or the protocol callback and keeps
 * the first-info flags. ResyncStatus keeps one flag per half-hour index from -3 to 47, in a fixed
 * array of 51.
 */
#include "network/ViewerMessage.h"

#include "core/MwTag.h"
#include "core/ValueDocuments.h"

void splitViewerMessage(const QString& message, QString& tag, QString& text)
{
    // A message shorter than three characters gives a short tag that matches no kind and an empty
    // text.
    tag = message.left(3);
    text = message.mid(3);
}

ViewerMessageKind ApplyViewerMessage(const QString& tag, const QString& text, ValueDocuments& docs,
                                    TMwTag& valueSet, bool& firstInfo, bool* ersteInfo,
                                    const std::function<void(const QString&)>& protokollSetzen)
{
    // Cleared first, so it is true only when this very call saw the first INF.
    if (ersteInfo)
        *ersteInfo = false;
    if (tag == QLatin1String("MOM")) {
        docs.FIniMom.SetAsString(text);
        // The day record holds the flag as 1 or 0, defaulting to 0 when the key is missing.
        valueSet.Werte.JemalsGestartet =
            docs.FIniMom.ReadBoolJN(QStringLiteral("Allgemein"), QStringLiteral("JemalsGestartet"), false)
                ? 1
                : 0;
        return ViewerMessageKind::Mom;
    }
    if (tag == QLatin1String("DOS")) {
        docs.FIniDosis.SetAsString(text);
        return ViewerMessageKind::Dos;
    }
    if (tag == QLatin1String("KAL")) {
        docs.FIniKaliKori.SetAsString(text);
        return ViewerMessageKind::Kal;
    }
    if (tag == QLatin1String("INF")) {
        docs.FIniInfo.SetAsString(text);
        // firstInfo outlives the call and belongs to the caller, so only the first INF after the
        // caller resets it reports ersteInfo.
        if (!firstInfo) {
            firstInfo = true;
            if (ersteInfo)
                *ersteInfo = true;
        }
        // The sender's number format travels with the text; a boundary that does not parse here reads as
        // -1 and leaves the viewer's own.
        valueSet.SetTaggrenze(
            docs.FIniInfo.ReadFloat(QStringLiteral("Allgemein"), QStringLiteral("Taggrenze"), -1.0));
        return ViewerMessageKind::Inf;
    }
    if (tag == QLatin1String("PRO")) {
        if (protokollSetzen)
            protokollSetzen(text);
        return ViewerMessageKind::Pro;
    }
    return ViewerMessageKind::Unbekannt;
}

QString viewerTimeText(const ValueDocuments& docs)
{
    return docs.FIniDosis.ReadString(QStringLiteral("Allgemein"), QStringLiteral("Zeit"),
                                     QStringLiteral("-"));
}

bool ResyncStatus::Geholt(int index) const
{
    // Indexes are shifted by three: -3 uses slot 0, 47 uses slot 50. Any index outside that range
    // reads as not fetched.
    return index >= FirstHalfHour && index <= LastHalfHour && m_flags[size_t(index - FirstHalfHour)];
}

void ResyncStatus::setFetched(int index, bool geholt)
{
    // Out-of-range indexes are ignored, so a bad index from a record changes no flag.
    if (index >= FirstHalfHour && index <= LastHalfHour)
        m_flags[size_t(index - FirstHalfHour)] = geholt;
}

void ResyncStatus::clearAllFetched()
{
    m_flags.fill(false);
}

bool ResyncStatus::firstMissing(int& index) const
{
    // The scan starts at -3, so earlier half-hours are always requested before later ones.
    for (int k = FirstHalfHour; k <= LastHalfHour; ++k)
        if (!m_flags[size_t(k - FirstHalfHour)]) {
            index = k;
            return true;
        }
    return false;
}

int ResyncStatus::fetchedCount() const
{
    int n = 0;
    for (bool f : m_flags)
        n += f ? 1 : 0;
    return n;
}
