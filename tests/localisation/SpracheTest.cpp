/*
 * Tests TSprache: numbered texts in German and English, caption sets that windows apply to their
 * controls, listeners for language changes, the D2E word replacement, and the tables of window
 * text pairs. A new TSprache starts in German. SetSprache ignores an unknown letter such as 'X'
 * and calls listeners only on a real change, each with the new letter. Most tests use their own
 * instance; the shared Sprache() is used only where the process-wide object is under test, and its
 * language is restored afterwards.
 */
#include "localisation/Sprache.h"
#include "localisation/WindowTexts.h"

#include <QSet>

#include <QHash>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Searches the pairs in order and returns the first caption for the name; "<missing>" makes an
// absent name fail the comparison visibly rather than match an empty caption.
QString captionOf(const QList<QPair<QString, QString>>& set, const QString& name)
{
    for (const auto& [objectName, caption] : set)
    {
        if (objectName == name)
            return caption;
    }
    return QStringLiteral("<missing>");
}

// Applies a caption set to a plain name->caption map, the way the windows apply it to their controls.
void applyCaptions(QHash<QString, QString>& controls, const QList<QPair<QString, QString>>& set)
{
    // Later pairs overwrite earlier ones with the same name, and names not yet in the map are
    // added; this is how tabUebersicht appears in the map.
    for (const auto& [objectName, caption] : set)
        controls[objectName] = caption;
}

} // namespace

TEST(Sprache, StartsGermanAndTextsFollowTheLanguage)
{
    TSprache s;
    EXPECT_EQ(s.FSprache(), QLatin1Char('D'));
    EXPECT_FALSE(s.IsEnglish());
    EXPECT_EQ(s.GetText(1501), QStringLiteral("kalibriert"));
    EXPECT_EQ(s.GetText(1002), QStringLiteral("  möglicherweise Server nicht aktiviert oder keine Netzwerkverbindung."));
    // Fetched in German before the switch.
    const QString before = s.GetText(1906);
    s.SetSprache('E');
    EXPECT_TRUE(s.IsEnglish());
    EXPECT_EQ(s.GetText(1906), QStringLiteral("30 min values"));
    EXPECT_EQ(s.GetText(1603), QStringLiteral("Chan."));
    // A text fetched before the switch keeps its language.
    EXPECT_EQ(before, QStringLiteral("Halbstundenwerte"));
}

TEST(Sprache, TextsKeepQuotesLineBreaksAndBlanks)
{
    TSprache s;
    // The \r\n line break is part of the stored text.
    EXPECT_EQ(s.GetText(1005), QStringLiteral("Sie können das Programm erst dann beenden, wenn die Verbindung getrennt "
                                              "ist.\r\nSoll die Verbindung getrennt werden?"));
    EXPECT_EQ(s.GetText(1402), QStringLiteral("Datei \"%s\" existiert bereits. Überschreiben?"));
    // The trailing blanks are part of the text.
    EXPECT_EQ(s.GetText(1902), QStringLiteral("Ausdruck   "));
    s.SetSprache('E');
    EXPECT_EQ(s.GetText(1005), QStringLiteral("You can not end the program while connected.\r\nDo you want disconnect?"));
    EXPECT_EQ(s.GetText(1208), QStringLiteral("Server %s is listening on port %s"));
    EXPECT_EQ(s.GetText(1902), QStringLiteral("Printout   "));
}

TEST(Sprache, EveryNumberedTextExistsInBothLanguages)
{
    // The known ids; 1004 falls in the gap and is checked as empty in UnknownNumberGivesEmptyText.
    const int ids[] = {1001, 1002, 1003, 1005, 1007, 1101, 1102, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208,
                       1301, 1401, 1402, 1403, 1404, 1405, 1406, 1407, 1408, 1501, 1502, 1601, 1602, 1603, 1604, 1901,
                       1902, 1903, 1904, 1905, 1906, 2201, 2202};
    TSprache de;
    TSprache en;
    en.SetSprache('E');
    for (int id : ids)
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(de.GetText(id).isEmpty());
        EXPECT_FALSE(en.GetText(id).isEmpty());
        // The two languages differ for each id, so a fallback to German would fail here.
        EXPECT_NE(de.GetText(id), en.GetText(id));
    }
}

