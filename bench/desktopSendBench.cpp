// The desktop program's Send to a group, timed from the click to "DONE", with the services of the
// services.ini in DIR (the contacts table is there too), as the program would read them at start.
// Prints the milliseconds and the tally line, for bench/linkBench.sh.
//   build/bin/desktopSendBench DIR GROUP MESSAGE
#include "benchSupport.h"
#include "desktopBenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: desktopSendBench DIR GROUP MESSAGE\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int group = std::atoi(argv[2]);
    QDir::setCurrent(dir);
    bench::QuietDialogs quiet;
    bench::QuietModal modal;
    ProgramWindows windows(quiet, modal, dir, nullptr, dir + QStringLiteral("/no-system-services.ini"));
    TForm1& form = windows.Form1;
    form.show();
    QCoreApplication::processEvents();
    windows.settings.timeout = 0;
    windows.settings.groupNames[group] = QStringLiteral("Everyone");
    form.fillGroupslistbox();
    namedChild<QListWidget>(form, QStringLiteral("groupsListBox"))->setCurrentRow(0);
    form.groupsListBoxClick();
    namedChild<QPlainTextEdit>(form, QStringLiteral("messageMemo"))->setPlainText(QString::fromLocal8Bit(argv[3]));
    const QLabel* status = namedChild<QLabel>(form, QStringLiteral("messageStatusLabel"));
    QElapsedTimer timer;
    timer.start();
    form.sendButtonClick(true);
    while (status->text() != QStringLiteral("DONE") && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const QStringList lines = windows.sendingMemoForm.lines();
    std::printf("%.1f %s\n", ms, qPrintable(lines.value(lines.size() - 1)));
    return 0;
}
