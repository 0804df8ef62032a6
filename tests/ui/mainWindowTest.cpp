/*
 * GUI tests of the main window, driven through GuiFixture: writeSettings and file writes prepare
 * the working directory, start() opens the window, ui(f) reaches its widgets, and dialogs and
 * windows capture message boxes and the results window. Some tests page through the real engine to
 * ScriptedSnppServer instances on loopback, or to a RefusingPort. The usual order is: prepare
 * settings and contacts, start the window, point a service at a server, act through QTest or
 * direct clicks, then wait until the engine is idle and the status label settles. What the servers
 * recorded is compared with the exact SNPP lines expected, and the results window's lines with the
 * exact tally. Later blocks add a parameterized Send made between two services, a group member
 * with no service, and a stop signal.
 */
#include "app/cli/startUp.h"
#include "engine/pagingEngine.h"
#include "eventLoopWait.h"
#include "guiFixture.h"
#include "printers.h"
#include "scriptedSnppServer.h"
#include "ui/results.h"
#include "ui/toolkit/checkListBox.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using MainWindow = test::GuiFixture;

// Only groups 3 and 10 are named, so the list holds exactly two entries, each shown as "G<number>:
// <name>".
TEST_F(MainWindow, StartsWithEveryElementInItsInitialState) {
    writeSettings("[Groups]\r\ngroup3Name=Engineering\r\ngroup10Name=Everyone\r\n");
    TForm1& f = start();
    EXPECT_TRUE(f.windowTitle().startsWith(u"Corvane    "_s)) << f.windowTitle().toStdString();
    EXPECT_EQ(QApplication::applicationName(), u"Corvane v3"_s);
    // The window opens at this fixed position. The central area plus the status bar are 621 by 470
    // pixels.
    EXPECT_EQ(f.pos(), QPoint(327, 262));
    EXPECT_EQ(f.centralWidget()->width(), 621);
    EXPECT_EQ(f.centralWidget()->height() + ui(f).StatusBar1->height(), 470);
    EXPECT_FALSE(ui(f).SendOptions1->menuAction()->isVisible());
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowMaximizeButtonHint)) << "no maximise box";
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // Each label is looked up by object name, so a renamed widget fails with its name rather than
    // with a null pointer.
    const std::pair<const char*, QString> texts[] = {
        {"toNameLabel", u"[ ]"_s},
        {"arrowlabel", u" <-- "_s},
        {"Label2", u" TO: "_s},
        {"lengthLabel", u"(0 chars.)"_s},
        {"messageStatusLabel", u"NONE"_s},
        {"messageLabel", u""_s},
        {"groupSelectingLabel", u"GROUP SELECT"_s},
        {"Label1", u" Message: "_s},
        {"Label4", u"Contacts List:  (click to select)"_s},
        {"Label5", u"Groups:  (click to select)"_s},
        {"Label3", u"Message Status:"_s},
        {"Label8", u"name search:"_s},
        {"standardMessagesLabel", u"Quick-Messages:"_s},
    };
    // ASSERT ends the test at a missing label before it is dereferenced on the next line.
    for (const auto& [name, text] : texts) {
        auto* label = f.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text) << name;
    }
    for (const char* name : {"sendButton", "cancelSendButton", "clearButton", "editIdButton", "checkAllButton",
                             "uncheckAllButton", "instructionsButton", "pickButton1", "pickButton8"}) {
        EXPECT_NE(f.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    }
    EXPECT_EQ(ui(f).sendButton->text(), u"&Send"_s);
    EXPECT_EQ(ui(f).cancelSendButton->text(), u"&Cancel"_s);
    EXPECT_TRUE(ui(f).arrowlabel->isHidden());
    EXPECT_TRUE(ui(f).NamesSelectingPanel->isHidden());
    EXPECT_TRUE(ui(f).groupSelectingLabel->isHidden());
    EXPECT_FALSE(ui(f).toIdedit->isEnabled());
    // The pager ID field starts disabled and painted grey; the edit button below enables it.
    EXPECT_EQ(ui(f).toIdedit->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u""_s);
    EXPECT_TRUE(ui(f).checkAllButton->isVisibleTo(&f));
    EXPECT_EQ(ui(f).namesListbox->count(), 0);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    ASSERT_EQ(ui(f).groupsListBox->count(), 2);
    EXPECT_EQ(ui(f).groupsListBox->item(0)->text(), u"G3: Engineering"_s);
    EXPECT_EQ(ui(f).groupsListBox->item(1)->text(), u"G10: Everyone"_s);
    EXPECT_EQ(f.engine().job().state, EngineState::Idle);
}