TEST(Sprache, UnknownNumberGivesEmptyText)
{
    TSprache s;
    EXPECT_TRUE(s.GetText(9999).isEmpty());
    // A gap inside the numbered range also gives an empty text.
    EXPECT_TRUE(s.GetText(1004).isEmpty());
    s.SetSprache('E');
    EXPECT_TRUE(s.GetText(9999).isEmpty());
}

TEST(Sprache, SwitchingToEnglishAndBackShowsTheGermanSet)
{
    // The main window is built with "Minutenwerte" and "Einstellungen... (F4)"; the German set differs.
    QHash<QString, QString> controls{{"tabMinutenwerte", "Minutenwerte"},
                                     {"btnMessungEinstellungen", "Einstellungen... (F4)"},
                                     {"lblProtImmissionsort", "Immissionsorte und Messpunkt"}};
    TSprache s;
    // The listener gets the new letter and applies the caption set for that letter.
    s.AddListener([&](QChar language) {
        applyCaptions(controls, s.Captions(TSprache::CaptionSet::MainWindow, language));
    });
    // The English set also adds tabUebersicht, which the map did not contain.
    s.SetSprache('E');
    EXPECT_EQ(controls["tabMinutenwerte"], QStringLiteral("Minutes"));
    EXPECT_EQ(controls["btnMessungEinstellungen"], QStringLiteral("Settings (F4)"));
    EXPECT_EQ(controls["tabUebersicht"], QStringLiteral("Overview"));
    // Switching back gives the German caption set, not the construction texts: "Einstellungen
    // (F4)" has no dots and "Immissionsort" is singular.
    s.SetSprache('D');
    EXPECT_EQ(controls["tabMinutenwerte"], QStringLiteral("Minutenwerte"));
    EXPECT_EQ(controls["btnMessungEinstellungen"], QStringLiteral("Einstellungen (F4)"));
    EXPECT_EQ(controls["lblProtImmissionsort"], QStringLiteral("Immissionsort und Messpunkt"));
    EXPECT_EQ(controls["tabUebersicht"], QStringLiteral("Übersicht"));
}

TEST(Sprache, CaptionSetsHaveTheSameControlsInBothLanguages)
{
    TSprache s;
    for (auto set : {TSprache::CaptionSet::MainWindow, TSprache::CaptionSet::ServerWindow,
                     TSprache::CaptionSet::AutostartDialog})
    {
        const auto de = s.Captions(set, 'D');
        const auto en = s.Captions(set, 'E');
        // Both languages list the same controls in the same order, so either set touches exactly
        // the same controls.
        ASSERT_EQ(de.size(), en.size());
        for (int i = 0; i < de.size(); ++i)
            EXPECT_EQ(de[i].first, en[i].first);
    }
    // The main window set has 29 entries.
    EXPECT_EQ(s.Captions(TSprache::CaptionSet::MainWindow, 'D').size(), 29);
    EXPECT_EQ(captionOf(s.Captions(TSprache::CaptionSet::MainWindow, 'E'), "cbGrafikGanzerTag"),
              QStringLiteral("Whole day in the protocol"));
}

