#pragma once
// The rules of the reference level dialog, without the dialog: which typed characters an edit takes and
// how the two texts become reference levels. Both texts are checked before anything changes, so a bad
// text leaves both levels as they were.

#include <QChar>
#include <QString>
#include <array>

namespace bezugspegel {

// Backspace, the digits and the current decimal separator; every other typed character is dropped.
bool isCharAllowed(QChar c);

// The two levels as the dialog shows them ("0.0" with the current decimal separator).
QString Text(float levelValue);

struct Ergebnis
{
    bool Ok = false;
    std::array<float, 2> Pegel{}; // A, C in dB (only when Ok)
    QString Fehler;               // message naming the first text that does not read (only when not Ok)
    int errorField = -1;          // 0 A, 1 C
};

// Reads A first, then C, as decimal numbers with the current separator. The first text that is not a
// finite number gives the message and no levels.
Ergebnis readFrom(const QString& textA, const QString& textC);

} // namespace bezugspegel
