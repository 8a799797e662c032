// What calibration and correction runs show (questions, messages, memo lines, the correction label)
// speaks the language chosen at the time; what they store (the histories in the .kal file) keeps the
// German words it has always been written with.

#include "KaliKoriTestSupport.h"

#include "core/MemoIni.h"
#include "localisation/Sprache.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Sets the process-wide language for one test and puts German back afterwards.
class LanguageScope
{
public:
    // Sets the language through Sprache() when the scope is built. The destructor always restores
    // 'D', not the language that was active before, so a scope opened while English is active
    // still ends in German.
    explicit LanguageScope(QChar language) { Sprache().SetSprache(language); }
    ~LanguageScope() { Sprache().SetSprache('D'); }
    // Copies are deleted so that no second destructor can reset the language while the first scope
    // is still meant to hold.
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

// Selects how the shown text is compared with the expected one. Whole needs equality. Start checks
// only a prefix, where the text goes on with details that vary. End checks only a suffix, for memo
// lines and labels that begin with a time stamp (see the label test, which cuts it off at the
// first three spaces).
enum class Match { Whole, Start, End };

struct ShownTextCase
{
    // Also serves as the gtest parameter name, so it must consist only of letters, digits and
    // underscores.
    const char* name;
    // Drives a run on a fresh rig and returns the shown text under test (empty when none was shown).
    std::function<QString(CalibrationRig&)> run;
    // Chooses the comparison made in AppearInTheChosenLanguage.
    Match match;
    bool question; // a question: the shown text ends with the request to accept anyway
    // The expected texts keep comma decimals in both languages (3,50, 0,3), so the English wording
    // changes but the number format does not.
    const char* german;
    const char* english;
};

// Returns an empty string for an empty list rather than calling first(). A run that showed nothing
// then fails the comparison instead of crashing the test.
QString firstOf(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.first();
}

// Like firstOf but takes the newest entry, which is what a memo's latest line or a run's last
// message needs.
QString lastOf(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.last();
}

// Alternating levels: every window of the evaluation spreads 0.5 dB.
void runWithSpread(CalibrationRig& rig)
{
    // The level is set before KaliStart so the run starts on 110 dB. The loop then alternates by
    // index parity, so neighbouring values differ by 110.5 − 110.0 = 0.50, above the 0.3 dB limit
    // in the expected question.
    rig.levelValue(110.0f, 110.0f);
    rig.calibrationObject->KaliStart();
    rig.runLoop([&](int i) { rig.levelValue(i % 2 ? 110.5f : 110.0f, i % 2 ? 110.5f : 110.0f); });
}

// A run that loses its input after three seconds.
void runLosingTheInput(CalibrationRig& rig, bool correction)
{
    rig.levelValue(113.2f, 113.2f);
    // A correction run is started at the MIA; a calibration run takes no point.
    if (correction)
        rig.calibrationObject->KoriStart(ksSerMIA, 50);
    else
        rig.calibrationObject->KaliStart();
    for (int i = 0; i < 30; ++i)
        rig.tick();
    // From here the source delivers nothing, and the 20 further ticks let the run notice the lost
    // input and give up.
    rig.valueSource.Liefert = false;
    for (int i = 0; i < 20; ++i)
        rig.tick();
    // Lets events that are still pending run before the caller reads the dialog's messages and
    // memo.
    QCoreApplication::processEvents();
}

// MIA 95, MIC 100, EI 90.5 / 92: KA 4.50, KC 8.00.
void measureThreePoints(CalibrationRig& rig)
{
    // Worked numbers: KA takes the MIA's first value against the EI's first, 95 − 90.5 = 4.50. KC
    // takes the MIC's second against the EI's second, 100 − 92 = 8.00.
    rig.korrektur(ksSerMIA, 95.0f, 60.0f);
    rig.korrektur(ksSerMIC, 60.0f, 100.0f);
    rig.korrektur(ksSerEI, 90.5f, 92.0f);
}

// Appended after a blank line (two CRLF) to every question, in the language of the run.
const char* const kDennochDe = "\r\n\r\nSoll die Kalibrierung dennoch angenommen werden?";
const char* const kDennochEn = "\r\n\r\nShould the calibration be accepted anyway?";

std::string withDennoch(const char* text, bool english)
{
    return std::string(text) + (english ? kDennochEn : kDennochDe);
}

// Each entry's run starts on a rig on which create() has already been called. Entries that change
// settings or the file call create() again, so that the new object reads the changed values.
const ShownTextCase kShownTexts[] = {
    {"LargeCorrectionQuestion",
     [](CalibrationRig& rig) {
         // Channel A measures 110.5 against the calibrator's 114.00, a correction of 3.50 and
         // beyond +3 dB. Channel B's 0.80 stays in range, so only one question is asked.
         rig.runCalibration(110.5f, 113.2f);
         return firstOf(rig.dialog.questionsAsked);
     },
     Match::Whole, true,
     "Kanal A: Die Kalibrierungskorrektur (3,50) liegt nicht im vorgesehenen Bereich (-3dB bis +3dB).",
     "Channel A: The calibration correction (3,50) is outside the intended range (-3 dB to +3 dB)."},
    {"SpreadQuestion",
     [](CalibrationRig& rig) {
         runWithSpread(rig);
         return firstOf(rig.dialog.questionsAsked);
     },
     Match::Whole, true, "Kanal A: Die Kalibrierungsdifferenz (0,50) liegt über 0,3 dB.",
     "Channel A: The calibration spread (0,50) is above 0,3 dB."},
    {"CalibratorLevelQuestion",
     [](CalibrationRig& rig) {
         // Pegel 91 lies below the 92 dB lower bound; create() builds an object that reads this
         // setting.
         rig.calibrationSettings.WriteString("Kalibrierung", "Pegel", "91");
         rig.create();
         rig.runCalibration(90.5f, 90.5f);
         return firstOf(rig.dialog.questionsAsked);
     },
     Match::Whole, true,
     "Kanal A: Der Kalibrierungspegel (91,00) liegt nicht im vorgesehenen Bereich (92 dB - 116 dB).",
     "Channel A: The calibrator level (91,00) is outside the intended range (92 dB - 116 dB)."},
    {"NoToneQuestion",
     [](CalibrationRig& rig) {
         rig.levelValue(113.2f, 113.2f);
         // A tone share of 0.12 on both channels appears in the question as 12 %.
         rig.valueSource.Werte.ToneShare[0] = rig.valueSource.Werte.ToneShare[1] = 0.12f;
         rig.calibrationObject->KaliStart();
         rig.runLoop();
         return firstOf(rig.dialog.questionsAsked);
     },
     Match::Whole, true,
     "Kanal A: Nur 12 % der Energie liegen in der Terz um 1000 Hz: das Signal ist wohl kein Kalibratorton.",
     "Channel A: Only 12 % of the energy lies in the third-octave band around 1000 Hz: the signal is "
     "probably "
     "not a calibrator tone."},
    {"ClippedQuestionOfChannelC",
     [](CalibrationRig& rig) {
         rig.levelValue(113.2f, 113.2f);
         // The tone share is kept high so the tone check passes and only the peak check asks. A
         // peak of 0.0 on both channels gives one question for channel A and one for channel C;
         // the second is taken only when exactly two were asked.
         rig.valueSource.Werte.ToneShare[0] = rig.valueSource.Werte.ToneShare[1] = 0.97f;
         rig.valueSource.Werte.Peak[0] = rig.valueSource.Werte.Peak[1] = 0.0f;
         rig.calibrationObject->KaliStart();
         rig.runLoop();
         return rig.dialog.questionsAsked.size() == 2 ? rig.dialog.questionsAsked[1] : QString();
     },
     Match::Whole, true, "Kanal C: Das Eingangssignal hat Vollaussteuerung erreicht.",
     "Channel C: The input signal reached full scale."},
    {"NoLevelMessage",
     [](CalibrationRig& rig) {
         rig.levelValue(113.2f, 113.2f);
         // Channel A's level is minus infinity, which the run refuses as not a valid level.
         rig.valueSource.Werte.MomF[0] = -std::numeric_limits<float>::infinity();
         rig.calibrationObject->KaliStart();
         rig.runLoop();
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false,
     "Kanal A: Es wurde kein gültiger Pegel gemessen. Die Kalibrierung wird nicht angenommen.",
     "Channel A: No valid level was measured. The calibration is not accepted."},
    {"FailedSaveMessage",
     [](CalibrationRig& rig) {
         // A plain file named "kein Ordner" takes the place where the calibration file's folder
         // would have to be, so saving fails. If that blocking file cannot be made, the run
         // returns an empty text and the case fails.
         QFile sperre(rig.dir.filePath("kein Ordner"));
         if (!sperre.open(QIODevice::WriteOnly))
             return QString();
         sperre.close();
         rig.calibrationFilePath = rig.dir.filePath("kein Ordner/Pegrix 2023.kal");
         rig.create();
         rig.runCalibration(113.2f, 113.2f);
         return firstOf(rig.dialog.userMessages);
     },
     Match::Start, false,
     "Die Kalibrierungsdatei wurde nicht gespeichert: ", "The calibration file was not saved: "},
    {"LostInputCalibrationMessage",
     [](CalibrationRig& rig) {
         runLosingTheInput(rig, false);
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false,
     "Eingang verloren: die Kalibrierung wurde abgebrochen, es wurde nichts gespeichert.",
     "Input lost: the calibration was cancelled, nothing was saved."},
    {"LostInputCalibrationMemoLine",
     [](CalibrationRig& rig) {
         runLosingTheInput(rig, false);
         return lastOf(rig.dialog.calibrationMemo);
     },
     Match::End, false,
     "   Eingang verloren: die Kalibrierung wurde abgebrochen, es wurde nichts gespeichert.",
     "   Input lost: the calibration was cancelled, nothing was saved."},
    {"CancelledCalibrationMemoLine",
     [](CalibrationRig& rig) {
         rig.levelValue(113.2f, 113.2f);
         rig.calibrationObject->KaliStart();
         for (int i = 0; i < 30; ++i)
             rig.tick();
         // Cancels after 30 ticks, while the run is still measuring; the memo's last line records
         // the cancel.
         rig.calibrationObject->cancelRun();
         return lastOf(rig.dialog.calibrationMemo);
     },
     Match::End, false, "   Kalibrierung abgebrochen, es wurde nichts gespeichert.",
     "   Calibration cancelled, nothing was saved."},
    {"LostInputCorrectionMessage",
     [](CalibrationRig& rig) {
         runLosingTheInput(rig, true);
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false,
     "Eingang verloren: die Korrekturmessung wurde abgebrochen, es wurde nichts übernommen.",
     "Input lost: the correction measurement was cancelled, nothing was taken over."},
    {"CorrectionWithoutLevelMessage",
     [](CalibrationRig& rig) {
         rig.levelValue(90.5f, 92.0f);
         // Only the second level is invalid, and the message names L(C)eq, so in this EI
         // measurement index 1 is the L(C)eq value.
         rig.valueSource.Werte.MomF[1] = -std::numeric_limits<float>::infinity();
         rig.calibrationObject->KoriStart(ksSerEI, 50);
         rig.runLoop();
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false,
     "Messung am EI, L(C)eq: Es wurde kein gültiger Pegel gemessen. Der Wert wird nicht übernommen.",
     "Measurement at the EI, L(C)eq: no valid level was measured. The value is not taken over."},
    {"CorrectionTooPositiveMessage",
     [](CalibrationRig& rig) {
         // KC = 100 − 78 = 22, more than the limit of 11.00, so the EI value is refused with that
         // message.
         rig.korrektur(ksSerMIC, 60.0f, 100.0f);
         rig.korrektur(ksSerEI, 90.5f, 78.0f);
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false, "Korrekturwert KC positiver als 11,00",
     "Correction value KC more positive than 11,00"},
    {"CorrectionTooNegativeMessage",
     [](CalibrationRig& rig) {
         // KA = 70 − 93 = −23, below −22.00.
         rig.korrektur(ksSerMIA, 70.0f, 60.0f);
         rig.korrektur(ksSerEI, 93.0f, 60.0f);
         return firstOf(rig.dialog.userMessages);
     },
     Match::Whole, false, "Korrekturwert KA negativer als -22,00",
     "Correction value KA more negative than -22,00"},
    {"AppliedCorrectionLabel",
     [](CalibrationRig& rig) {
         measureThreePoints(rig);
         rig.calibrationObject->KoriAnwenden();
         return rig.dialog.label;
     },
     Match::End, false, "   Korrekturwerte anwenden       KA: 4,50   KC: 8,00",
     "   Correction values applied       KA: 4,50   KC: 8,00"},
    {"RemovedCorrectionLabel",
     [](CalibrationRig& rig) {
         measureThreePoints(rig);
         rig.calibrationObject->KoriAnwenden();
         // Clearing after an apply sets both offsets back to 0,00, and the label reports the
         // removal.
         rig.calibrationObject->KoriClear();
         return rig.dialog.label;
     },
     Match::End, false, "   Korrekturwerte entfernt       KA: 0,00   KC: 0,00",
     "   Correction values removed       KA: 0,00   KC: 0,00"},
    {"UnreadStoredOffsetsMessage",
     [](CalibrationRig& rig) {
         // KA reads but KC does not. KoriLoad reports this, and its last user message names the
         // unreadable stored offsets.
         TStringIniFile alt;
         alt.SetFileName2(rig.calibrationFilePath);
         alt.WriteString("Korrektur", "KA", "4,50");
         alt.WriteString("Korrektur", "KC", "acht");
         if (!alt.UpdateFile())
             return QString();
         rig.create();
         rig.calibrationObject->KoriLoad();
         return lastOf(rig.dialog.userMessages);
     },
     Match::Whole, false, "Die gespeicherten Korrekturwerte sind nicht lesbar und werden nicht angewendet.",
     "The stored correction values do not read and are not applied."},
    {"UnreadFullScaleMemoLine",
     [](CalibrationRig& rig) {
         TStringIniFile alt;
         alt.SetFileName2(rig.calibrationFilePath);
         alt.WriteString("Kanal 0", "FullScale", "1x0");
         if (!alt.UpdateFile())
             return QString();
         // Cleared so that the first memo line is the one this create() writes about the
         // unreadable full scale.
         rig.dialog.calibrationMemo.clear();
         rig.create();
         return firstOf(rig.dialog.calibrationMemo);
     },
     Match::Whole, false,
     "Kalibrierungsdatei: \"FullScale\" in [Kanal 0] ist nicht lesbar (\"1x0\"); der Wert wird nicht "
     "verwendet, "
     "Kanal A gilt als nicht kalibriert.",
     "Calibration file: \"FullScale\" in [Kanal 0] does not read (\"1x0\"); the value is not used, channel A "
     "counts as not calibrated."},
};

class CalibrationShownTexts : public ::testing::TestWithParam<ShownTextCase>
{
};

// Each text once in German and once in English, on a fresh rig each.
TEST_P(CalibrationShownTexts, AppearInTheChosenLanguage)
{
    const ShownTextCase& f = GetParam();
    // German first, then English. The scope is declared before the rig, so the rig is destroyed
    // before German is restored at the end of each pass.
    for (const QChar language : {QLatin1Char('D'), QLatin1Char('E')}) {
        const bool english = language == QLatin1Char('E');
        SCOPED_TRACE(english ? "English" : "German");
        const LanguageScope scope(language);
        CalibrationRig rig;
        rig.create();
        const QString shown = f.run(rig);
        // For questions, the language's suffix is added to the expected text before the
        // comparison.
        const std::string text = f.question ? withDennoch(english ? f.english : f.german, english)
                                            : std::string(english ? f.english : f.german);
        const QString expected = QString::fromStdString(text);
        switch (f.match) {
        case Match::Whole:
            EXPECT_EQ(shown, expected);
            break;
        case Match::Start:
            EXPECT_TRUE(shown.startsWith(expected)) << shown.toStdString();
            break;
        case Match::End:
            EXPECT_TRUE(shown.endsWith(expected)) << shown.toStdString();
            break;
        }
    }
}

// One test per table entry, named after its name field.
INSTANTIATE_TEST_SUITE_P(Texts, CalibrationShownTexts, ::testing::ValuesIn(kShownTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Under English the correction history and the .kal file get the words they always had: "Korrekturwerte
// laden" relies on them to drop the apply and remove lines, and older readers of the file know no other.
TEST(CalibrationStoredLines, KeepTheirGermanWordsWhateverLanguageIsShown)
{
    CalibrationRig rig;
    rig.create();
    // The rig was created under German. Everything after this runs under English until the end of
    // the test.
    const LanguageScope english('E');
    measureThreePoints(rig);
    rig.calibrationObject->KoriAnwenden();
    rig.calibrationObject->KoriClear();
    // An MIA measurement cancelled after 20 ticks adds the sixth line: three measurements, apply,
    // remove, cancel.
    rig.levelValue(95.0f, 60.0f);
    rig.calibrationObject->KoriStart(ksSerMIA, 50);
    for (int i = 0; i < 20; ++i)
        rig.tick();
    ASSERT_TRUE(rig.calibrationObject->cancelRun());

    const QStringList& lines = rig.calibrationObject->correctionLines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_TRUE(lines[0].contains("   Messung am MIA   ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].endsWith("   Korrekturwerte anwenden       KA: 4,50   KC: 8,00"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[4].endsWith("   Korrekturwerte entfernt       KA: 0,00   KC: 0,00"))
        << lines[4].toStdString();
    EXPECT_TRUE(lines[5].endsWith("   Korrekturmessung abgebrochen, es wurde nichts übernommen."))
        << lines[5].toStdString();
    EXPECT_EQ(rig.dialog.korrekturMemo, lines);
    // Only what is shown follows the language; the label is English while the lines above stay
    // German.
    EXPECT_TRUE(rig.dialog.label.endsWith("   Correction values removed       KA: 0,00   KC: 0,00"));

    const QStringList stored = iniLines(rig.dataFile(), "Korrekturhistorie");
    // Only the history up to and including the apply was stored. The remove and the cancel did not
    // write the section again.
    ASSERT_EQ(stored.size(), 4) << "the apply stored the history up to its own line";
    EXPECT_TRUE(stored[3].endsWith("   Korrekturwerte anwenden       KA: 4,50   KC: 8,00"));

    // Loading drops the apply and remove lines, as it always did, whatever language wrote them.
    rig.calibrationObject->KoriLoad();
    // Neither the German nor the English wording of apply and remove lines may survive the load.
    for (const QString& line : rig.calibrationObject->correctionLines())
        EXPECT_FALSE(line.contains("Korrekturwerte anwenden") || line.contains("Correction values"))
            << line.toStdString();

    // The calibration history stores its lines as ever; only the marker of a rejected channel follows
    // the language of the run.
    rig.runCalibration(110.5f, 113.2f);
    const QStringList history = iniLines(rig.dataFile(), "Kalibrierungshistorie");
    ASSERT_EQ(history.size(), 3);
    EXPECT_TRUE(history[0].contains("   REJECTED   M: 110,50  D: 0,00  K:  114,00  Ä: 3,50"))
        << history[0].toStdString();
    EXPECT_TRUE(history[1].endsWith("   M: 113,20  D: 0,00  K:  114,00  Ä: 0,80  FS: 140,80"))
        << history[1].toStdString();
}

// The label of the last apply or remove is given again in the language chosen after a switch; its time
// and offsets stay.
TEST(CalibrationCorrectionLabel, FollowsTheLanguageSwitch)
{
    CalibrationRig rig;
    rig.create();
    EXPECT_TRUE(rig.calibrationObject->correctionLabelText().isEmpty()) << "nothing applied yet";
    measureThreePoints(rig);
    rig.calibrationObject->KoriAnwenden();
    const QString german = rig.calibrationObject->correctionLabelText();
    ASSERT_TRUE(german.endsWith("   Korrekturwerte anwenden       KA: 4,50   KC: 8,00"))
        << german.toStdString();
    // The time stamp is everything before the first three spaces; it must stay the same when the
    // language changes.
    const QString stamp = german.left(german.indexOf("   "));
    {
        // The block ends the English scope, so the next check sees German again.
        const LanguageScope english('E');
        EXPECT_EQ(rig.calibrationObject->correctionLabelText(),
                  stamp + "   Correction values applied       KA: 4,50   KC: 8,00");
    }
    EXPECT_EQ(rig.calibrationObject->correctionLabelText(), german);

    // A dialog bound later is given the label at once.
    ScriptedDialog later;
    // Binding a dialog hands it the current label at once. Binding back to rig.dialog means the
    // object no longer points at later, which is destroyed before rig.
    rig.calibrationObject->SetDialog(&later);
    EXPECT_EQ(later.label, german);
    rig.calibrationObject->SetDialog(&rig.dialog);
}

} // namespace
