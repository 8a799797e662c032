#pragma once
// Decodes a quoted-printable body as a mail reader would: soft line breaks vanish, =XX become bytes.

#include <QByteArray>

inline QByteArray decodeQuotedPrintable(const QByteArray& qp)
{
    QByteArray out;
    for (qsizetype i = 0; i < qp.size(); ++i) {
        if (qp[i] == '=') {
            if (qp.mid(i + 1, 2) == "\r\n") {
                i += 2;
                continue;
            }
            out += char(qp.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += qp[i];
        }
    }
    return out;
}
