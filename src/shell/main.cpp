#include "shell/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pegrix 2023");
    TfrmMainOptionen optionen;
    optionen.Parameter = QApplication::arguments().mid(1);
    TfrmMain w(optionen);
    w.show();
    return app.exec();
}
