#pragma once
// One relay frame of the "QVX" tab: which value the relay watches on which channel, its threshold and
// hold time, its state and the "Test" button. It shows and edits a relay of the HID outputs' relay
// logic, which switches and writes the device whether the window is open or not.
//
// User-interface thread only.

#include <QFrame>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class RelaisOutputs;

class TframeRelais : public QFrame
{
    Q_OBJECT
public:
    // `index` 0: "Relais 1", 1: "Relais 2".
    TframeRelais(RelaisOutputs& relais, int index, QWidget* parent = nullptr);

    // The two channel names into `cmbKanal`, the first selected.
    void SetChannelNames(const QString& channel0, const QString& channel1);
    // The relay's state and settings into the controls.
    void refreshControls();

    // --- handlers ----------------------------------------------------------------------------------------
    void cmbKanalChange();
    void btnTestClick();

    // --- controls ----------------------------------------------------------------------------------------
    QLabel* lblRelais = nullptr;
    QComboBox* cmbQuelle = nullptr;
    QComboBox* cmbKanal = nullptr;
    QLabel* lblPegel = nullptr;
    QCheckBox* cbStumm = nullptr;
    QSpinBox* spinPegel = nullptr;
    QSpinBox* spinHold = nullptr;
    QPushButton* btnTest = nullptr;

private:
    RelaisOutputs& FRelais;
    const int FIndex;
    bool m_refreshingControls = false;
};
