/*
 * Draws a flashing red frame and top band over its parent window and decides when to show it.
 * zeigeAlarm compares a key built from the alarm with the keys last shown and last acknowledged,
 * and the blink timer toggles m_hell and repaints. followWindow keeps geometry and click mask
 * matched to the window; the event filter re-runs it on the parent's resize and child-added
 * events. A left click calls quittieren, which stores the key so that alarm stays hidden until a
 * different one is raised.
 */
#include "shell/AlarmRahmen.h"

#include "localisation/Sprache.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>

AlarmRahmen::AlarmRahmen(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("AlarmRahmen"));
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::PointingHandCursor);
    hide();
    m_blink.setInterval(BlinkMs);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_hell = !m_hell;
        update();
    });
    // Watching the parent lets resizes and newly added children re-run followWindow, keeping the
    // frame sized and on top.
    window->installEventFilter(this);
    followWindow();
}

QString AlarmRahmen::keyOf(const AlarmView& alarm)
{
    return QString::number(alarm.number) + QLatin1Char('|') + alarm.time + QLatin1Char('|') +
           QString::number(int(alarm.kind)) + QLatin1Char('|') + QString::number(alarm.limitNumber);
}

int AlarmRahmen::bandHoehe(int height)
{
    // Example: a 780 px window gives 60; below 572 px the band stays 44, above 1092 px it stays
    // 84.
    return std::clamp(height / 13, 44, 84);
}

void AlarmRahmen::followWindow()
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    // Only the frame and the band take clicks (and get painted); the rest of the window stays usable.
    const QRect r = rect();
    QRegion ring(r);
    // Subtracting the inner rectangle leaves a ring RahmenBreite wide; the band is then added back
    // across the full width.
    ring -= QRegion(r.adjusted(RahmenBreite, RahmenBreite, -RahmenBreite, -RahmenBreite));
    ring += QRegion(0, 0, r.width(), bandHoehe(r.height()));
    setMask(ring);
    // Raised again so controls added after the frame do not cover it.
    raise();
}

bool AlarmRahmen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
        followWindow();
    return QWidget::eventFilter(watched, event);
}

void AlarmRahmen::zeigeAlarm(const AlarmView& alarm)
{
    m_view = alarm;
    const QString key = keyOf(alarm);
    // An acknowledged alarm stays hidden only while its key is unchanged; a new time, kind or
    // limit makes it show again.
    const bool zeigen = alarm.raised && key != m_quittiert;
    if (zeigen && key != m_gezeigt) {
        m_gezeigt = key;
        m_hell = true;
        update();
        emit neuerAlarm();
    }
    // Only a change of visibility starts or stops the timer, so repeated refreshes do not reset
    // the blink phase.
    if (zeigen == isVisible())
        return;
    if (zeigen) {
        followWindow();
        setVisible(true);
        m_blink.start();
    } else {
        m_blink.stop();
        setVisible(false);
    }
}

void AlarmRahmen::quittieren()
{
    m_quittiert = keyOf(m_view);
    m_blink.stop();
    setVisible(false);
    if (OnQuittieren)
        OnQuittieren();
}

QString AlarmRahmen::bandText() const
{
    const QString text = m_view.text();
    const QString was = text.isEmpty() ? QStringLiteral("Alarm") : text;
    return m_view.time.isEmpty() ? was : m_view.time + QStringLiteral("  ") + was;
}

QString AlarmRahmen::hinweisText() const
{
    return Sprache().IsEnglish() ? QStringLiteral("Click here to acknowledge")
                                 : QStringLiteral("Zum Quittieren hier klicken");
}

void AlarmRahmen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor rahmen = m_hell ? hellRot() : dunkelRot();
    p.fillRect(r, rahmen); // the mask leaves the frame and the band
    const int h = bandHoehe(r.height());
    const QRect band(RahmenBreite, 0, r.width() - 2 * RahmenBreite, h);
    // The band's text stays readable in both phases: white on red, the red one step darker than the frame.
    p.fillRect(band, QColor(0xc0, 0x00, 0x00));
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(std::max(12, int(h * 0.36)));
    p.setFont(f);
    p.setPen(Qt::white);
    const QRect oben(band.left() + 12, band.top() + 2, band.width() - 24, int(h * 0.58));
    p.drawText(oben, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(bandText(), Qt::ElideRight, oben.width()));
    f.setBold(false);
    f.setPixelSize(std::max(10, int(h * 0.24)));
    p.setFont(f);
    const QRect unten(oben.left(), oben.bottom(), oben.width(), band.bottom() - oben.bottom());
    p.drawText(unten, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, hinweisText());
}

void AlarmRahmen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        quittieren();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
