#pragma once
// The "QVX" tab of the interfaces window: the two relay frames, the log of the HID devices found (and of
// relay writes that did not land) and the relay timer grid. It shows and edits the relays of the HID
// outputs; switching and writing run there, with or without this tab.
//
// User-interface thread only.

#include <QWidget>

class HidOutputs;
class QCheckBox;
class QPlainTextEdit;
class QTableWidget;
class TframeRelais;

class RelayTab : public QWidget
{
    Q_OBJECT
public:
    RelayTab(HidOutputs& outputs, QWidget* parent = nullptr);

    // The channel names (from the info document) into both relay frames, each reset to the first.
    void SetzeKanalnamen(const QString& channel0, const QString& channel1);
    // The relays' state, the grid and the log into the controls.
    void refreshControls();

    TframeRelais* frameRelais1 = nullptr;
    TframeRelais* frameRelais2 = nullptr;
    QPlainTextEdit* memQvxHid = nullptr;
    QCheckBox* cbQvxTimer = nullptr;
    QTableWidget* sgQvxGrid = nullptr;

private:
    void showLog();
    void gridCellChanged(int row, int column);

    HidOutputs& FOutputs;
    bool m_refreshingControls = false;
};
