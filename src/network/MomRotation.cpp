#include "network/MomRotation.h"

#include "network/WireText.h"

QString MomRotation::nextMessage(const MomSources& quellen)
{
    // Wrap like a 32-bit register instead of overflowing (signed overflow is undefined in C++).
    FZaehler = qint32(quint32(FZaehler) + 1u);
    const qint32 n = FZaehler;

    if (n % 2 != 0)
        return QStringLiteral("MOM") + hole(quellen.Mom);

    if (n % 24 == 0) {
        FInf.clear();
        FKal.clear();
        FPro.clear();
    }

    // An unchanged document contributes an empty payload; the compared text is remembered either way.
    auto wennGeaendert = [](const QString& text, QString& zuletzt) {
        const bool geaendert = text != zuletzt;
        zuletzt = text;
        return geaendert ? text : QString();
    };

    switch (n % 10) {
    case 0:
        return QStringLiteral("INF") + wennGeaendert(hole(quellen.Inf), FInf);
    case 2:
    case 6:
    case -2:
    case -6:
        return QStringLiteral("DOS") + hole(quellen.Dos);
    case 4:
    case -4:
        return QStringLiteral("KAL") + wennGeaendert(hole(quellen.Kal), FKal);
    case 8:
    case -8:
        return QStringLiteral("PRO") + wennGeaendert(hole(quellen.Pro), FPro);
    default:
        return QString();
    }
}

QByteArray MomRotation::frameMessage(const QString& nachricht)
{
    if (nachricht.size() <= 5)
        return QByteArray();
    QByteArray out = EncodeWireText(nachricht);
    out.append(MomTerminator);
    return out;
}