// Each line of names.txt is "name,pager ID" ending in CR LF. All three lines are imported, the
// count appears in a dialog, and the list comes out sorted.
TEST_F(MainWindow, FirstRunImportFillsTheSortedNamesList) {
    dir.write(u"names.txt"_s, "zeta person,5551\r\nAlpha Person,5552\r\nmid person,5553\r\n");
    start();
    EXPECT_EQ(dialogs.messages, QStringList{u"3 contacts imported OK, from file: names.txt"_s});
    EXPECT_EQ(namesInList(), (QStringList{u"Alpha Person"_s, u"mid person"_s, u"zeta person"_s}));
}

TEST_F(MainWindow, TableThatCannotBeOpenedIsReportedAndTheWindowStillOpens) {
    // The contacts table is removed, so opening it fails. Exactly one dialog reports this, and the
    // start-up steps after it, such as loading groups, do not run.
    QFile::remove(dir.filePath(u"contacts.nx1"_s));
    writeSettings("[Groups]\r\ngroup1Name=Ops\r\n");
    TForm1& f = start();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.first().startsWith(u"Contacts table not found: "_s))
        << dialogs.messages.first().toStdString();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(ui(f).groupsListBox->count(), 0) << "the steps after the failing one are skipped";
    ui(f).messageMemo->setPlainText(u"hi"_s);
    // With no table, Send has to end in the status-bar error instead of touching the missing
    // contacts.
    ui(f).sendButton->click(); // must not crash with no table
    EXPECT_EQ(ui(f).StatusBar1->currentMessage(), u"Error: Problem with contact and/or service"_s);
}

TEST_F(MainWindow, StartUpSettingsShowAndHideThings) {
    // The logging directory cannot be created. Start-up reports it once and switches logging off.
    writeSettings("[GENERAL]\r\nhidecheckAllButton=1\r\n[LOGGING]\r\nloggingEnabled=1\r\nloggingDir=./no/such/\r\n");
    TForm1& f = start();
    EXPECT_EQ(dialogs.messages, QStringList{u"Unable to create logging directory:./no/such/"_s});
    EXPECT_TRUE(ui(f).checkAllButton->isHidden());
    EXPECT_FALSE(ui(f).uncheckAllButton->isHidden());
    EXPECT_FALSE(windows->settings.loggingEnabled);
}

TEST_F(MainWindow, QuickMessagesClearAndTheCounter) {
    // Quick message 5 is set to empty text. Quick message 3 keeps its default, "Call the office",
    // which is 15 characters: 4 + 1 + 3 + 1 + 6.
    writeSettings("[General]\r\nmessage5=\r\n");
    TForm1& f = start();
    ui(f).messageMemo->setPlainText(u"typed"_s);
    ui(f).pickButtons[3]->click();
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u"Call the office"_s);
    EXPECT_EQ(ui(f).lengthLabel->text(), u"(15 chars.)"_s);
    ui(f).pickButtons[5]->click(); // an empty quick message changes nothing
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u"Call the office"_s);
    ui(f).clearButton->click();
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u""_s);
    EXPECT_EQ(ui(f).lengthLabel->text(), u"(0 chars.)"_s);
    ui(f).clearButton->click();
    EXPECT_EQ(ui(f).lengthLabel->text(), u"(0 chars.)"_s);
}

// Return and Enter are both swallowed, so "ab", the two keys, and "c" give "abc". Text of 1200
// characters is cut to the 999-character limit, and the counter follows.
TEST_F(MainWindow, EditorTakesNoLineBreakFromEnterAndAtMost999Characters) {
    TForm1& f = start();
    ui(f).messageMemo->setFocus();
    QTest::keyClicks(ui(f).messageMemo, u"ab"_s);
    QTest::keyClick(ui(f).messageMemo, Qt::Key_Return);
    QTest::keyClick(ui(f).messageMemo, Qt::Key_Enter);
    QTest::keyClicks(ui(f).messageMemo, u"c"_s);
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u"abc"_s);
    ui(f).messageMemo->setPlainText(QString(1200, u'x'));
    EXPECT_EQ(ui(f).messageMemo->toPlainText().size(), 999);
    EXPECT_EQ(ui(f).lengthLabel->text(), u"(999 chars.)"_s);
}

