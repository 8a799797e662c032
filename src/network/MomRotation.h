#pragma once
// Which document the value server sends in one 100 ms cycle. The cycle counter decides: odd cycles carry
// "MOM"; even ones rotate by the counter mod 10 through "INF" (0), "DOS" (2 and 6), "KAL" (4) and
// "PRO" (8). "INF", "KAL" and "PRO" go out only when their text changed since they were last compared;
// every 24 cycles (2.4 s) the remembered texts are forgotten, so each of them is sent again within 3.4 s
// even when it never changes. A message of no more than five characters (a kind without payload) is not
// sent at all.
//
// Main thread only: the document getters read the value documents the main thread owns.

#include <QByteArray>
#include <QString>
#include <functional>

struct MomSources
{
    std::function<QString()> Mom; // text of FIniMom
    std::function<QString()> Dos; // text of FIniDosis
    std::function<QString()> Inf; // text of FIniInfo
    std::function<QString()> Kal; // text of FIniKaliKori
    std::function<QString()> Pro; // GetProtokoll of the main window
};

class MomRotation
{
public:
    // Counts the cycle and returns kind + payload of this cycle's message; empty when nothing is due.
    // Only the document that is due is asked for its text.
    QString nextMessage(const MomSources& sources);

    // The message as it goes on the wire: one byte per character + "MOM_END" CR LF LF LF, the marker on a
    // line of its own (a CR LF is put in front when the body does not end with a line break). Empty when
    // the message has no more than five characters.
    static QByteArray frameMessage(const QString& messageBody);

    qint32 Zaehler() const { return FZaehler; }
    // For tests that start the rotation at a given point.
    void SetZaehler(qint32 value) { FZaehler = value; }

private:
    static QString hole(const std::function<QString()>& f) { return f ? f() : QString(); }

    qint32 FZaehler = 0; // cycles counted while the Mom listener was active; wraps after 2^31
    QString FInf;        // last "INF" text compared
    QString FKal;
    QString FPro;
};
