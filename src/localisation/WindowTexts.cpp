/*
 * Builds the engine and calibration dialog's (German, English) caption pairs from fixed UTF-16
 * literals on the first call and returns that same list on every later call. A caller finds a
 * caption in either column and replaces it with the other language's text.
 */
#include "localisation/WindowTexts.h"

const QList<QPair<QString, QString>>& EngineDialogTexts()
{
    // The lambda runs only on first use; C++ makes the initialisation of this function-local
    // static happen once, even with concurrent callers.
    static const QList<QPair<QString, QString>> pairs = [] {
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"Dialog schließen", u"Close dialog"},
            {u"Kalibrieren", u"Calibrate"},
            {u"Kalibrierung starten", u"Start calibration"},
            {u"Kalibrierungsergebnisse", u"Calibration results"},
            {u"Kalibrierungshistorie laden", u"Load calibration history"},
            {u"Korrekturwerte", u"Correction values"},
            {u"Korrekturwerte Historie", u"Correction values history"},
            {u"Korrekturwerte anwenden", u"Apply correction values"},
            {u"Korrekturwerte laden", u"Load correction values"},
            {u"Korrekturwerte löschen", u"Delete correction values"},
            {u"Messung am MIC", u"Measurement at the MIC"},
            {u"Messung am Mikrofonort EI", u"Measurement at the microphone position EI"},
            {u"Messung am maßgeblichen Immissionsort MIA", u"Measurement at the relevant immission point MIA"},
            {u" Dauer: ", u" Duration: "},
        };
        QList<QPair<QString, QString>> list;
        for (const auto& [german, english] : rows)
            list.append({QString::fromUtf16(german), QString::fromUtf16(english)});
        return list;
    }();
    return pairs;
}