// Each tick moves a non-empty banner 4 pixels right, from 2 to 6. Once its right edge reaches the
// panel's right edge, the next tick puts it back at 2.
TEST_F(MainWindow, BannerCreepsRightAndStartsAgainAtTheLeft) {
    TForm1& f = start();
    f.setBanner(u"Gateway notice"_s);
    ui(f).messageLabel->move(2, ui(f).messageLabel->y());
    f.Timer1Timer();
    EXPECT_EQ(ui(f).messageLabel->x(), 6);
    ui(f).messageLabel->move(ui(f).messagePanel->width() - ui(f).messageLabel->width(), ui(f).messageLabel->y());
    f.Timer1Timer();
    EXPECT_EQ(ui(f).messageLabel->x(), 2);
    f.setBanner(QString());
    ui(f).messageLabel->move(10, ui(f).messageLabel->y());
    f.Timer1Timer();
    EXPECT_EQ(ui(f).messageLabel->x(), 10) << "an empty banner does not move";
}

// Quick message 1 becomes the message, which the server sees as "MESS Hi". SUCCESS is awaited
// first, then the idle engine, before the lines are read.
TEST_F(MainWindow, PickedContactIsPagedThroughTheRealEngine) {
    test::ScriptedSnppServer server;
    TForm1& f = start({{u"Dana"_s, u"5557777"_s, 1}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, server.port());
    ui(f).namesListbox->setItemIndex(0);
    f.namesListboxClick();
    ui(f).pickButtons[1]->click();
    QTest::mouseClick(ui(f).sendButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ui(f).messageStatusLabel->text() == u"SUCCESS"_s; }, 8000))
        << ui(f).messageStatusLabel->text().toStdString() << " / " << ui(f).StatusBar1->currentMessage().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return f.engine().job().state == EngineState::Idle; }));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"PAGE 5557777", "MESS Hi", "SEND", "QUIT"}));
    EXPECT_EQ(ui(f).messageMemo->toPlainText(), u"Hi"_s) << "the message stays for the next send";
}

// tabOrder lists object names in focus order. The editor comes first, Send comes before the names
// list, and the search field before the groups.
TEST_F(MainWindow, MessageEditorIsFirstInTabOrder) {
    TForm1& f = start();
    const QStringList order = tabOrder(f);
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), u"messageMemo"_s) << order.join(u", "_s).toStdString();
    EXPECT_LT(order.indexOf(u"sendButton"_s), order.indexOf(u"namesListbox"_s));
    EXPECT_LT(order.indexOf(u"typeNameedit"_s), order.indexOf(u"groupsListBox"_s));
}

// Mended: a group send that reaches nobody shows the results window, with the tally and whom it
// did not page, instead of a bare "DONE".
TEST_F(MainWindow, GroupThatReachesNobodyShowsTheResultsWithEveryoneNamed) {
    // A connection to this port is refused at once, so each member is reported "Connection
    // refused" and the tally is 0 of 2.
    test::RefusingPort nobodyListens;
    writeSettings("[Groups]\r\ngroup1Name=Night\r\n");
    TForm1& f = start({{u"Dana"_s, u"5557777"_s, 1, {1}}, {u"Eli"_s, u"5558888"_s, 1, {1}}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, nobodyListens.port());
    QListWidget* groups = ui(f).groupsListBox;
    // Clicks the middle of the first group's row inside the viewport, so the list handles it like
    // a pointer click.
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualItemRect(groups->item(0)).center());
    ui(f).pickButtons[1]->click();
    QTest::mouseClick(ui(f).sendButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return ui(f).messageStatusLabel->text() == u"DONE"_s; }, 8000))
        << ui(f).messageStatusLabel->text().toStdString() << " / " << ui(f).StatusBar1->currentMessage().toStdString()
        << " / " << ui(f).toNameLabel->text().toStdString();
    EXPECT_TRUE(windows->sendingMemoForm.isVisible());
    EXPECT_EQ(windows->sendingMemoForm.lines(),
              (QStringList{u"CONNECTING TO SERVICE: CORVANE ..."_s, u"NOT SENT: Dana (Connection refused)"_s,
                           u"NOT SENT: Eli (Connection refused)"_s, u""_s, u"0 of 2 MESSAGES SENT OK"_s}));
}

