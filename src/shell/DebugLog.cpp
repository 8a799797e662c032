#include "shell/DebugLog.h"

#include "platform/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

DebugLog::DebugLog(const QString& fileName) : m_fileName(fileName), m_aktiv(QFile::exists(fileName)) {}

void DebugLog::Zeile(const QString& text)
{
    if (!m_aktiv)
        return;
    m_logLines.append(text);
    QSaveFile f(m_fileName);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(ToAnsi(m_logLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        f.commit(); // a debug log that cannot be written is not worth an error message
    }
}
