#pragma once
// The main window: owns the value documents, the day record, the settings file and the display panels
// for the whole run.

#include <QMainWindow>

class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;
};