// Mended: a pager ID typed with a blank is refused where it was typed; nothing goes on the wire.
TEST_F(MainWindow, DirectEntryWithABlankIsRefusedAndNothingIsSent) {
    // The blank inside "555 0100" is refused in the window itself, and the engine stays idle.
    test::ScriptedSnppServer server;
    TForm1& f = start();
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, server.port());
    ui(f).editIdButton->click();
    QTest::keyClicks(ui(f).toIdedit, u"555 0100"_s);
    ui(f).pickButtons[1]->click();
    QTest::mouseClick(ui(f).sendButton, Qt::LeftButton);
    EXPECT_EQ(ui(f).StatusBar1->currentMessage(),
              u"Error: A pager ID is one word, without blanks or control characters"_s);
    EXPECT_TRUE(f.engine().isIdle());
    // Gives any connection that might still be queued 100 ms to show up before checking that the
    // server saw no session.
    test::runEventsFor(100);
    EXPECT_EQ(server.sessions(), 0);
}

// The pointer passing over the menu bar sends empty status tips; an error the operator has not read
// yet must stay in the status bar. The moves go through the window, as the pointer's do: the menu
// bar takes no hover from moves that Qt made up itself.
TEST_F(MainWindow, TheMenuLeavesTheStatusBarAlone) {
    // A Send with no message puts the error in the status bar. The pointer then crosses every
    // visible menu entry and the empty end of the bar before the error is checked again.
    TForm1& f = start();
    QTest::mouseClick(ui(f).sendButton, Qt::LeftButton);
    ASSERT_EQ(ui(f).StatusBar1->currentMessage(), u"Error: No message entered"_s);
    QMenuBar* bar = f.menuBar();
    for (QAction* action : bar->actions()) {
        if (action->isVisible()) {
            // The position is mapped into window coordinates and sent to the window handle, the
            // way real pointer moves arrive.
            QTest::mouseMove(f.windowHandle(), bar->mapTo(&f, bar->actionGeometry(action).center()));
            test::runEventsFor(20);
        }
    }
    QTest::mouseMove(f.windowHandle(), bar->mapTo(&f, QPoint(bar->width() - 4, bar->height() / 2)));
    test::runEventsFor(20);
    QTest::mouseMove(ui(f).sendButton);
    test::runEventsFor(20);
    EXPECT_EQ(ui(f).StatusBar1->currentMessage(), u"Error: No message entered"_s);
}

// A user outside the table's group starts the program for the first time with a names.txt: the
// import cannot store a contact, and says so once and why, rather than importing nothing in silence.
TEST_F(MainWindow, FirstRunImportIntoATableTheUserMayNotWriteSaysWhy) {
    // names.txt and the log directory are made before the root check. The outsider object lasts to
    // the end of the test, so start() and its import happen under it.
    dir.write(u"names.txt"_s, "zeta person,5551\r\nAlpha Person,5552\r\n");
    QDir().mkdir(u"logs"_s);
    if (!shareTableLikeThePackage()) {
        GTEST_SKIP() << "handing the table to a group needs root";
    }
    test::ActAsUnprivileged outsider;
    start();
    EXPECT_EQ(dialogs.messages,
              QStringList{u"Could not import the contacts of names.txt. "_s + tableWritableOnlyByTheGroup()});
    EXPECT_TRUE(namesInList().isEmpty());
}

