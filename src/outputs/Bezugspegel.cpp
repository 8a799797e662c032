/*
 * Applies the reference-level dialog's rules as free functions: a key filter, the display format,
 * and readFrom, which reads A then C and sets Ok only when both are finite numbers.
 */
#include "outputs/Bezugspegel.h"

#include "localisation/Sprache.h"
#include "platform/FormatSettings.h"
#include "platform/Formatting.h"

#include <cmath>

namespace bezugspegel {

bool isCharAllowed(QChar c)
{
    // QChar(8) is backspace, so deleting still works in the filtered edit.
    return c == QChar(8) || (c >= u'0' && c <= u'9') || c == FormatSettings().DecimalSeparator;
}

QString Text(float levelValue)
{
    return FormatFloat(QStringLiteral("0.0"), levelValue);
}

Ergebnis readFrom(const QString& textA, const QString& textC)
{
    Ergebnis e;
    const QString* texte[2] = {&textA, &textC};
    const QString nameList[2] = {QStringLiteral("A"), QStringLiteral("C")};
    for (int i = 0; i < 2; ++i) {
        double v = 0;
        // Reading stops at the first bad text. Example: A reads and C is "abc", which gives
        // errorField 1 and Ok false, while Pegel may already hold A.
        if (!TryStrToFloat(*texte[i], v) || !std::isfinite(v)) {
            e.errorField = i;
            e.Fehler = Format(GetText(2801), {nameList[i], *texte[i]});
            return e;
        }
        e.Pegel[i] = static_cast<float>(v);
    }
    e.Ok = true;
    return e;
}

} // namespace bezugspegel
