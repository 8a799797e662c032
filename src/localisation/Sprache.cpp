/*
 * Keeps the program's German and English texts in static tables and answers lookups in three
 * forms: numbered messages by id, caption lists keyed by name for four windows, and German/English
 * pairs for the interfaces window. D2E separately rewrites a few German value names inside a text.
 * One TSprache object, reached through Sprache(), holds the current language letter and a list of
 * listeners. SetSprache changes the letter and calls each listener with it, so a listener can
 * rewrite its captions from Captions or InterfacesTexts. GetText without a language follows the
 * current letter, while the overloads that take a letter follow only that letter.
 */
#include "localisation/Sprache.h"

#include <QHash>
#include <algorithm>

namespace {

// One numbered message in both languages. GetText searches the rows one by one and takes the first
// row whose id matches, so the order of rows carries no meaning. For example, 2207 stands before
// 2206 and 2202 comes after both. If an id were entered twice, the later row could never be
// reached.
struct TextPair
{
    // The number callers pass to GetText; an id not in the table yields an empty string rather
    // than an error.
    int id;
    // A u"" literal, so it ends in a zero that fromUtf16 stops at. Placeholders such as %s, %f and
    // %% stay in the text as written: GetText returns them unfilled, and callers fill them.
    const char16_t* germanText;
    // Chosen by GetText when the current or given language letter is 'E' or 'e'; otherwise the
    // German column is returned.
    const char16_t* english;
};

// The numbered messages. Leading and trailing blanks are part of the texts.
const TextPair kTexte[] = {
    {1001, u"Fehler beim Verbindungsaufbau: ", u"Error while connecting: "},
    {1002, u"  möglicherweise Server nicht aktiviert oder keine Netzwerkverbindung.",
     u"  perhaps server is not active or no network connection"},
    {1003, u"Momentanwerte und Tageswerte getrennt", u"Mom and Tag disconnected"},
    {1005,
     u"Sie können das Programm erst dann beenden, wenn die Verbindung getrennt ist.\r\n"
     u"Soll die Verbindung getrennt werden?",
     u"You can not end the program while connected.\r\nDo you want disconnect?"},
    {1007, u"Datei \"%s\" existiert nicht.", u"File \"%s\" does not exist."},
    {1008, u"Es wird gemessen. Soll das Programm trotzdem beendet werden?",
     u"A measurement is running. Do you want to end the program anyway?"},
    {1101, u"Momentanwerte verbunden", u"Mom connected"},
    {1102, u"Tageswerte verbunden", u"Tag connected"},
    {1103, u"Verbindung Momentanwerte unterbrochen: ", u"Mom link lost: "},
    {1104, u"keine Nachricht seit %s s", u"no message for %s s"},
    {1201, u"Fehler beim aktivieren: ", u"Error while activating: "},
    {1202, u"Server Mom und Server Tag deaktiviert", u"Server Mom und server Tag stopped listening"},
    {1203, u"Client Mom verbunden: ", u"Client Mom connected: "},
    {1204, u"Client getrennt: ", u"Client disconnected: "},
    {1205, u"Client Tag verbunden: ", u"Client Tag connected: "},
    {1206, u"Fehler bei Mom: ", u"Error at Mom: "},
    {1207, u"Fehler bei Tag: ", u"Error at Tag: "},
    {1208, u"Server %s aktiviert auf Port %s", u"Server %s is listening on port %s"},
    {1209, u"%s Verbindungen abgewiesen (%s)", u"%s connections refused (%s)"},
    {1210, u"%s Verbindungen in der letzten Sekunde geöffnet und geschlossen",
     u"%s connections opened and closed in the last second"},
    {1211, u"Der Zugangscode muss mindestens 8 Zeichen lang sein.", u"The access code must be at least 8 characters long."},
    {1212, u"Web: %s Verbindungen abgewiesen (zuletzt: %s)", u"Web: %s connections refused (last: %s)"},
    {1213, u"Web: %s Verbindungen in der letzten Sekunde geöffnet und geschlossen",
     u"Web: %s connections opened and closed in the last second"},
    {1214, u"Web: %s: %s falsche Zugangscodes, jeder weitere Versuch wartet doppelt so lange (bis %s s)",
     u"Web: %s: %s wrong access codes, every further try waits twice as long (up to %s s)"},
    {1215, u"Web: %s weitere Adressen warten nach falschen Zugangscodes",
     u"Web: %s more addresses wait after wrong access codes"},
    {1301, u"Bereich:", u"Range:"},
    {1401, u"Abschnitt %s nicht gefunden", u"Section %s not found"},
    {1402, u"Datei \"%s\" existiert bereits. Überschreiben?", u"File \"%s\" already exists. Overwrite?"},
    {1403, u"Datei geladen: ", u"File load: "},
    {1404, u"Die Werte wurden aus einer XL2-Log-Datei eingelesen", u"Values imported from a XL2 log file"},
    {1405, u"Abschnitt \"# Broadband LOG Results\" nicht gefunden", u"Section \"# Broadband LOG Results\" not found"},
    {1406, u"Abschnitt \"# Time\" konnte nicht korrekt ausgewertet werden", u"Section \"# Time\" not valid"},
    {1407, u"Abschnitt \"# Time\" nicht gefunden", u"Section \"# Time\" not found"},
    {1408, u"Es werden nur die Werte berücksichtigt bis ", u"Only values up to "},
    // XL2 import: what the log lacks or holds that cannot be taken over.
    {1409, u"Im Abschnitt \"# Broadband LOG Results\" fehlen die Spalten: %s; es wurden keine Werte übernommen",
     u"Section \"# Broadband LOG Results\" lacks the columns: %s; no values were imported"},
    {1410, u"Die Zeilen liegen weniger als eine Minute auseinander (Zeile %s); es wurden keine Werte übernommen",
     u"The rows are less than a minute apart (line %s); no values were imported"},
    {1411, u"Zeile %s ist unvollständig oder Datum bzw. Uhrzeit sind unlesbar; übernommen wurden die Zeilen davor",
     u"Line %s is incomplete or its date or time does not read; the rows before it were imported"},
    {1412, u"Übersprungene Zeilen mit unlesbaren Pegeln: %s (erste: Zeile %s)",
     u"Rows skipped for unreadable levels: %s (first: line %s)"},
    {1413, u"Speichern gelingt wieder: die Messwerte sind gesichert", u"Saving works again: the values are saved"},
    {1501, u"kalibriert", u"calibrated"},
    {1502, u"VU-Modus \"%s\" unbekannt – Modus in den Einstellungen (F4) wählen",
     u"VU mode \"%s\" unknown – choose a mode in the settings (F4)"},
    {1503, u"Während einer Messung nicht möglich: erst „Pause“ oder „Stop“ drücken.",
     u"Not possible while measuring: press \"Pause\" or \"Stop\" first."},
    // Calibration dialog: a run's progress, a rejected channel's history line, the check after Stop.
    {1504, u"%s s von %s", u"%s s of %s"},
    {1505, u"ABGELEHNT", u"REJECTED"},
    {1506, u"Die Messung ist gestoppt: bitte jetzt eine Kontrollkalibrierung durchführen („Kalibrierung starten“).",
     u"The measurement is stopped: please carry out a check calibration now (\"Start calibration\")."},
    // Calibration and correction runs: questions, messages and the correction label. A line that goes
    // into a stored history takes the German text whatever language is shown.
    {1510, u"Kanal %s: ", u"Channel %s: "},
    {1511, u"Soll die Kalibrierung dennoch angenommen werden?", u"Should the calibration be accepted anyway?"},
    {1512, u"Die Kalibrierungsdifferenz (%f) liegt über %s dB.", u"The calibration spread (%f) is above %s dB."},
    {1513, u"Der Kalibrierungspegel (%f) liegt nicht im vorgesehenen Bereich (92 dB - 116 dB).",
     u"The calibrator level (%f) is outside the intended range (92 dB - 116 dB)."},
    {1514, u"Die Kalibrierungskorrektur (%f) liegt nicht im vorgesehenen Bereich (-3dB bis +3dB).",
     u"The calibration correction (%f) is outside the intended range (-3 dB to +3 dB)."},
    {1515, u"Nur %s %% der Energie liegen in der Terz um %s Hz: das Signal ist wohl kein Kalibratorton.",
     u"Only %s %% of the energy lies in the third-octave band around %s Hz: the signal is probably not a "
     u"calibrator tone."},
    {1516, u"Das Eingangssignal hat Vollaussteuerung erreicht.", u"The input signal reached full scale."},
    {1517, u"Es wurde kein gültiger Pegel gemessen. Die Kalibrierung wird nicht angenommen.",
     u"No valid level was measured. The calibration is not accepted."},
    {1518, u"Die Kalibrierung ergibt keinen gültigen Wert. Die Kalibrierung wird nicht angenommen.",
     u"The calibration gives no valid value. The calibration is not accepted."},
    {1519, u"Kalibrierung abgebrochen, es wurde nichts gespeichert.", u"Calibration cancelled, nothing was saved."},
    {1520, u"Korrekturmessung abgebrochen, es wurde nichts übernommen.",
     u"Correction measurement cancelled, nothing was taken over."},
    {1521, u"Eingang verloren: die Kalibrierung wurde abgebrochen, es wurde nichts gespeichert.",
     u"Input lost: the calibration was cancelled, nothing was saved."},
    {1522, u"Eingang verloren: die Korrekturmessung wurde abgebrochen, es wurde nichts übernommen.",
     u"Input lost: the correction measurement was cancelled, nothing was taken over."},
    {1523, u"Messung am %s, L(%s)eq: Es wurde kein gültiger Pegel gemessen. Der Wert wird nicht übernommen.",
     u"Measurement at the %s, L(%s)eq: no valid level was measured. The value is not taken over."},
    {1524, u"Korrekturwert %s ist keine gültige Zahl", u"Correction value %s is not a valid number"},
    {1525, u"Korrekturwert %s positiver als %f", u"Correction value %s more positive than %f"},
    {1526, u"Korrekturwert %s negativer als %f", u"Correction value %s more negative than %f"},
    {1527, u"Die gespeicherten Korrekturwerte sind nicht lesbar und werden nicht angewendet.",
     u"The stored correction values do not read and are not applied."},
    {1528, u"Die Korrekturwerte sind keine gültigen Zahlen und werden nicht angewendet.",
     u"The correction values are not valid numbers and are not applied."},
    {1529, u"Die Kalibrierungsdatei wurde nicht gespeichert: ", u"The calibration file was not saved: "},
    {1530, u"unbekannter Fehler", u"unknown error"},
    {1531,
     u"Kalibrierungsdatei: \"%s\" in [%s] ist nicht lesbar (\"%s\"); der Wert wird nicht verwendet, Kanal %s "
     u"gilt als nicht kalibriert.",
     u"Calibration file: \"%s\" in [%s] does not read (\"%s\"); the value is not used, channel %s counts as "
     u"not calibrated."},
    {1532, u"   Korrekturwerte anwenden       KA: %f   KC: %f", u"   Correction values applied       KA: %f   KC: %f"},
    {1533, u"   Korrekturwerte entfernt       KA: %f   KC: %f", u"   Correction values removed       KA: %f   KC: %f"},
    {1534, u"Erwartete Soundkarte: USB Audio Codec, 2 Kanäle, 44100 Hz Samplerate",
     u"Expected sound card: USB Audio Codec, 2 channels, 44100 Hz sample rate"},
    {1601, u"Zeit", u"Time"},
    {1602, u"Sek", u"Sec"},
    {1603, u"Kanal", u"Chan."},
    {1604, u"Kal", u"Cal"},
    {1701, u"Kein Eingangssignal – Soundkarte prüfen", u"No input signal – check the sound card"},
    {1702, u"Kein Eingangsgerät gefunden – gesucht: %s (%s)", u"No input device found – looked for: %s (%s)"},
    {1703, u"Eingangsgerät %s lässt sich nicht öffnen: %s", u"Input device %s cannot be opened: %s"},
    {1704, u"das Standard-Eingangsgerät", u"the default input device"},
    {1705, u"Unbekannter Fehler im Messzyklus", u"Unknown error in the measuring cycle"},
    // The pieces of the sound card's start message (made in German below the windows) that the engine
    // dialog shows in the chosen language.
    {1706, u"Soundkarte gestartet: ", u"Sound card started: "},
    {1707, u"    Kanalzahl: ", u"    Channels: "},
    {1708, u"     Samplerate: ", u"     Sample rate: "},
    {1901, u"Pegrix 2023 - Messprotokoll", u"Pegrix 2023 - measurement protocol"},
    {1902, u"Ausdruck   ", u"Printout   "},
    {1903, u"Unterschrift", u"Signature"},
    {1904, u"Ich habe diese Messung nach bestem Wissen durchgeführt",
     u"I carried out this measurement to the best of my knowledge"},
    {1905, u"Datum, Unterschrift", u"Date, signature"},
    {1906, u"Halbstundenwerte", u"30 min values"},
    {1907, u"Protokoll \"%s\" nicht geschrieben: %s", u"Protocol \"%s\" not written: %s"},
    {1908, u"Protokoll \"%s\" geschrieben, aber nicht geöffnet", u"Protocol \"%s\" written but not opened"},
    {1909, u"\"%s\" ist kein Datum: die Tagesdatei speichert stattdessen das Datum des Messtages.",
     u"\"%s\" is not a date: the day file stores the measuring day's own date instead."},
    // The printed graph page and the summary of the day against the setup's limits.
    {1910, u"Balken: Leq je Minute, Striche: Lpeak je Minute",
     u"bars: Leq per minute, ticks: Lpeak per minute"},
    {1911, u"Einhaltung der Grenzwerte", u"Compliance with the limits"},
    {1912, u"Messzeitraum", u"Measured span"},
    {1913, u"Grenzwert", u"Limit"},
    {1914, u"Höchstwert", u"Highest value"},
    {1915, u"Halbstunden über", u"Half-hours over"},
    {1916, u"Zeit über (Minuten-Leq)", u"Time over (minute Leq)"},
    {1917, u"Minuten mit Spitze über", u"Minutes with a peak over"},
    {1918, u"Höchste Dosis", u"Highest dose"},
    {1919, u"Tagesdatei", u"Day file"},
    {1920, u"keine gespeicherte Tagesdatei", u"no stored day file"},
    {1921, u"keine Messwerte", u"no measured values"},
    {1922, u"Alle Zahlen aus dem Tagesdatensatz; \"über\" heißt größer als der Grenzwert.",
     u"All figures from the day record; \"over\" means above the limit."},
    {1923, u"gemessen", u"measured"},
    {1924, u"um", u"at"},
    {1925,
     u"Gleitende Fenster aus den Minutenwerten: Zeit über = Minuten, an deren Ende das Fenster über dem "
     u"Grenzwert lag; Halbstunden über = Uhrzeitblöcke über dem Grenzwert.",
     u"Sliding windows from the minute values: time over = minutes at whose end the window was over the "
     u"limit; half-hours over = clock blocks over the limit."},
    // First start: what "Start" waits for (the placeholder fits the narrow technician box).
    {2201, u"Name wählen oder tippen + Enter", u"Choose or type a name + Enter"},
    // Command line (printed before any window exists).
    {2205,
     u"Aufruf: pegrix [N|M|T|V|F|O Datei] [--locale NAME]\n"
     u"  N, M, T, V   Messung; der Messtag beginnt um 12:00, 06:00, 00:00, 09:00 (ohne Parameter: N)\n"
     u"  F            Viewer einer Messung im Netz\n"
     u"  O Datei      eine Messdatei (.pg9) oder ein NTi-XL2-Log (.txt) ansehen\n"
     u"  --locale NAME  Zahlen- und Datumsformat dieser Sprache (z. B. de_DE, en_GB)\n"
     u"  --help       diesen Text zeigen\n"
     u"  --version    die Version zeigen\n",
     u"Usage: pegrix [N|M|T|V|F|O file] [--locale NAME]\n"
     u"  N, M, T, V   measure; the measuring day begins at 12:00, 06:00, 00:00, 09:00 (no parameter: N)\n"
     u"  F            viewer of a measurement on the network\n"
     u"  O file       show a measurement file (.pg9) or an NTi XL2 log (.txt)\n"
     u"  --locale NAME  number and date format of that locale (e.g. de_DE, en_GB)\n"
     u"  --help       show this text\n"
     u"  --version    show the version\n"},
    {2207, u"Ja", u"Yes"},
    {2208, u"Nein", u"No"},
    {2206, u"pegrix: unbekannter Parameter \"%s\"", u"pegrix: unknown parameter \"%s\""},
    {2202, u"„Start“ ist möglich, sobald unter „Messtechniker“ ein Name gewählt ist.",
     u"\"Start\" becomes available once a technician is chosen."},
    // Auto-start window.
    {2401, u"Auto-Start nicht gespeichert: ", u"Auto-Start not saved: "},
    {2402, u"Auto-Start: keine Uhrzeit in %s; diese Zeiten schalten nicht.",
     u"Auto-Start: not a time in %s; these times do not switch."},
    {2403, u"Keine Uhrzeit (hh:mm): schaltet nicht", u"Not a time (hh:mm): does not switch"},
    {2801, u"Bezugspegel %s ist keine Zahl: \"%s\"", u"Reference level %s is not a number: \"%s\""},
    {2802, u"Einstellungen der Interfaces nicht gespeichert: ", u"Interfaces settings not saved: "},
    // Time control on the interfaces window: messages, status lines and what a typed field lacks.
    {2803, u"Kein Ziel gewählt", u"No target chosen"},
    {2804, u"nicht verwendet: ", u"not used: "},
    {2805, u"Zeitsteuerung nicht gespeichert: ", u"Time control not saved: "},
    {2806, u"nicht übernommen: ", u"not taken over: "},
    {2807, u"Überblendung läuft: %s (%s)  %s s", u"Crossfade running: %s (%s)  %s s"},
    {2808, u"  Ausführung", u"  started"},
    {2809, u" dB GainReduction pro dB über Threshold", u" dB gain reduction per dB over threshold"},
    {2811, u"kein Datum (TT.MM.JJJJ): \"%s\"", u"not a date (DD.MM.YYYY): \"%s\""},
    {2812, u"kein Wochentag (Mo Di Mi Do Fr Sa So): \"%s\"", u"not a weekday (Mo Di Mi Do Fr Sa So): \"%s\""},
    {2813, u"keine Uhrzeit (hh%smm): \"%s\"", u"not a time (hh%smm): \"%s\""},
    {2814, u"keine Sekundenzahl: \"%s\"", u"not a number of seconds: \"%s\""},
    {2815, u"nicht verwendbar: \"%s\"", u"not usable: \"%s\""},
    {2816, u"außerhalb 0 - 100 dB: \"%s\"", u"outside 0 - 100 dB: \"%s\""},
    {2820, u"Datum", u"Date"},
    {2821, u"nicht Datum", u"not date"},
    {2822, u"Wochentag", u"Weekday"},
    {2823, u"nicht Wochentag", u"not weekday"},
    {2824, u"Uhrzeit Start", u"Start time"},
    {2825, u"Überblendzeit [s]", u"Crossfade time [s]"},
    {2826, u"Kommando", u"Command"},
    // The amplifier link's reasons in its error log.
    {2850, u"Ungültiger Port: \"%s\"", u"Invalid port: \"%s\""},
    {2851, u"Ungültiger Anfangspegel: \"%s\"", u"Invalid initial level: \"%s\""},
    {2852, u"Keine IP-Adresse", u"No IP address"},
    {2853, u"Gateway nimmt keine Daten an", u"The gateway takes no data"},
    {2854, u"Verbindung vom Gateway getrennt", u"Connection closed by the gateway"},
    {2855, u"Zeitüberschreitung beim Verbindungsaufbau", u"Time-out while connecting"},
    {2856, u"Verbindung beendet", u"Connection ended"},
    // The limiter link's label and the DMX output's first row.
    {2830, u"Kanal %s versendet", u"Channel %s sent"},
    {2831, u"Fehler beim Senden der Limiter-Daten", u"Error while sending the limiter data"},
    {2832, u"kein Limiter gefunden", u"no limiter found"},
    {2840, u"keine IP-Adresse: \"%s\"", u"not an IP address: \"%s\""},
    {2841, u"Fehler", u"Error"},
    {2842, u"grün", u"green"},
    {2843, u"gelb", u"yellow"},
    {2844, u"rot", u"red"},
    // E-mail alarm (log lines begin with the time).
    {2871, u"Fehler: ", u"Error: "},
    {2872, u"Der Mail-Server bietet kein STARTTLS an: Benutzername und Passwort wurden nicht gesendet.",
     u"The mail server offers no STARTTLS: user name and password were not sent."},
    {2873, u"Adresse mit Steuerzeichen abgelehnt: \"%s\"", u"Address with control characters refused: \"%s\""},
    {2874, u"Kein Empfänger angegeben", u"No recipient given"},
    {2875, u"Kein Schlüsselbund erreichbar (%s): das E-Mail-Passwort gilt nur für diesen Programmlauf.",
     u"No keychain available (%s): the e-mail password holds for this run only."},
    {2876, u"Alarm-E-Mail nicht versendet: ", u"Alarm mail not sent: "},
    {2877, u"Es werden noch E-Mails versendet; diese wird verworfen.",
     u"Mails are still being sent; this one is dropped."},
    {2878, u"Host \"%s\" ungültig (%s)", u"Host \"%s\" invalid (%s)"},
    {2879, u"Mail-Server nicht gefunden", u"Mail server not found"},
    {2880, u"Keine Verbindung zum Mail-Server", u"No connection to the mail server"},
    {2881, u"Der Mail-Server antwortet nicht (Zeitüberschreitung)", u"The mail server does not answer (time-out)"},
    {2882, u"Anmeldung am Mail-Server abgelehnt: Benutzername und Passwort prüfen",
     u"Login refused by the mail server: check user name and password"},
    {2883, u"Verschlüsselte Verbindung zum Mail-Server gescheitert", u"Encrypted connection to the mail server failed"},
    {2884, u"Verbindung zum Mail-Server abgebrochen", u"Connection to the mail server lost"},
    // The HID discovery's log on the "QVX" tab.
    {2885, u"Gerät gefunden: ", u"Device found: "},
    // The limit alarm's event-log lines and the alarm banner (name of the limit, levels with one decimal).
    {3201, u"Alarm: Grenzwert %s überschritten: %s dB (Grenzwert %s dB)",
     u"Alarm: limit %s passed: %s dB (limit %s dB)"},
    {3202, u"Alarm: Grenzwert %s in %s s erreicht bei gleichem Leq 30 s: %s dB (Grenzwert %s dB)",
     u"Alarm: limit %s reached in %s s at the same Leq 30 s: %s dB (limit %s dB)"},
    {3203, u"Alarm: kein Signal, Pegel unter %s dB seit %s s (LS %s dB)",
     u"Alarm: no signal, level below %s dB for %s s (LS %s dB)"},
    {3204, u"Alarm quittiert", u"Alarm acknowledged"},
    // The alarm's sound (the window plays it through the system's player).
    {3301, u"Alarmton nicht abgespielt: ", u"Alarm sound not played: "},
};

// One caption for a name. captionList turns a row into a pair of that name and the text in the
// chosen language, and the pair list keeps the table's order.
struct CaptionRow
{
    // The first element of each returned pair. Within a set each name appears once, but the same
    // name may appear in several sets (btnClose is in three), because each set is returned on its
    // own.
    const char16_t* name;
    // Texts are given in the form a Qt widget expects, where a single & marks a shortcut letter,
    // so tabVU writes && to show one ampersand. Leading and trailing blanks, as in the group box
    // titles, are part of the caption.
    const char16_t* germanText;
    const char16_t* english;
};

// The German set is what a switch back to German writes; it differs from the captions the windows are
// built with in a few places ("Einstellungen (F4)", "Immissionsort und Messpunkt").
const CaptionRow kMainWindow[] = {
    {u"tabUebersicht", u"Übersicht", u"Overview"},
    {u"tabMessung", u"Messung", u"Measurement"},
    {u"lblMessungEinstellungen", u"Einstellung:", u"Settings:"},
    {u"btnMessungEinstellungen", u"Einstellungen (F4)", u"Settings (F4)"},
    {u"btnKaliKori", u"Kalibrierungs- und Korrekturwerte ermitteln... (F2)", u"Calibration and Correction... (F2)"},
    {u"lblMessungMesstechniker", u"Messtechniker", u"Technician"},
    {u"btnFileOpen", u"Datei öffnen...", u"File open..."},
    {u"btnFileSaveAs", u"Datei speichern unter...", u"File save as..."},
    {u"btnViewerNeu", u"Neues Viewer-Fenster", u"New viewer"},
    {u"btnPrint", u"Protokoll drucken", u"Print protocol"},
    {u"lblMessungKalibrierung", u"Kalibrierung", u"Calibration"},
    {u"lblMessungKorrektur", u"Korrekturwerte", u"Correction"},
    {u"lblMessungEreignisse", u"Ereignisse", u"Events"},
    {u"tabProtokoll", u"Protokoll", u"Protocol"},
    {u"lblProtVeranstaltung", u"Veranstaltung", u"Event"},
    {u"lblProtDatum", u"Datum", u"Date"},
    {u"lblProtOrt", u"Ort", u"Location"},
    {u"lblProtVeranstalter", u"Veranstalter", u"Organizer"},
    {u"lblProtBeschallungsanlage", u"Begründung Wahl der Immissionsorte", u"Reasons for the choice of immission points"},
    {u"lblProtBedienpersonal", u"Bedienpersonal", u"Operating"},
    {u"lblProtImmissionsort", u"Immissionsort und Messpunkt", u"Point of immission and measurement"},
    {u"lblProtMessgeraete", u"Messgeräte", u"Equipment"},
    {u"lblProtVeranstaltungsablauf", u"Veranstaltungsablauf", u"Time table"},
    {u"lblProtBemerkungen", u"Bemerkungen fürs Protokoll", u"Remarks for protocol"},
    {u"lblProtMesstechniker", u"Messtechniker", u"Technician"},
    {u"tabMinutenwerte", u"Minutenwerte", u"Minutes"},
    {u"tabHalbstundenwerte", u"Halbstundenwerte", u"30 min values"},
    {u"tabGrafik", u"Grafik", u"Graphic"},
    {u"cbGrafikGanzerTag", u"Ganzer Tag im Protokoll", u"Whole day in the protocol"},
};

// Captions of the server window. cbProgrammstart and lblProgrammstart read as one phrase across
// two widgets ("Aktiv nach" + "Programmstart", "Activate with" + "start of program"), so the two
// rows change together.
const CaptionRow kServerWindow[] = {
    {u"cbAktiv", u"Aktiv", u"Active"},
    {u"cbProgrammstart", u"Aktiv nach", u"Activate with"},
    {u"lblProgrammstart", u"Programmstart", u"start of program"},
    {u"cbProtokoll", u"Protokoll", u"Protocol"},
    {u"btnClose", u"Schließen", u"Close"},
    {u"grpWeb", u"Web (Anzeige im Browser)", u"Web (display in the browser)"},
    {u"cbWebAktiv", u"Aktiv", u"Active"},
    {u"lblWebPort", u"Port", u"Port"},
    {u"lblWebAdresse", u"Adresse (leer: alle)", u"Address (empty: all)"},
    {u"lblWebZugang", u"Zugangscode", u"Access code"},
    {u"btnWebUebernehmen", u"Übernehmen", u"Apply"},
    {u"btnWebZugangLoeschen", u"Code entfernen", u"Remove code"},
};

// Captions of the auto-start dialog. The seven day abbreviations run Monday to Sunday, and their
// keys differ only in the last number, 0 to 6. The English set keeps two-letter forms, so both
// languages fill the same narrow column.
const CaptionRow kAutostartDialog[] = {
    {u"btnClose", u"Schließen", u"Close"},
    {u"StringColumn1", u"Wochentag", u"Day of week"},
    {u"StringGrid1:0:0", u"Mo", u"Mo"},
    {u"StringGrid1:0:1", u"Di", u"Tu"},
    {u"StringGrid1:0:2", u"Mi", u"We"},
    {u"StringGrid1:0:3", u"Do", u"Th"},
    {u"StringGrid1:0:4", u"Fr", u"Fr"},
    {u"StringGrid1:0:5", u"Sa", u"Sa"},
    {u"StringGrid1:0:6", u"So", u"Su"},
};

// The display setups dialog. Tab "Name" and "Style", the "Min:"/"Max:" labels and the graph group read
// the same in both languages.
const CaptionRow kSettingsDialog[] = {
    {u"frmSettings", u"Einstellungen", u"Settings"},
    {u"btnAdd", u"Hinzufügen", u"Add"},
    {u"btnClose", u"Schließen", u"Close"},
    {u"tabName", u"Name", u"Name"},
    {u"lblRemarks", u"Bemerkungen", u"Remarks"},
    {u"tabAnzeigebereiche", u"Anzeigebereiche", u"Areas"},
    {u"grpAnzeigebereichOben", u" Anzeigebereich oben: ", u" Area top: "},
    {u"grpAnzeigebereichUnten", u" Anzeigebereich unten: ", u" Area bottom: "},
    {u"lblAoValue", u"anzuzeigender Wert: ", u"Value: "},
    {u"lblAuValue", u"anzuzeigender Wert: ", u"Value: "},
    {u"lblAoChannel", u"Kanal:", u"Channel:"},
    {u"lblAuChannel", u"Kanal:", u"Channel:"},
    {u"lblAoMin", u"Min:", u"Min:"},
    {u"lblAuMin", u"Min:", u"Min:"},
    {u"lblAoYellow", u"Gelb:", u"Yellow:"},
    {u"lblAuYellow", u"Gelb:", u"Yellow:"},
    {u"lblAoRed", u"Rot:", u"Red:"},
    {u"lblAuRed", u"Rot:", u"Red:"},
    {u"cbAbObenInvers", u"invers", u"inverse"},
    {u"cbAbUntenInvers", u"invers", u"inverse"},
    {u"tabVU", u"VU-Meter, Grafik && Dosis", u"VU meter, graphics && dose"},
    {u"gbVuMeter", u" VU-Meter: ", u" VU meter: "},
    {u"lblVuMin", u"Min:", u"Min:"},
    {u"lblVuYellow", u"Gelb:", u"Yellow:"},
    {u"lblVuRed", u"Rot:", u"Red:"},
    {u"lblVuMax", u"Max:", u"Max:"},
    {u"lblVuModus", u"Modus:", u"Mode:"},
    {u"gbGrafik", u" Grafik: ", u" Grafik: "},
    {u"lblGrafikMin", u"Min:", u"Min:"},
    {u"lblGrafikYellow", u"Gelb:", u"Yellow:"},
    {u"lblGrafikRed", u"Rot:", u"Red:"},
    {u"lblGrafikMax", u"Max:", u"Max:"},
    {u"lblGrafikPeakYellow", u"Peak Gelb:", u"Peak yellow:"},
    {u"lblGrafikPeakRed", u"Peak Rot:", u"Peak red:"},
    {u"gbDosis", u" Dosis: ", u" Dose: "},
    {u"lblDosis100", u"Pegel, der 100% entspricht", u"Level matching 100%"},
    {u"lblDosisKanal1", u"Kanal 1 (A/L)", u"Channel 1 (A/L)"},
    {u"lblDosisKanal2", u"Kanal 2 (R)", u"Channel 2 (R)"},
    {u"tabStyle", u"Style", u"Style"},
    {u"lblStyleBackground", u"Hintergrundfarbe:", u"Color background:"},
    {u"lblStyleSchrift", u"Schriftfarbe:", u"Color font:"},
    {u"lblStylePen", u"Stiftfarbe:", u"Color pen:"},
    {u"cbLogoInvers", u"Logo dunkel", u"Logo dark"},
    {u"lblStyleGreen", u"Farbe \"grün\"", u"Color \"green\""},
    {u"lblStyleYellow", u"Farbe \"gelb\"", u"Color \"yellow\""},
    {u"lblStyleRed", u"Farbe \"rot\"", u"Color \"red\""},
    {u"miGruen", u"Farbschema \"Grün\"", u"Pattern \"green\""},
    {u"miGrau", u"Farbschema \"Grau\"", u"Pattern \"gray\""},
    {u"miBlau", u"Farbschema \"Blau\"", u"Pattern \"blue\""},
    {u"tabGrenzwerte", u"Grenzwerte", u"Limits"},
    {u"lblGrenzwertvorgabe", u"Grenzwertvorgabe:", u"Regulation:"},
    {u"lblEigeneVorgabe", u"Name der eigenen Vorgabe:", u"Name of the own preset:"},
    {u"colGroesse", u"Größe", u"Measure"},
    {u"colBewertung", u"Bewertung", u"Weighting"},
    {u"colFenster", u"Fenster", u"Window"},
    {u"colLaenge", u"Länge (s)", u"Length (s)"},
    {u"colPegel", u"Pegel (dB)", u"Level (dB)"},
    {u"colBezeichnung", u"Bezeichnung", u"Name"},
    {u"btnGrenzwertHinzufuegen", u"Grenzwert hinzufügen", u"Add limit"},
    {u"btnGrenzwertEntfernen", u"Grenzwert entfernen", u"Remove limit"},
    {u"gbAlarm", u" Alarm (alle Einstellungen): ", u" Alarm (all settings): "},
    {u"cbAlarmAktiv", u"Alarm, wenn ein Grenzwert überschritten wird oder kein Signal anliegt",
     u"Alarm when a limit is passed or there is no signal"},
    {u"lblAlarmVorwarnung", u"Vorwarnung (s vor dem Grenzwert):", u"Warning (s before the limit):"},
    {u"lblKeinSignalPegel", u"Kein Signal unter (dB):", u"No signal below (dB):"},
    {u"lblKeinSignalSekunden", u"für (s):", u"for (s):"},
    {u"cbAlarmTon", u"Alarm auch als Ton", u"Alarm also as a sound"},
};

// Value names German -> English, in this order, each only at its first occurrence.
const std::pair<const char16_t*, const char16_t*> kD2E[] = {
    {u"Sekunden", u"sec"},
    {u"Leq im", u"Leq in"},
    {u"Dosis im", u"Dose in"},
    {u"-Minuten-Block", u" minutes range"},
    {u"Kanal", u"Channel"},
    {u"Pegelreduktion", u"gain reduction"},
};

// Converts a zero-terminated UTF-16 literal from one of the tables into a QString; each table
// string is a u"" literal and so carries its terminator.
QString fromU16(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// N is deduced from the array passed in, so one template serves all four caption tables and the
// reserve below is exact. For example, kAutostartDialog gives N = 9 and a list of nine pairs.
template <size_t N>
QList<QPair<QString, QString>> captionList(const CaptionRow (&rows)[N], bool english)
{
    QList<QPair<QString, QString>> result;
    result.reserve(int(N));
    for (const CaptionRow& row : rows)
        result.append({fromU16(row.name), fromU16(english ? row.english : row.germanText)});
    return result;
}

} // namespace

TSprache::TSprache() = default;

QString TSprache::GetText(int id) const
{
    // Linear search through the whole message table on each call; with a table of this size a
    // lookup costs at most one pass, and the first matching id wins.
    const auto it = std::find_if(std::begin(kTexte), std::end(kTexte), [id](const TextPair& t) { return t.id == id; });
    // Unknown id: an empty QString, so a caller that concatenates it, as with the messages ending
    // in ": ", simply gets nothing added.
    if (it == std::end(kTexte))
        return {};
    // The current language letter, tested through IsEnglish, picks the column, so the same id
    // gives a different text after SetSprache.
    return fromU16(IsEnglish() ? it->english : it->germanText);
}

QString TSprache::GetText(int id, QChar language) const
{
    // Same search as the other overload; only the choice of column differs, and it does not read
    // the current language at all.
    const auto it = std::find_if(std::begin(kTexte), std::end(kTexte), [id](const TextPair& t) { return t.id == id; });
    if (it == std::end(kTexte))
        return {};
    // Only 'E' or 'e' give English; any other letter, including one SetSprache would refuse, gives
    // German. For example, GetText(1505, QChar('x')) returns "ABGELEHNT".
    return fromU16(language.toUpper() == QLatin1Char('E') ? it->english : it->germanText);
}

void TSprache::SetSprache(QChar value)
{
    // Only the two known languages; anything else would leave the caption sets undefined.
    const QChar upper = value.toUpper();
    // Any letter other than D/d or E/e is ignored: the current language stays, and no listener is
    // called.
    if (upper != QLatin1Char('D') && upper != QLatin1Char('E'))
        return;
    // Setting the current language again changes nothing and calls no listener, so windows are not
    // retranslated for nothing.
    if (upper == m_sprache)
        return;
    // Stored upper-case, so later comparisons and the letter listeners receive are always 'D' or
    // 'E'.
    m_sprache = upper;
    // A listener may remove itself or others while being called: work on a copy.
    const auto listeners = m_listeners;
    // Listeners run in the order they were added, each with the new letter. Because the loop runs
    // over the copy, a listener removed by an earlier one during this loop is still called this
    // one time.
    for (const auto& entry : listeners)
    {
        // An empty std::function would throw bad_function_call if called, so entries without a
        // target are passed over.
        if (entry.second)
            entry.second(m_sprache);
    }
}

// Applies each German-to-English pair in table order, replacing only the first case-sensitive
// occurrence, and later pairs work on the text the earlier ones produced. For example, "Leq im
// 5-Minuten-Block Kanal 1" becomes "Leq in 5 minutes range Channel 1", but in "Kanal 1 / Kanal 2"
// only the first "Kanal" is replaced.
QString TSprache::D2E(const QString& text) const
{
    QString result = text;
    for (const auto& [germanText, english] : kD2E)
    {
        const QString from = fromU16(germanText);
        // Searches from the start each time; a name not found (pos -1) leaves the text unchanged
        // for that pair.
        const int pos = result.indexOf(from, 0, Qt::CaseSensitive);
        if (pos >= 0)
            result.replace(pos, from.size(), fromU16(english));
    }
    return result;
}

// Builds the German/English pairs once, on the first call, through a function-local static
// initialised by a lambda. The initialisation is thread-safe under C++11, and every call returns a
// reference to the same list. No language is chosen here: the caller picks the column, with German
// first. Keys must match exactly, including blanks and \r\n breaks, so "Auslösewerte" and
// "Auslösewerte " are separate entries.
const QList<QPair<QString, QString>>& TSprache::InterfacesTexts()
{
    static const QList<QPair<QString, QString>> pairs = [] {
        // A local array of literal pairs; only the converted QStrings outlive the lambda, so the
        // returned list owns its texts.
        const std::pair<const char16_t*, const char16_t*> rows[] = {
            {u"Zeitsteuerung", u"Time control"},
            {u"V - Verstärkung\r\nP - Peak-Limiter\r\nL - Limiter RMS\r\nR - Ratio RMS-Limiter\r\nA - Bezugspegel [A]\r\n"
             u"C - Bezugspegel [C]",
             u"V - Gain\r\nP - Peak limiter\r\nL - RMS limiter\r\nR - Ratio RMS limiter\r\nA - Reference level [A]\r\n"
             u"C - Reference level [C]"},
            {u" Fehler-Log: ", u" Error log: "},
            {u" HID-Geräte: ", u" HID Devices: "},
            {u" Timer-Steuerung: ", u" Timer control: "},
            {u"Abbrechen", u"Cancel"},
            {u"Absender", u"Sender"},
            {u"Anfangspegel", u"Initial level"},
            {u"Anzahl der Limiter-Kanäle", u"Number of limiter channels"},
            {u"Anzeige Kanal", u"Display channel"},
            {u"Auslösewerte", u"Trigger values"},
            {u"Auslösewerte ", u"Trigger values "},
            {u"Bezugspegel", u"Reference level"},
            {u"Bezugspegel setzen", u"Set reference level"},
            {u"Datum", u"Date"},
            {u"Doppelklick: beide Ratios auf 1.0", u"Double click: both ratios to 1.0"},
            {u"Dosis", u"Dose"},
            {u"Eintrag löschen", u"Delete entry"},
            {u"Empfänger", u"Recipient"},
            {u"Farbe", u"Colour"},
            {u"Haltezeit [s]", u"Hold time [s]"},
            {u"IP-Adresse", u"IP address"},
            {u"Kanal", u"Channel"},
            {u"Karenzzeit [min]", u"Hold-off time [min]"},
            {u"Kein Ziel gewählt", u"No target chosen"},
            {u"Kommando", u"Command"},
            {u"(Kommando)", u"(command)"},
            {u"Messgröße", u"Quantity"},
            {u"Neuer Eintrag", u"New entry"},
            {u"Passwort", u"Password"},
            {u"Pegel", u"Level"},
            {u"Pegel: 0 dB", u"Level: 0 dB"},
            {u"Protokoll", u"Log"},
            {u"Relais 1", u"Relay 1"},
            {u"Relais 2", u"Relay 2"},
            {u"Schließen", u"Close"},
            {u"Speichern", u"Save"},
            {u"Steuerung automatisch", u"Automatic control"},
            {u"Steuerung manuell", u"Manual control"},
            {u"Strategie", u"Strategy"},
            {u"Telefon", u"Phone"},
            {u"Test-E-Mail versenden", u"Send test e-mail"},
            {u"Timer-Steuerung aktiv", u"Timer control active"},
            {u"Uhrzeit Start", u"Start time"},
            {u"Benutzername", u"User-Name"},
            {u"Verantwortlicher", u"Person in charge"},
            {u"Verbunden", u"Connected"},
            {u"Wert", u"Value"},
            {u"Wert 1", u"Value 1"},
            {u"Wert 2", u"Value 2"},
            {u"Wochentag", u"Weekday"},
            {u"Zeit 1", u"Time 1"},
            {u"Zeit 2", u"Time 2"},
            {u"Zusätzlich zu den eingestellten Werten", u"In addition to the set values"},
            {u"aktiv", u"active"},
            {u"alle", u"all"},
            {u"automatisch", u"automatic"},
            {u"bis", u"to"},
            {u"gelb", u"yellow"},
            {u"grün", u"green"},
            {u"rot", u"red"},
            {u"gemeinsam", u"common"},
            {u"geschaltet", u"switched"},
            {u"individuell", u"individual"},
            {u"nach Pegel", u"by level"},
            {u"nach oben", u"up"},
            {u"nach unten", u"down"},
            {u"nicht Datum", u"not date"},
            {u"nicht Wochentag", u"not weekday"},
            {u"von", u"from"},
            {u"Überblenden", u"Crossfade"},
            {u"Überblendzeit [s]", u"Crossfade time [s]"},
            {u"Bezugspegel [dB]", u"Reference level [dB]"},
            {u"Dosis [%]", u"Dose [%]"},
            {u"deg. Leq 5min [dB]", u"deg. Leq 5min [dB]"},
            {u"Redukt. Dosis [dB]", u"Reduct. dose [dB]"},
            {u"Redukt. Pegel [dB]", u"Reduct. level [dB]"},
            {u"Diff unbegrenzt [dB]", u"Diff unlimited [dB]"},
            {u"eingestellter Pegel [dB]", u"Set level [dB]"},
        };
        QList<QPair<QString, QString>> list;
        // Keeps the array's order; a German text that appeared twice would give two pairs, and
        // which one a caller uses would depend on how it searches the list.
        for (const auto& [german, english] : rows)
            list.append({fromU16(german), fromU16(english)});
        return list;
    }();
    return pairs;
}

QList<QPair<QString, QString>> TSprache::Captions(CaptionSet set, QChar language) const
{
    // Same rule as GetText with a letter: 'E' or 'e' is English, and every other letter is German,
    // without the check SetSprache makes.
    const bool english = language.toUpper() == QLatin1Char('E');
    // Each set returns a fresh list built from its table; nothing is cached, so each call
    // allocates the pairs anew.
    switch (set)
    {
    case CaptionSet::MainWindow:
        return captionList(kMainWindow, english);
    case CaptionSet::ServerWindow:
        return captionList(kServerWindow, english);
    case CaptionSet::AutostartDialog:
        return captionList(kAutostartDialog, english);
    case CaptionSet::SettingsDialog:
        return captionList(kSettingsDialog, english);
    }
    // Reached only for a value outside the four listed set names, for example one produced by a
    // cast, and it then gives an empty list. It also gives the function a return on every path.
    return {};
}

int TSprache::AddListener(std::function<void(QChar)> listener)
{
    // Each call takes the next number, so an id already removed is not handed out again during the
    // run. The caller keeps the id in order to pass it to RemoveListener later.
    const int id = m_nextListener++;
    // The listener is not called now; it first hears of the language at the next SetSprache that
    // actually changes it.
    m_listeners.append({id, std::move(listener)});
    return id;
}

void TSprache::RemoveListener(int id)
{
    // Removes every entry with this id; an unknown or already removed id leaves the list as it
    // was. During SetSprache this changes only the stored list, not the copy being iterated.
    m_listeners.removeIf([id](const auto& entry) { return entry.first == id; });
}

// One program-wide instance, created on first use as a function-local static, so the language and
// listeners set through it are shared by every caller, including the free GetText below.
TSprache& Sprache()
{
    static TSprache instance;
    return instance;
}

// Shorthand for the numbered message in the current language, for callers that do not hold the
// TSprache object.
QString GetText(int id)
{
    return Sprache().GetText(id);
}
