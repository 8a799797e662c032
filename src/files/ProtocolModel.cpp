/*
 * Holds the protocol field texts, the operator text and the event log, and emits a signal for each
 * change so bound views can follow. Every field write goes through setText, which drops values
 * that are unchanged.
 */
#include "files/ProtocolModel.h"

void ProtocolModel::setText(ProtocolField field, const QString& text)
{
    if (m_values[field] == text)
        return;
    m_values[field] = text;
    emit fieldChanged(field);
}

void ProtocolModel::setTextFrom(ProtocolField field, const QString& text)
{
    setText(field, FieldInfo(field).multiLine() ? splitMemoText(text).join(QLatin1Char('\n')) : text);
}

void ProtocolModel::ProtokollSetzen(const QString& text)
{
    const TProtokoll p = ::ProtokollSetzen(text);
    for (const ProtocolFieldInfo& f : ProtocolFields)
        setText(f.field, p[f.field]);
}

void ProtocolModel::setEvents(const QString& text)
{
    QString t = text;
    // CR LF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_events = t;
    emit eventsReplaced();
}

void ProtocolModel::appendEvent(const QString& line)
{
    if (!m_events.isEmpty())
        m_events += QLatin1Char('\n');
    m_events += line;
    emit eventAppended(line);
}
