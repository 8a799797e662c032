#pragma once
// The alarm nobody misses: a red frame round the whole main window, flashing twice a second, with a band
// across the top that says what happened and that a click acknowledges it. It lies over the window's
// contents but takes only the clicks that land on the frame or the band; everything else goes on to the
// controls below. Shown while "MOM" says an alarm is raised and it was not acknowledged here - so a
// viewer shows its measuring instance's alarm the same way, and acknowledges it for itself.
//
// Main thread only. The window feeds it the alarm of every refresh (zeigeAlarm) and acts on the click
// (OnQuittieren: the session's acknowledge).

#include "core/LimitStatus.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class AlarmRahmen : public QWidget
{
    Q_OBJECT
public:
    // A child of `window` that covers it and follows its size.
    explicit AlarmRahmen(QWidget* window);

    // The alarm as "MOM" carries it now. A raised alarm shows (and a new one, one not seen before,
    // emits neuerAlarm); an alarm no longer raised, or acknowledged here, hides the frame.
    void zeigeAlarm(const AlarmView& alarm);
    // What a click does: remembers this alarm as acknowledged here, hides the frame and calls
    // OnQuittieren.
    void quittieren();

    bool angezeigt() const { return isVisible(); }
    // Which of the two flashing colours the frame shows now (true: the bright one).
    bool hell() const { return m_hell; }
    // The band's two lines: what happened, and how to acknowledge it.
    QString bandText() const;
    QString hinweisText() const;

    std::function<void()> OnQuittieren;

    static constexpr int RahmenBreite = 16; // px
    static constexpr int BlinkMs = 500;
    static QColor hellRot() { return QColor(0xff, 0x00, 0x00); }
    static QColor dunkelRot() { return QColor(0x70, 0x00, 0x00); }
    // The band's height for a window of `height` pixels.
    static int bandHoehe(int height);

signals:
    // An alarm that was not shown before is raised (the window may sound it).
    void neuerAlarm();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What tells one raised alarm from another: its number, time, kind and limit.
    static QString keyOf(const AlarmView& alarm);
    void followWindow();

    AlarmView m_view;
    QString m_quittiert; // key of the alarm acknowledged here
    QString m_gezeigt;   // key of the alarm shown last
    bool m_hell = true;
    QTimer m_blink;
};
