#pragma once
// Qt's own texts (file and colour dialogs, the context menus of edits and spin boxes, standard buttons)
// in the program's language: Qt's German translation is installed while German is chosen and removed for
// English, following every switch of the language. Main thread only; one object in the program.

#include <QTranslator>

class QtOwnTexts
{
public:
    // Applies the current language at once and follows Sprache() from then on.
    QtOwnTexts();
    ~QtOwnTexts();
    QtOwnTexts(const QtOwnTexts&) = delete;
    QtOwnTexts& operator=(const QtOwnTexts&) = delete;

    // True when Qt's German translation was found (package qt6-translations-l10n).
    bool germanAvailable() const { return m_loaded; }

private:
    void apply(QChar language);

    QTranslator m_german;
    bool m_loaded = false;
    bool m_installed = false;
    int m_listener = 0;
};
