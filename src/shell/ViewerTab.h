#pragma once
// The contents of the main window's "Viewer" tab: connection edits, "Connected", the time of the last
// received dose document (with its age while the link is down), the painted progress of fetched
// half-hours and the viewer log. It binds to the viewer's ViewerConnection (which owns both client
// connections and the fetching of the day) and hands every received document on to the main window
// (momMessageReceived), which applies it (ApplyViewerMessage).
//
// Main thread only.

#include "network/ViewerMessage.h"
#include "shell/FormSettings.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TCustomIniFile;
class ViewerConnection;
struct ValueDocuments;

// The painted label lblTwProgress: one green circle per fetched half-hour.
class DayFetchProgress : public QWidget
{
    Q_OBJECT
public:
    explicit DayFetchProgress(const ResyncStatus& status, QWidget* parent = nullptr);
    // Circle of half-hour k (-3..47): twelve half-hours (six hours) per row in two groups of six; the
    // previous day's three sit in the last three columns of row 0.
    static QRectF Kreis(int k);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ResyncStatus& m_status;
};

class TViewerTab : public QWidget
{
    Q_OBJECT
public:
    // `viewerConnection` is the viewer's link to the server; the tab drives and shows it, it does not own it.
    TViewerTab(const ValueDocuments& docs, ViewerConnection& viewerConnection, QWidget* parent = nullptr);
    ~TViewerTab() override;

    // The settings file written after every successful connect (may be nullptr).
    void SetSettingsFile(TCustomIniFile* settings) { FSettings = settings; }
    // "Host", "PortMom", "PortTag", "Name" of section "Form" into the edits, and back (FormSettings).
    void LoadSettings(const TCustomIniFile& ini);
    void SaveSettings(TCustomIniFile& ini) const;
    // What the edits hold now.
    ViewerConnectionKeys connectionKeys() const;

    // Appends a line to the viewer log (then Geloggt lets the main window re-apply its display setup).
    void DoLog(const QString& aText);

    // Asked by the main window's close query: true when the window may close. While connected it asks
    // text 1005; "Yes" disconnects first.
    bool canClose();
    // The Yes/No question (tests replace it); default: a message box.
    void SetFrage(std::function<bool(const QString&)> frage) { FFrage = std::move(frage); }

    bool IsConnected() const;
    ViewerConnection& Verbindung() const { return FVerbindung; }

    QLineEdit* edtViewerHost = nullptr;
    QLineEdit* edtViewerPortMom = nullptr;
    QLineEdit* edtViewerPortTag = nullptr;
    QLineEdit* edtViewerName = nullptr;
    QCheckBox* cbConnected = nullptr;
    QLabel* lblViewerLastMomInput = nullptr;
    DayFetchProgress* lblTwProgress = nullptr;
    QPlainTextEdit* memViewerLog = nullptr;

signals:
    // A received document: tag "MOM", "DOS", "INF", "KAL" or "PRO" and its text.
    void momMessageReceived(const QString& tag, const QString& text);
    // Half-hour `index` was written into the day record.
    void halfHourReceived(int index);
    void Geloggt(const QString& line);

private:
    void cbConnectedChange(bool checked);
    void verbunden();
    void iniRead(const QString& tag, const QString& text);
    void showLastDataTime(bool veraltet, qint64 alterMs);

    const ValueDocuments& FDok;
    ViewerConnection& FVerbindung;
    TCustomIniFile* FSettings = nullptr;
    std::function<bool(const QString&)> FFrage;
};