// After a group send that left someone unpaged, the results window offers to page them again:
// pressed, it pages exactly those, with the same message and delivery time, and goes away once
// everyone is paged.
TEST_F(MainWindow, PageAgainThoseNotPagedPagesOnlyThem) {
    // The responder runs on the server's thread. refuseBob is atomic and the session map is behind
    // a mutex, so the test thread can change the one and read the other safely.
    std::atomic<bool> refuseBob{true};
    std::mutex sessionsMutex;
    std::map<int, std::vector<std::string>> sessions;
    test::ScriptedSnppServer server([&](const std::string& line, int session) {
        {
            const std::lock_guard lock(sessionsMutex);
            sessions[session].push_back(line);
        }
        // While refuseBob is set, Bob's PAGE gets a 550. Every other line gets the standard
        // gateway answer.
        return line == "PAGE 5552222" && refuseBob ? test::ScriptedSnppServer::Reply("550 Unknown pager\r\n")
                                                   : test::ScriptedSnppServer::standardReply(line);
    });
    writeSettings("[Groups]\r\ngroup1Name=Night\r\n");
    TForm1& f =
        start({{u"Ann"_s, u"5551111"_s, 1, {1}}, {u"Bob"_s, u"5552222"_s, 1, {1}}, {u"Cy"_s, u"5553333"_s, 1, {1}}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, server.port());
    QListWidget* groups = ui(f).groupsListBox;
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualItemRect(groups->item(0)).center());
    ui(f).messageMemo->setPlainText(u"Fire drill"_s);
    // The delivery time set here must come back as the HOLD line of the retry.
    f.engine().setHoldValue(u"261231120000"_s);
    f.sendButtonClick(false); // as the future delivery window sends
    ASSERT_TRUE(
        test::waitUntil([&] { return f.engine().isIdle() && ui(f).messageStatusLabel->text() == u"DONE"_s; }, 8000));
    TsendingMemoForm& results = windows->sendingMemoForm;
    auto* again = namedChild<QPushButton>(results, u"pageAgainButton"_s);
    ASSERT_TRUE(results.isVisible());
    ASSERT_TRUE(again->isVisible());
    EXPECT_EQ(again->text(), u"Page again those not paged"_s);
    // Bob's PAGE was refused, so two of the three were paged.
    EXPECT_EQ(results.lines().last(), u"2 of 3 MESSAGES SENT OK"_s);

    refuseBob = false;
    // Changing the editor shows that the retry pages the stored message, not the text now in the
    // editor.
    ui(f).messageMemo->setPlainText(u"Something else"_s); // the editor is not what is paged again
    again->setFocus();
    QTest::keyClick(again, Qt::Key_Return);
    // Index 4 is the fifth line, the tally after the header, "Sending to: Bob ...", "MESSAGE SENT
    // OK" and the blank line.
    ASSERT_TRUE(test::waitUntil(
        [&] { return f.engine().isIdle() && results.lines().value(4) == u"1 of 1 MESSAGES SENT OK"_s; }, 8000))
        << results.lines().join(u'|').toStdString();
    EXPECT_EQ(results.lines(), (QStringList{u"CONNECTING TO SERVICE: CORVANE ..."_s, u"Sending to: Bob ..."_s,
                                            u"MESSAGE SENT OK"_s, u""_s, u"1 of 1 MESSAGES SENT OK"_s}));
    EXPECT_FALSE(again->isVisible()) << "everyone is paged now";
    const std::lock_guard lock(sessionsMutex);
    // Session 1 was the first job and session 2 the retry, which carries the HOLD line and only
    // Bob's page.
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[2],
              (std::vector<std::string>{"HOLD 261231120000", "PAGE 5552222", "MESS Fire drill", "SEND", "QUIT"}));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// What the operator does in the pass of the event loop between the end of one service's connection
// and the start of the next one's.
struct GapCase {
    const char* what;
    // Runs with the window's widgets at the moment of the gap.
    std::function<void(test::MainWindowUi&)> act;
};

// Lets gtest print each case by its description.
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.what;
}

class SendInTheGap : public MainWindow, public ::testing::WithParamInterface<GapCase> {};

