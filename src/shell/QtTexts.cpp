/*
 * Keeps Qt's German translator installed exactly while the language is German and the file was
 * loaded, driven by the Sprache listener.
 */
#include "shell/QtTexts.h"

#include "localisation/Sprache.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QtOwnTexts::QtOwnTexts()
{
    m_loaded = m_german.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    apply(Sprache().FSprache());
    m_listener = Sprache().AddListener([this](QChar language) { apply(language); });
}

QtOwnTexts::~QtOwnTexts()
{
    Sprache().RemoveListener(m_listener);
    if (m_installed)
        QCoreApplication::removeTranslator(&m_german);
}

void QtOwnTexts::apply(QChar language)
{
    // A failed load keeps german false, so nothing is ever installed; toUpper lets 'd' count as
    // well.
    const bool german = language.toUpper() == QLatin1Char('D') && m_loaded;
    if (german == m_installed)
        return;
    if (german)
        QCoreApplication::installTranslator(&m_german);
    else
        QCoreApplication::removeTranslator(&m_german);
    m_installed = german;
}
