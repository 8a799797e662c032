// The alarm of the main window: the flashing frame, its acknowledgement and its sound.

#include "shell/frmMain.h"

#include "core/LimitAlarm.h"
#include "core/LimitStatus.h"
#include "platform/SettingsFile.h"
#include "session/MeasuringSession.h"
#include "shell/AlarmRahmen.h"
#include "shell/AlarmTon.h"

#include <QLabel>

void TfrmMain::setUpAlarm()
{
    m_alarmRahmen = new AlarmRahmen(this);
    // A click acknowledges: in a measuring instance the session clears its alarm and logs it; a viewer
    // acknowledges for itself (the frame remembers it).
    m_alarmRahmen->OnQuittieren = [this] { m_session.acknowledgeAlarm(); };
    m_alarmTon = new AlarmTon(this);
    connect(m_alarmTon, &AlarmTon::fehler, this, [this](const QString& text) { lblStatus->setText(text); });
    connect(m_alarmRahmen, &AlarmRahmen::neuerAlarm, this, [this] {
        // The sound is this instance's setting: a viewer at the desk may sound while the station does not.
        if (FMyIni && AlarmSettings::read(*FMyIni).sound)
            m_alarmTon->abspielen();
    });
}

void TfrmMain::showAlarm()
{
    m_alarmRahmen->zeigeAlarm(LimitStatus::readFrom(FDok.FIniMom).alarm);
}