// A Send while a job runs changes nothing, also when no connection is open because one service is
// done and the next has not started: nobody is paged twice, nobody is dropped, the tally stands.
TEST_P(SendInTheGap, ChangesNothing) {
    // Two servers, with two contacts on each service, so the job finishes one connection and then
    // opens another.
    test::ScriptedSnppServer service1;
    test::ScriptedSnppServer service2;
    writeSettings("[Groups]\r\ngroup1Name=Night\r\n");
    TForm1& f = start({{u"Ann"_s, u"5551111"_s, 1, {1}},
                       {u"Bob"_s, u"5552222"_s, 1, {1}},
                       {u"Cy"_s, u"5553333"_s, 2, {1}},
                       {u"Dee"_s, u"5554444"_s, 2, {1}}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, service1.port());
    test::pointService(f.engine().serviceTable(), 2, u"127.0.0.1"_s, service2.port());
    test::MainWindowUi window = ui(f);
    bool acted = false;
    // The filter returns false, so the window still handles every event. std::exchange clears
    // onGap before calling it, so the action runs at most once, on the first QEvent::User + 1 the
    // window receives.
    struct GapFilter final : QObject {
        std::function<void()> onGap;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Type(QEvent::User + 1) && onGap) {
                std::exchange(onGap, nullptr)();
            }
            return false;
        }
    } filter;
    // When the action runs, the job must still be busy. acted records that the gap really came.
    filter.onGap = [&] {
        EXPECT_FALSE(f.engine().isIdle()) << "a job between two services is running";
        GetParam().act(window);
        acted = true;
    };
    f.installEventFilter(&filter);
    QTest::mouseClick(window.groupsListBox->viewport(), Qt::LeftButton, {},
                      window.groupsListBox->visualItemRect(window.groupsListBox->item(0)).center());
    window.messageMemo->setPlainText(u"Fire drill"_s);
    QTest::mouseClick(window.sendButton, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return f.engine().isIdle() && window.messageStatusLabel->text() == u"DONE"_s; }, 8000))
        << window.messageStatusLabel->text().toStdString();
    // Lets any Send the action queued be processed before the checks below.
    test::runEventsFor(100);
    EXPECT_TRUE(acted);
    // Service 1 saw each page exactly once. Service 2's checks are limited to its first six lines,
    // with Cy at index 0 and Dee at index 3.
    const std::vector<std::string> pagedOnce1{
        "PAGE 5551111", "MESS Fire drill", "SEND", "PAGE 5552222", "MESS Fire drill", "SEND", "QUIT"};
    EXPECT_EQ(service1.lines(), pagedOnce1);
    EXPECT_EQ(service1.sessions(), 1);
    EXPECT_EQ(service2.sessions(), 1);
    ASSERT_GE(service2.lines().size(), 6u);
    EXPECT_EQ(service2.lines()[0], "PAGE 5553333");
    EXPECT_EQ(service2.lines()[3], "PAGE 5554444");
    EXPECT_EQ(windows->sendingMemoForm.lines(),
              (QStringList{u"CONNECTING TO SERVICE: CORVANE ..."_s, u"Sending to: Ann ..."_s, u"MESSAGE SENT OK"_s,
                           u"Sending to: Bob ..."_s, u"MESSAGE SENT OK"_s,
                           u"CONNECTING TO SERVICE: "_s + f.engine().serviceTable()[2].name + u" ..."_s,
                           u"Sending to: Cy ..."_s, u"MESSAGE SENT OK"_s, u"Sending to: Dee ..."_s,
                           u"MESSAGE SENT OK"_s, u""_s, u"4 of 4 MESSAGES SENT OK"_s}));
    // The empty-message Send in the second case must not have been judged at all while the job
    // ran.
    EXPECT_NE(window.StatusBar1->currentMessage(), u"Error: No message entered"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendInTheGap,
    ::testing::Values(GapCase{"the same group sent again",
                              [](test::MainWindowUi& w) { QTest::mouseClick(w.sendButton, Qt::LeftButton); }},
                      GapCase{"a name picked and sent with an empty message", [](test::MainWindowUi& w) {
                                  // Clicks the second name 10 pixels in from the row's right edge,
                                  // then clears the message and presses Send.
                                  const QRect row = w.namesListbox->visualRect(w.namesListbox->model()->index(1, 0));
                                  QTest::mouseClick(w.namesListbox->viewport(), Qt::LeftButton, {},
                                                    QPoint(row.right() - 10, row.center().y()));
                                  QTest::mouseClick(w.clearButton, Qt::LeftButton);
                                  QTest::mouseClick(w.sendButton, Qt::LeftButton);
                              }}));

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// A member that Send leaves out of a group (its service number names no service) has its own line
// among those not paged, outside the tally; "Page again" is offered because the list shows someone
// not paged, and pages exactly those: here nobody can be, and the list says why again.
TEST_F(MainWindow, AMemberLeftOutAtSendIsShownAndPagedAgainAsTheListShows) {
    // Zed's service number 13 names no service, so Send leaves him out. His line comes before the
    // first connection and outside the 2 of 2 tally.
    test::ScriptedSnppServer server;
    writeSettings("[Groups]\r\ngroup1Name=Night\r\n");
    TForm1& f =
        start({{u"Ann"_s, u"5551111"_s, 1, {1}}, {u"Bob"_s, u"5552222"_s, 1, {1}}, {u"Zed"_s, u"5559999"_s, 13, {1}}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, server.port());
    QListWidget* groups = ui(f).groupsListBox;
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, {}, groups->visualItemRect(groups->item(0)).center());
    ui(f).pickButtons[1]->click();
    QTest::mouseClick(ui(f).sendButton, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return f.engine().isIdle() && ui(f).messageStatusLabel->text() == u"DONE"_s; }, 8000));
    TsendingMemoForm& results = windows->sendingMemoForm;
    const QString zedLeftOut = u"NOT SENT: Zed (service number 13 names no paging service)"_s;
    EXPECT_EQ(results.lines(), (QStringList{zedLeftOut, u"CONNECTING TO SERVICE: CORVANE ..."_s,
                                            u"Sending to: Ann ..."_s, u"MESSAGE SENT OK"_s, u"Sending to: Bob ..."_s,
                                            u"MESSAGE SENT OK"_s, u""_s, u"2 of 2 MESSAGES SENT OK"_s}));
    auto* again = namedChild<QPushButton>(results, u"pageAgainButton"_s);
    ASSERT_TRUE(again->isVisible());

    // The retry holds only Zed, who still cannot be paged. The results show his line again and
    // nothing else, the button hides, and no new session reaches the server.
    QTest::mouseClick(again, Qt::LeftButton);
    test::runEventsFor(100);
    EXPECT_EQ(results.lines(), QStringList{zedLeftOut});
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(server.sessions(), 1) << "nobody else was paged again";
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// Logging out of the desktop sends SIGTERM: a job under way ends as Cancel ends it, with everyone
// not yet paged named in the results and the activity log, and then the program is asked to quit.
// A real signal, to this process, through the handler the program installs.
TEST_F(MainWindow, AStopSignalEndsARunningJobInOrderAndThenTheProgram) {
    // Bob's PAGE is answered 3 seconds late, so his page is still under way when the signal
    // arrives.
    test::ScriptedSnppServer server([](const std::string& line, int) {
        if (line == "PAGE 5552222") {
            test::ScriptedSnppServer::Reply slow(std::string("250 Pager ID Accepted\r\n"));
            slow.delayMs = 3000; // Bob's page is under way when the signal comes
            return slow;
        }
        return test::ScriptedSnppServer::standardReply(line);
    });
    QDir().mkdir(u"logs"_s);
    writeSettings("[Groups]\r\ngroup1Name=Night\r\n[LOGGING]\r\nloggingEnabled=1\r\nloggingDir=./logs/\r\n");
    TForm1& f =
        start({{u"Ann"_s, u"5551111"_s, 1, {1}}, {u"Bob"_s, u"5552222"_s, 1, {1}}, {u"Cy"_s, u"5553333"_s, 1, {1}}});
    test::pointService(f.engine().serviceTable(), 1, u"127.0.0.1"_s, server.port());
    bool quitAsked = false;
    // Installs the program's handler for stop signals on this engine. The returned object is kept
    // until the test ends; the callback stands in for quitting.
    const auto stop = cli::stopJobOnSignals(f.engine(), [&] { quitAsked = true; });
    test::MainWindowUi window = ui(f);
    QTest::mouseClick(window.groupsListBox->viewport(), Qt::LeftButton, {},
                      window.groupsListBox->visualItemRect(window.groupsListBox->item(0)).center());
    window.messageMemo->setPlainText(u"Fire drill"_s);
    QTest::mouseClick(window.sendButton, Qt::LeftButton);
    // The signal is sent only once the results show that Bob's page has started.
    ASSERT_TRUE(
        test::waitUntil([&] { return windows->sendingMemoForm.lines().contains(u"Sending to: Bob ..."_s); }, 5000));
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return quitAsked; }, 3000)) << "the signal reached the program";
    EXPECT_TRUE(f.engine().isIdle());
    const QStringList lines = windows->sendingMemoForm.lines();
    // Ann was paged, and Bob and Cy each get a "cancelled" line, so the tally is 1 of 3.
    EXPECT_TRUE(lines.contains(u"MESSAGE SENT OK"_s)) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(u"cancelled"_s).size(), 2) << "Bob and Cy: " << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"1 of 3 MESSAGES SENT OK"_s)) << lines.join(u'\n').toStdString();
    QByteArray log;
    // Collects the contents of every log file, so the cancellation line is found whichever file it
    // went into.
    for (const QString& name : QDir(u"logs"_s).entryList(QDir::Files)) {
        log += dir.read(u"logs/"_s + name);
    }
    EXPECT_TRUE(log.contains("ERROR: Send cancelled, the program was stopped.")) << log.toStdString();
}

} // namespace
} // namespace corvane
