#pragma once
// The optional debug log "debug.log" in the program folder. It is written only when the file exists when
// the program starts; then every line of this run is kept and the whole list is rewritten after each
// line, so the file holds exactly this run's lines. Without the file, lines cost nothing.

#include <QString>
#include <QStringList>

class DebugLog
{
public:
    // Decides once, now, whether the log is active.
    explicit DebugLog(const QString& fileName);
    bool Aktiv() const { return m_aktiv; }
    void Zeile(const QString& text);
    const QStringList& GridRows() const { return m_logLines; }

private:
    QString m_fileName;
    bool m_aktiv = false;
    QStringList m_logLines;
};
