#pragma once
// The measuring day as data: the protocol fields, the operator text and the event log of one instance,
// without a widget. The "Protokoll" tab and the event memo edit and show it (they bind to the signals);
// the file store, the value server ("PRO") and the PDF protocol read it.
//
// Main thread only.

#include "files/Protokoll.h"

#include <QObject>
#include <QString>

class ProtocolModel : public QObject
{
    Q_OBJECT
public:
    explicit ProtocolModel(QObject* parent = nullptr) : QObject(parent) {}

    // --- protocol fields -----------------------------------------------------------------------------
    const QString& text(ProtocolField field) const { return m_values[field]; }
    // Stores the text as given (what a person types stays as typed); fieldChanged when it differs.
    void setText(ProtocolField field, const QString& text);
    // A text from a file, a template or a peer: a memo's lines are normalised as a memo shows them
    // (any line break, no blank last line).
    void setTextFrom(ProtocolField field, const QString& text);
    const TProtokoll& values() const { return m_values; }
    // GetProtokoll: the "PRO" document of the fields.
    QString GetProtokoll() const { return ::GetProtokoll(m_values); }
    // ProtokollSetzen: every field from a "PRO" document.
    void ProtokollSetzen(const QString& text);

    // The operator text: kept as it was read from a file (empty otherwise) and written back unchanged.
    const QString& operatorText() const { return m_betreiber; }
    void setOperatorText(const QString& text) { m_betreiber = text; }

    // --- event log ----------------------------------------------------------------------------------
    // Lines separated by '\n'.
    const QString& events() const { return m_events; }
    void setEvents(const QString& text);
    // Appends `line` as a new line (the first line of an empty log).
    void appendEvent(const QString& line);

signals:
    void fieldChanged(ProtocolField field);
    void eventAppended(const QString& line);
    void eventsReplaced();

private:
    TProtokoll m_values;
    QString m_betreiber;
    QString m_events;
};
