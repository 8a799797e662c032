#include "shell/InputNotice.h"

#include "core/StringIniFile.h"
#include "localisation/Sprache.h"

InputNotice inputNoticeFor(const TStringIniFile& mom, const QString& grund)
{
    InputNotice h;
    // Missing (an older measuring instance, or none yet) reads as not lost.
    h.verloren = mom.ReadBoolJN(QStringLiteral("Allgemein"), QStringLiteral("EingangVerloren"), false);
    if (h.verloren) {
        h.text = GetText(1701);
        if (!grund.isEmpty())
            h.text += QStringLiteral(" (") + grund + QStringLiteral(")");
    }
    return h;
}
