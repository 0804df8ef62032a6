// The desktop program's Send to a group, timed from the click to "DONE", with the services of the
// services.ini in DIR (the contacts table is there too), as the program would read them at start.
// Prints the milliseconds and the tally line, for bench/linkBench.sh.
//   build/bin/desktopSendBench DIR GROUP MESSAGE
#include "benchSupport.h"
#include "desktopBenchSupport.h"

#include <QApplication>
#include <QDir>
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
    bench::prepareGroup(windows, group, QString::fromLocal8Bit(argv[3]));
    const double ms = bench::sendUntilDone(form);
    const QStringList lines = windows.sendingMemoForm.lines();
    std::printf("%.1f %s\n", ms, qPrintable(lines.value(lines.size() - 1)));
    return 0;
}
