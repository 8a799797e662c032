#include "shell/frmMain.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    setWindowTitle("Pegrix 2023");
    resize(1280, 800);
}

TfrmMain::~TfrmMain() = default;
