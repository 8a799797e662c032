#pragma once
// What a viewer does with what it receives: a message on the Mom channel replaces one of the value
// documents (or fills the protocol), a half-hour record on the Tag channel fills the day record, and a
// list of flags remembers which half-hours have arrived.
//
// Main thread only: these functions change the main window's documents and day record.

#include <QString>
#include <array>
#include <functional>

class TMwTag;
struct ValueDocuments;

enum class ViewerMessageKind {
    Unbekannt, // none of the five kinds: ignored
    Mom,
    Dos,
    Inf,
    Kal,
    Pro,
};

// Splits a received message into its kind (the first three characters) and the document text.
void splitViewerMessage(const QString& message, QString& tag, QString& text);

// Applies a received document:
//   "MOM" replaces FIniMom and copies its "JemalsGestartet" into the day record;
//   "DOS" replaces FIniDosis;
//   "KAL" replaces FIniKaliKori (the caller refills its calibration memos);
//   "INF" replaces FIniInfo and sets the day record's boundary from "Taggrenze" (default -1, ignored);
//         `firstInfo` (the main window's FFirstInfo) becomes true with the first "INF"; when this call
//         set it, `ersteInfo` is set too, so the caller applies its display setup and VU layout;
//   "PRO" goes to `protokollSetzen` (the protocol tab), when given.
ViewerMessageKind ApplyViewerMessage(const QString& tag, const QString& text, ValueDocuments& docs,
                                    TMwTag& valueSet, bool& firstInfo, bool* ersteInfo = nullptr,
                                    const std::function<void(const QString&)>& protokollSetzen = {});

// The viewer's time label: "Zeit" of section "Allgemein" of the dose document, "-" when missing.
QString viewerTimeText(const ValueDocuments& docs);

// Which half-hours (-3..47) the viewer has fetched, and how many requests failed.
class ResyncStatus
{
public:
    static constexpr int FirstHalfHour = -3;
    static constexpr int LastHalfHour = 47;

    bool Geholt(int index) const;
    void setFetched(int index, bool geholt);
    void clearAllFetched();
    // First index not fetched yet, or false when every half-hour is there.
    bool firstMissing(int& index) const;
    int fetchedCount() const;

private:
    std::array<bool, 51> m_flags{}; // slot 0 is index -3
};
