#pragma once
// The lost-input notice of the main window. It is read from "MOM" ("EingangVerloren"), so a viewer shows
// what its measuring instance reports exactly as the measuring instance does; the reason is the local
// sound card's text (empty in a viewer).

#include <QString>

class TStringIniFile;

struct InputNotice
{
    bool verloren = false;
    QString text; // text 1701, with the reason in brackets when there is one; empty while not lost
};

InputNotice inputNoticeFor(const TStringIniFile& mom, const QString& grund);
