// Texts the output services hand to the interfaces window (typed-field reasons, field names, the DMX
// colour and address texts, the limiter label) come in the language chosen when they are made.

#include "HidTestSupport.h"

#include "localisation/Sprache.h"
#include "outputs/DmxOutput.h"
#include "outputs/LimiterLink.h"
#include "outputs/TimeControlInput.h"
#include "platform/FormatSettings.h"
#include "platform/HidLayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Sets the process-wide language for one test and puts German back afterwards.
class LanguageScope
{
public:
    explicit LanguageScope(QChar language) { Sprache().SetSprache(language); }
    ~LanguageScope() { Sprache().SetSprache('D'); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

struct TextCase
{
    const char* name;
    std::function<QString()> make;
    const char* german;
    const char* english;
};

QString reason(TimeControlField field, const char* text)
{
    return timeControlInputError(field, QString::fromUtf8(text), FormatSettings());
}

const TextCase kTexts[] = {
    {"NotATime", [] { return reason(TimeControlField::UhrzeitStart, "abends"); },
     "keine Uhrzeit (hh:mm): \"abends\"", "not a time (hh:mm): \"abends\""},
    {"NotADate", [] { return reason(TimeControlField::Datum, "24.12.2026 31.02.2026"); },
     "kein Datum (TT.MM.JJJJ): \"31.02.2026\"", "not a date (DD.MM.YYYY): \"31.02.2026\""},
    {"NotAWeekday", [] { return reason(TimeControlField::NichtWochentag, "Mo Xy"); },
     "kein Wochentag (Mo Di Mi Do Fr Sa So): \"Xy\"", "not a weekday (Mo Di Mi Do Fr Sa So): \"Xy\""},
    {"NotSeconds", [] { return reason(TimeControlField::DauerSekunden, "abc"); },
     "keine Sekundenzahl: \"abc\"", "not a number of seconds: \"abc\""},
    {"UnusableCommand", [] { return reason(TimeControlField::Kommando, "X=3"); }, "nicht verwendbar: \"X=3\"",
     "not usable: \"X=3\""},
    {"CommandOutOfRange", [] { return reason(TimeControlField::Kommando, "A=140"); },
     "außerhalb 0 - 100 dB: \"A=140\"", "outside 0 - 100 dB: \"A=140\""},
    {"FieldNichtDatum", [] { return timeControlFieldName(TimeControlField::NichtDatum); }, "nicht Datum",
     "not date"},
    {"FieldUhrzeitStart", [] { return timeControlFieldName(TimeControlField::UhrzeitStart); },
     "Uhrzeit Start", "Start time"},
    {"FieldDauer", [] { return timeControlFieldName(TimeControlField::DauerSekunden); }, "Überblendzeit [s]",
     "Crossfade time [s]"},
    {"FieldKommando", [] { return timeControlFieldName(TimeControlField::Kommando); }, "Kommando", "Command"},
    {"DmxAddress", [] { return DmxOutput::addressInputError(QStringLiteral("192.168.1")); },
     "keine IP-Adresse: \"192.168.1\"", "not an IP address: \"192.168.1\""},
    {"DmxGreen", [] { return DmxOutput::colourStateName(DmxOutput::ZGruen); }, "grün", "green"},
    {"DmxYellow", [] { return DmxOutput::colourStateName(DmxOutput::ZGelb); }, "gelb", "yellow"},
    {"DmxRed", [] { return DmxOutput::colourStateName(DmxOutput::ZRot); }, "rot", "red"},
};

class OutputTexts : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(OutputTexts, ComeInTheChosenLanguage)
{
    const TextCase& f = GetParam();
    ScopedFormatSettings german(RegionalFormat::german());
    {
        const LanguageScope scope('D');
        EXPECT_EQ(f.make(), QString::fromUtf8(f.german));
    }
    const LanguageScope scope('E');
    EXPECT_EQ(f.make(), QString::fromUtf8(f.english));
}

INSTANTIATE_TEST_SUITE_P(Texts, OutputTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The label says that no limiter was found in the language chosen now, also after a switch (the link
// may have been made before the language was read from the settings); so does the ratio's tooltip.
TEST(LimiterLinkLabel, NoLimiterFoundFollowsTheLanguage)
{
    auto fake = std::make_shared<FakeHidBackend>();
    HidLayer hid(fake, 0);
    LimiterLink link(hid);
    EXPECT_EQ(link.lblLimiterSent(), QString::fromUtf8("kein Limiter gefunden"));
    const QString hintDe = link.frame(1).ratioHint(0);
    EXPECT_TRUE(hintDe.endsWith(QString::fromUtf8(" dB GainReduction pro dB über Threshold")))
        << hintDe.toStdString();
    const LanguageScope english('E');
    EXPECT_EQ(link.lblLimiterSent(), "no limiter found");
    // The ratio's tooltip keeps its number and changes its words.
    const QString number = hintDe.left(hintDe.indexOf(u' '));
    EXPECT_EQ(link.frame(1).ratioHint(0), number + " dB gain reduction per dB over threshold");
}

} // namespace
