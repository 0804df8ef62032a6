#pragma once

#include "engine/pagingEngine.h"
#include "pointService.h"
#include "ui/programWindows.h"
#include "ui/toolkit/modalRunner.h"
#include "ui/toolkit/namedChild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace corvane::bench {

// Modal windows open and return at once, so nothing waits for an operator.
struct QuietModal final : ModalRunner {
    int showModal(QWidget&) override { return 0; }
};

// Names the group and makes the main window ready to send the message to it, as the operator
// would by clicking the group and typing; no time-out.
inline void prepareGroup(ProgramWindows& windows, int group, const QString& message) {
    TForm1& form = windows.Form1;
    windows.settings.timeout = 0;
    windows.settings.groupNames[group] = QStringLiteral("Everyone");
    form.fillGroupslistbox();
    namedChild<QListWidget>(form, QStringLiteral("groupsListBox"))->setCurrentRow(0);
    form.groupsListBoxClick();
    namedChild<QPlainTextEdit>(form, QStringLiteral("messageMemo"))->setPlainText(message);
}

// The same, with service 1 pointed at 127.0.0.1:port.
inline void prepareGroupSend(ProgramWindows& windows, int port, int group, const QString& message) {
    test::pointService(windows.Form1.engine().serviceTable(), 1, QStringLiteral("127.0.0.1"), port);
    prepareGroup(windows, group, message);
}

// Clicks Send and runs the event loop until the message status reads "DONE" (at most ten minutes);
// returns the milliseconds it took.
inline double sendUntilDone(TForm1& form) {
    const QLabel* status = namedChild<QLabel>(form, QStringLiteral("messageStatusLabel"));
    QElapsedTimer timer;
    timer.start();
    form.sendButtonClick(true);
    while (status->text() != QStringLiteral("DONE") && timer.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace corvane::bench
