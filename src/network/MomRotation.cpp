#include "network/MomRotation.h"

#include "network/WireText.h"

QString MomRotation::nextMessage(const MomSources& sources)
{
    // Wrap like a 32-bit register instead of overflowing (signed overflow is undefined in C++).
    FZaehler = qint32(quint32(FZaehler) + 1u);
    const qint32 n = FZaehler;

    if (n % 2 != 0)
        return QStringLiteral("MOM") + hole(sources.Mom);

    if (n % 24 == 0) {
        FInf.clear();
        FKal.clear();
        FPro.clear();
    }

    // An unchanged document contributes an empty payload; the compared text is remembered either way.
    auto ifChanged = [](const QString& text, QString& zuletzt) {
        const bool modifiedAt = text != zuletzt;
        zuletzt = text;
        return modifiedAt ? text : QString();
    };

    switch (n % 10) {
    case 0:
        return QStringLiteral("INF") + ifChanged(hole(sources.Inf), FInf);
    case 2:
    case 6:
    case -2:
    case -6:
        return QStringLiteral("DOS") + hole(sources.Dos);
    case 4:
    case -4:
        return QStringLiteral("KAL") + ifChanged(hole(sources.Kal), FKal);
    case 8:
    case -8:
        return QStringLiteral("PRO") + ifChanged(hole(sources.Pro), FPro);
    default:
        return QString();
    }
}

QByteArray MomRotation::frameMessage(const QString& messageBody)
{
    if (messageBody.size() <= 5)
        return QByteArray();
    QByteArray out = EncodeWireText(messageBody);
    // The marker stands on a line of its own; a document's text already ends with its line break.
    if (!out.endsWith('\n') && !out.endsWith('\r'))
        out.append("\r\n");
    out.append(MomTerminator);
    return out;
}
