#include "shell/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pegrix 2023");
    TfrmMain w;
    w.show();
    return app.exec();
}
