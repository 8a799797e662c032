// Started by KeychainTest inside a private session bus: one program run with the e-mail tab, reporting on
// stdout what the keychain did.
//   keychain_probe save <documents> <program folder> <password>  types host, user and password, closes the
//                                                                 interfaces window (settings save)
//   keychain_probe load <documents> <program folder>              prints the password the tab shows
//   keychain_probe migrate <documents> <program folder>           loads (an old "Passwort" key moves)
// Output lines: "PASSWORD <hex of UTF-8>", "LOG <memo line>", "STATUS <status text>", "DONE <ok|timeout>".

#include "outputs/EmailAlarm.h"
#include "interfaces/frmInterfaces.h"
#include "session/MeasuringSession.h"
#include "shell/Dienste.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

namespace {

class SilentServices : public TDienste
{
public:
    void Meldung(QWidget*, const QString&) override {}
    bool FrageJaNein(QWidget*, const QString&) override { return true; }
    void showModal(QWidget*) override {}
    QString openFileDialog(QWidget*, const QString&) override { return {}; }
    QString saveFileDialog(QWidget*, const QString&, const QString&) override { return {}; }
    bool startProgramInstance(const QStringList&) override { return true; }
    bool openDocument(const QString&) override { return true; }
};

void textRow(const QString& text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString modus = args[1];
    qputenv("PEGRIX_DOCUMENTS", args[2].toUtf8());

    SilentServices serviceProvider;
    SessionOptions so;
    so.createEngine = false;
    MeasuringSession session(so);
    TfrmMainOptions o;
    o.commandLineParameters = {QStringLiteral("N")};
    o.rootFolder = args[3];
    o.servicesOverride = &serviceProvider;
    bool ok = true;
    {
        TfrmMain w(session, o);
        w.show();
        TfrmInterfaces* i = w.Interfaces();
        if (!i)
            return 3;
        EmailAlarm& mail = i->Email();
        bool gesichert = false;
        bool errorMessage = false;
        QObject::connect(&mail, &EmailAlarm::passwordStored, [&] { gesichert = true; });
        QObject::connect(&mail, &EmailAlarm::errorMessage, [&] { errorMessage = true; });
        if (modus == QLatin1String("save") && args.size() > 4) {
            i->edtEmailHost->setText(QStringLiteral("mail.example.org:587"));
            i->edtEmailUser->setText(QStringLiteral("pegrix"));
            QTest::keyClicks(i->edtemailPasswort, args[4]);
            i->FormClose();
            ok = QTest::qWaitFor([&] { return gesichert || errorMessage; }, 15000);
        } else if (modus == QLatin1String("load")) {
            ok = QTest::qWaitFor([&] { return !i->edtemailPasswort->text().isEmpty() || errorMessage; }, 15000);
        } else if (modus == QLatin1String("migrate")) {
            ok = QTest::qWaitFor([&] { return gesichert || errorMessage; }, 15000);
        }
        textRow(QStringLiteral("PASSWORD ") + QString::fromLatin1(i->edtemailPasswort->text().toUtf8().toHex()));
        for (const QString& l : i->memEmailProtokoll->toPlainText().split('\n', Qt::SkipEmptyParts))
            textRow(QStringLiteral("LOG ") + l);
        textRow(QStringLiteral("STATUS ") + i->lblStatus->text());
    }
    textRow(QStringLiteral("DONE ") + (ok ? QStringLiteral("ok") : QStringLiteral("timeout")));
    return 0;
}