TEST(Sprache, ServerAndAutostartCaptions)
{
    TSprache s;
    const auto serverDe = s.Captions(TSprache::CaptionSet::ServerWindow, 'D');
    const auto serverEn = s.Captions(TSprache::CaptionSet::ServerWindow, 'E');
    EXPECT_EQ(captionOf(serverDe, "cbProgrammstart"), QStringLiteral("Aktiv nach"));
    EXPECT_EQ(captionOf(serverEn, "lblProgrammstart"), QStringLiteral("start of program"));
    EXPECT_EQ(captionOf(serverEn, "btnClose"), QStringLiteral("Close"));

    const auto autoDe = s.Captions(TSprache::CaptionSet::AutostartDialog, 'D');
    const auto autoEn = s.Captions(TSprache::CaptionSet::AutostartDialog, 'E');
    EXPECT_EQ(captionOf(autoDe, "btnClose"), QStringLiteral("Schließen"));
    EXPECT_EQ(captionOf(autoDe, "StringColumn1"), QStringLiteral("Wochentag"));
    EXPECT_EQ(captionOf(autoEn, "StringColumn1"), QStringLiteral("Day of week"));
    const QStringList daysDe{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    const QStringList daysEn{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"};
    for (int row = 0; row < 7; ++row)
    {
        // The day cells are named "StringGrid1:0:<row>": column 0, rows 0 to 6.
        const QString name = QStringLiteral("StringGrid1:0:%1").arg(row);
        EXPECT_EQ(captionOf(autoDe, name), daysDe[row]);
        EXPECT_EQ(captionOf(autoEn, name), daysEn[row]);
    }
}

TEST(Sprache, ListenerIsCalledOnlyOnARealChange)
{
    TSprache s;
    QList<QChar> calls;
    // AddListener returns the id that RemoveListener takes.
    const int id = s.AddListener([&](QChar language) { calls.append(language); });
    // The language is already German, so no listener is called.
    s.SetSprache('D');
    EXPECT_TRUE(calls.isEmpty());
    s.SetSprache('E');
    // A repeated 'E' is no change, so only 'E' and then 'D' are recorded.
    s.SetSprache('E');
    s.SetSprache('D');
    EXPECT_EQ(calls, (QList<QChar>{'E', 'D'}));
    // Once removed, the listener is no longer called.
    s.RemoveListener(id);
    s.SetSprache('E');
    EXPECT_EQ(calls.size(), 2);
}

TEST(Sprache, UnknownLanguageLetterIsIgnored)
{
    TSprache s;
    int calls = 0;
    s.AddListener([&](QChar) { ++calls; });
    s.SetSprache('X');
    EXPECT_EQ(s.FSprache(), QLatin1Char('D'));
    EXPECT_EQ(calls, 0);
}

TEST(Sprache, ListenerMayRemoveItselfWhileCalled)
{
    TSprache s;
    int first = 0;
    int second = 0;
    int idFirst = 0;
    // The lambda captures idFirst by reference, and the id is assigned before any call, so the
    // listener removes itself with its own id.
    idFirst = s.AddListener([&](QChar) {
        ++first;
        s.RemoveListener(idFirst);
    });
    s.AddListener([&](QChar) { ++second; });
    s.SetSprache('E');
    // The second listener runs on both switches, although the first removed itself during the
    // first switch.
    s.SetSprache('D');
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

// One D2E case: a name used as the test's name, the input and the expected result.
struct D2ECase
{
    const char* name;
    QString input;
    QString expected;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const D2ECase& c, std::ostream* os)
{
    *os << c.name;
}

class SpracheD2E : public ::testing::TestWithParam<D2ECase>
{
};

TEST_P(SpracheD2E, ReplacesFirstOccurrenceInOrder)
{
    TSprache s;
    // D2E replaces only the first occurrence of each word ("Kanal Kanal") and matches
    // case-sensitively ("kanal" stays).
    EXPECT_EQ(s.D2E(GetParam().input), GetParam().expected);
}

// The generator uses each case's name as the test name, so names must be unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpracheD2E,
    ::testing::Values(
        D2ECase{"BlockAndChannel", "Leq im 30-Minuten-Block, Kanal A", "Leq in 30 minutes range, Channel A"},
        D2ECase{"FirstOccurrenceOnly", "Kanal Kanal", "Channel Kanal"},
        D2ECase{"Seconds", "Leq 60 Sekunden", "Leq 60 sec"},
        D2ECase{"Dose", "Dosis im 120-Minuten-Block (95 dB)", "Dose in 120 minutes range (95 dB)"},
        D2ECase{"GainReduction", "Limiter Pegelreduktion", "Limiter gain reduction"},
        D2ECase{"CaseSensitive", "kanal sekunden", "kanal sekunden"},
        D2ECase{"Unchanged", "Lpeak", "Lpeak"},
        D2ECase{"Empty", "", ""},
        D2ECase{"LevelDifference", "LCeq - LAeq 60 Sekunden", "LCeq - LAeq 60 sec"}),
    [](const ::testing::TestParamInfo<D2ECase>& info) { return std::string(info.param.name); });

TEST(Sprache, ProcessWideObjectAndShorthand)
{
    TSprache& s = Sprache();
    // Each call returns the same object.
    EXPECT_EQ(&s, &Sprache());
    // Saved so it can be restored at the end, leaving other tests with the language they expect.
    const QChar saved = s.FSprache();
    s.SetSprache('D');
    // The free GetText reads from the shared object in its current language.
    EXPECT_EQ(GetText(1601), QStringLiteral("Zeit"));
    s.SetSprache('E');
    EXPECT_EQ(GetText(1601), QStringLiteral("Time"));
    s.SetSprache(saved);
}

// A text found in two pairs could not be switched back the way it came.
TEST(Sprache, WindowTextPairsAreUnambiguousBothWays)
{
    // Checks both pair tables, the interfaces window texts and the engine dialog texts.
    for (const auto* pairs : {&TSprache::InterfacesTexts(), &EngineDialogTexts()}) {
        QSet<QString> german, english;
        for (const auto& [de, en] : *pairs) {
            EXPECT_FALSE(de.isEmpty());
            EXPECT_FALSE(en.isEmpty());
            // A German text may occur only once, and not as the English text of another pair.
            EXPECT_FALSE(german.contains(de) || english.contains(de)) << de.toStdString();
            german.insert(de);
            // A pair whose English equals its German is allowed; its text is recorded only as
            // German.
            if (en != de) {
                EXPECT_FALSE(english.contains(en) || german.contains(en)) << en.toStdString();
                english.insert(en);
            }
        }
    }
}

namespace {

// The placeholders of a text in order ("%s", "%f", "%%"), which Format fills from one argument list
// whatever the language.
QStringList placeholders(const QString& text)
{
    QStringList found;
    // Each '%' together with the next character is one placeholder, and the search resumes two
    // characters later, so "%%" counts once; "%s s von %s" gives ["%s", "%s"]. A '%' as the last
    // character is not collected.
    for (qsizetype i = text.indexOf(u'%'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'%', i + 2))
        found << text.mid(i, 2);
    return found;
}

} // namespace

// The texts of calibration and correction runs: each in both languages, different, with the same
// placeholders in the same order; the German wording of the questions and limits unchanged, as stored
// files and the event log know it.
TEST(Sprache, CalibrationTextsInBothLanguagesWithTheSamePlaceholders)
{
    struct Case
    {
        int id;
        const char* german; // the German text where its wording is fixed, nullptr otherwise
    };
    const Case cases[] = {
        {1501, "kalibriert"},
        {1503, nullptr},
        {1504, "%s s von %s"},
        {1505, "ABGELEHNT"},
        {1506, nullptr},
        {1510, "Kanal %s: "},
        {1511, "Soll die Kalibrierung dennoch angenommen werden?"},
        {1512, "Die Kalibrierungsdifferenz (%f) liegt über %s dB."},
        {1513, "Der Kalibrierungspegel (%f) liegt nicht im vorgesehenen Bereich (92 dB - 116 dB)."},
        {1514, "Die Kalibrierungskorrektur (%f) liegt nicht im vorgesehenen Bereich (-3dB bis +3dB)."},
        {1515, nullptr},
        {1516, nullptr},
        {1517, nullptr},
        {1518, nullptr},
        {1519, "Kalibrierung abgebrochen, es wurde nichts gespeichert."},
        {1520, "Korrekturmessung abgebrochen, es wurde nichts übernommen."},
        {1521, nullptr},
        {1522, nullptr},
        {1523, nullptr},
        {1524, nullptr},
        {1525, "Korrekturwert %s positiver als %f"},
        {1526, "Korrekturwert %s negativer als %f"},
        {1527, nullptr},
        {1528, nullptr},
        {1529, nullptr},
        {1530, nullptr},
        {1531, nullptr},
        {1532, "   Korrekturwerte anwenden       KA: %f   KC: %f"},
        {1533, "   Korrekturwerte entfernt       KA: %f   KC: %f"},
        {1534, "Erwartete Soundkarte: USB Audio Codec, 2 Kanäle, 44100 Hz Samplerate"},
    };
    const TSprache s;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        // Passing the language letter fetches the text regardless of the current language.
        const QString de = s.GetText(k.id, 'D');
        const QString en = s.GetText(k.id, 'E');
        EXPECT_FALSE(de.isEmpty());
        EXPECT_FALSE(en.isEmpty());
        EXPECT_NE(de, en);
        // The same placeholders in the same order, because one argument list fills both languages.
        EXPECT_EQ(placeholders(de), placeholders(en)) << de.toStdString() << " | " << en.toStdString();
        if (k.german) {
            EXPECT_EQ(de, QString::fromUtf8(k.german));
        }
        // The English text must contain no umlauts and no ß.
        EXPECT_FALSE(en.contains(u'ä') || en.contains(u'ö') || en.contains(u'ü') || en.contains(u'ß'))
            << en.toStdString();
    }
}

// The texts of the interfaces window, the output services and the engine dialog: both languages,
// different, the same placeholders; the German wording the windows have always shown.
TEST(Sprache, InterfacesAndEngineDialogTextsInBothLanguages)
{
    struct Case
    {
        int id;
        const char* german;
    };
    const Case cases[] = {
        {1705, "Unbekannter Fehler im Messzyklus"},
        {1706, "Soundkarte gestartet: "},
        {1707, "    Kanalzahl: "},
        {1708, "     Samplerate: "},
        {2803, "Kein Ziel gewählt"},
        {2804, "nicht verwendet: "},
        {2805, "Zeitsteuerung nicht gespeichert: "},
        {2806, "nicht übernommen: "},
        {2807, "Überblendung läuft: %s (%s)  %s s"},
        {2808, "  Ausführung"},
        {2809, " dB GainReduction pro dB über Threshold"},
        {2811, "kein Datum (TT.MM.JJJJ): \"%s\""},
        {2812, "kein Wochentag (Mo Di Mi Do Fr Sa So): \"%s\""},
        {2813, "keine Uhrzeit (hh%smm): \"%s\""},
        {2814, "keine Sekundenzahl: \"%s\""},
        {2815, "nicht verwendbar: \"%s\""},
        {2816, "außerhalb 0 - 100 dB: \"%s\""},
        {2820, "Datum"},
        {2821, "nicht Datum"},
        {2822, "Wochentag"},
        {2823, "nicht Wochentag"},
        {2824, "Uhrzeit Start"},
        {2825, "Überblendzeit [s]"},
        {2826, "Kommando"},
        {2830, "Kanal %s versendet"},
        {2831, "Fehler beim Senden der Limiter-Daten"},
        {2832, "kein Limiter gefunden"},
        {2840, "keine IP-Adresse: \"%s\""},
        {2850, "Ungültiger Port: \"%s\""},
        {2851, "Ungültiger Anfangspegel: \"%s\""},
        {2852, "Keine IP-Adresse"},
        {2853, "Gateway nimmt keine Daten an"},
        {2854, "Verbindung vom Gateway getrennt"},
        {2855, "Zeitüberschreitung beim Verbindungsaufbau"},
        {2856, "Verbindung beendet"},
        {2841, "Fehler"},
        {2842, "grün"},
        {2843, "gelb"},
        {2844, "rot"},
    };
    const TSprache s;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const QString de = s.GetText(k.id, 'D');
        const QString en = s.GetText(k.id, 'E');
        // Here the German wording of every case is fixed.
        EXPECT_EQ(de, QString::fromUtf8(k.german));
        EXPECT_FALSE(en.isEmpty());
        EXPECT_NE(de, en);
        EXPECT_EQ(placeholders(de), placeholders(en)) << de.toStdString() << " | " << en.toStdString();
    }
    // The field names are the captions of the fields beside them: the same pair in the window's list.
    for (int id = 2820; id <= 2826; ++id) {
        const QPair<QString, QString> pair{s.GetText(id, 'D'), s.GetText(id, 'E')};
        EXPECT_TRUE(TSprache::InterfacesTexts().contains(pair)) << id;
    }
}
