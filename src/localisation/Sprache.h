#pragma once
// The program's two languages: numbered message texts, the caption sets of the main window, the server
// window, the auto-start dialog and the display setups dialog, and the German-to-English replacement of value names.
// One object for the whole process (Sprache()); main thread only.

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class TSprache
{
public:
    TSprache();

    // 'D' (German, the initial language) or 'E' (English).
    QChar FSprache() const { return m_sprache; }
    bool IsEnglish() const { return m_sprache == 'E'; }

    // Text by number in the current language; an unknown number gives an empty text.
    QString GetText(int id) const;
    // Text by number in the given language ('D' or 'E'), whatever the current one is.
    QString GetText(int id, QChar language) const;

    // "D" or "E". Nothing happens when it is the current language; otherwise it is stored and every
    // registered listener is called (they apply the caption sets and rebuild the setup list).
    void SetSprache(QChar value);

    // German value names to English: each replacement once, first occurrence, case-sensitive.
    QString D2E(const QString& text) const;

    enum class CaptionSet
    {
        MainWindow,
        ServerWindow,
        AutostartDialog,
        SettingsDialog,
    };
    // (objectName, caption) pairs of a caption set in the given language ('D' or 'E').
    // Grid headers and rows use names like "StringColumn1" and "StringGrid1:0:0" … "StringGrid1:0:6"
    // (grid : column : row).
    QList<QPair<QString, QString>> Captions(CaptionSet set, QChar language) const;

    // The fixed texts of the interfaces window as (German, English) pairs. The window is built with one
    // of the two (mostly German; " HID Devices: " English) and changes every text it finds in a pair.
    static const QList<QPair<QString, QString>>& InterfacesTexts();

    // Called after every change of language. Returns an id for RemoveListener.
    int AddListener(std::function<void(QChar)> listener);
    void RemoveListener(int id);

private:
    QChar m_sprache = 'D';
    int m_nextListener = 1;
    QList<QPair<int, std::function<void(QChar)>>> m_listeners;
};

// The process-wide language object.
TSprache& Sprache();
// Shorthand for Sprache().GetText(id).
QString GetText(int id);
