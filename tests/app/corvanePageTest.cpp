// corvane-page as its users run it: the real program, built to page scripted SNPP servers on
// 127.0.0.1, in a directory of its own with a real contacts table and settings file. That build
// takes each service's port from the environment, so every test hands it the ports its own servers
// were given.
#include "contactsFixture.h"
#include "eventLoopWait.h"
#include "hostileFiles.h"
#include "namedRows.h"
#include "otherProgram.h"
#include "platform/oneBased.h"
#include "printers.h"
#include "scriptedSnppServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

using test::ScriptedSnppServer;
using Reply = ScriptedSnppServer::Reply;

// Result of one run of the program: the exit code (left at -1 when it did not end normally) and
// its standard output and standard error, each split into lines with empty lines dropped.
struct Outcome {
    int exitCode = -1;
    QStringList out;
    QStringList err;
};

// Fixture giving each test its own directory that holds a copy of the loopback build, the contacts
// table seeded with three contacts, and the ports that build is told to use for services 1 and 2.
class CorvanePage : public test::ContactsFixture {
protected:
    CorvanePage() {
        // Until a test calls serve(), both services point at a port that refuses connections, so
        // pages to an unserved service fail at once instead of reaching some other listener.
        ports[1] = ports[2] = refusing.port();
        // QFile::copy does not overwrite an existing file, which is why useQueueingBuild removes
        // this copy before putting the other build in its place.
        QFile::copy(QString::fromUtf8(CORVANE_PAGE_LOOPBACK), dir.filePath(u"corvane-page"_s));
        contactsCursor cursor(dataModule);
        cursor.Open();
        // Each contact gets a name, a pager ID, a service number and a list holding 3. Ann Lee and
        // Bob are on service 1 and Cy is on service 2, and all three are what --group 3 pages in
        // the tests below.
        addContact(cursor, u"Ann Lee"_s, u"101"_s, 1, {3});
        addContact(cursor, u"Bob"_s, u"102"_s, 1, {3});
        addContact(cursor, u"Cy"_s, u"201"_s, 2, {3});
        cursor.Close();
    }

    // Overload for tests that need nothing from the process object: it runs on a fresh QProcess
    // and returns only the outcome.
    Outcome run(const QStringList& args, const QByteArray& input = {}) {
        QProcess process;
        return run(process, args, input);
    }
    // Service 1 or 2 pages this server; a service given none refuses the connection.
    void serve(int service, const ScriptedSnppServer& server) { ports[service] = server.port(); }

    // Tests that must set up the process first, such as redirecting its standard output, pass
    // their own QProcess here. The working directory is startedIn when set, and the test directory
    // otherwise.
    Outcome run(QProcess& process, const QStringList& args, const QByteArray& input = {}) {
        process.setWorkingDirectory(startedIn.isEmpty() ? dir.path() : startedIn);
        setServicePorts(process);
        process.start(dir.filePath(u"corvane-page"_s), args);
        // Whatever input is given is written in full and the write channel is then closed, so a
        // program reading its message from standard input ("-") sees the end of input and does not
        // wait for more.
        process.write(input);
        process.closeWriteChannel();
        // EXPECT and not ASSERT: on a timeout the test still collects whatever output there is,
        // and the failure is reported with it.
        EXPECT_TRUE(process.waitForFinished(30000));
        Outcome r;
        // A crash or a kill by signal is reported as -1, so it can never pass for exit code 0, 1
        // or 2.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        r.err = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        return r;
    }
    // Runs the build made for a gateway that takes 128 characters and must be told to queue.
    void useQueueingBuild() {
        // The loopback copy made by the constructor is removed first, because QFile::copy would
        // leave it in place.
        QFile::remove(dir.filePath(u"corvane-page"_s));
        QFile::copy(QString::fromUtf8(CORVANE_PAGE_QUEUEING), dir.filePath(u"corvane-page"_s));
    }
    // Starts from the test's own environment and sets only the two service ports and, when a test
    // asked for one, TZ. Every other variable reaches the program unchanged.
    void setServicePorts(QProcess& process) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"CORVANE_TEST_SERVICE1_PORT"_s, QString::number(ports[1]));
        environment.insert(u"CORVANE_TEST_SERVICE2_PORT"_s, QString::number(ports[2]));
        if (!timeZone.isEmpty()) {
            environment.insert(u"TZ"_s, timeZone);
        }
        process.setProcessEnvironment(environment);
    }
    // Returns the contents of the only file in logs. With no file, or with more than one, it
    // returns an empty array, so a count of log lines then comes out as 0 and does not mix runs.
    QByteArray todaysLog() {
        const QStringList logs = QDir(dir.filePath(u"logs"_s)).entryList(QDir::Files);
        return logs.size() == 1 ? dir.read(u"logs/"_s + logs.first()) : QByteArray();
    }

    const test::RefusingPort refusing;
    // Indexed by service number, 1 and 2, as serve() and setServicePorts use it.
    OneBased<int, 2> ports;
    QString startedIn; // the working directory corvane-page is started in; empty: the test's own
    QString timeZone;  // TZ for corvane-page; empty: the test's own
};

// A single contact gives one output line and nothing else. The server must see exactly PAGE, MESS,
// SEND and QUIT in that order.
TEST_F(CorvanePage, SingleContactPrintsSuccessAndExitsZero) {
    ScriptedSnppServer server(nullptr, "220 ready\r\n");
    serve(1, server);
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, u"Server room is hot"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    EXPECT_EQ(r.out, QStringList{u"SUCCESS"_s});
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"PAGE 101", "MESS Server room is hot", "SEND", "QUIT"}));
}

// Service 1 refuses Bob's pager ID 102. Because the message argument is "-", the message is read
// from standard input.
TEST_F(CorvanePage, TickedNamesOverTwoServicesReportEachRecipientAndTheTally) {
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            return line == "PAGE 102" ? Reply("550 No such pager\r\n") : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    // Cy is named first but is paged last. The expected output shows recipients gathered by
    // service, service 1 first, and within a service kept in the order they were named (Bob, then
    // Ann Lee).
    const Outcome r = run({u"--to"_s, u"Cy"_s, u"--to"_s, u"Bob"_s, u"--to"_s, u"Ann Lee"_s, u"-"_s}, "Fire drill\n");
    // Exit code 1 because some recipients were paged and one was not.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out,
              (QStringList{u"CONNECTING TO SERVICE: LOOPBCK ..."_s, u"Sending to: Bob ..."_s,
                           u"NOT SENT: Bob (550 No such pager)"_s, u"Sending to: Ann Lee ..."_s, u"MESSAGE SENT OK"_s,
                           u"CONNECTING TO SERVICE: LOOPBCK -ENCRY ..."_s, u"Sending to: Cy ..."_s,
                           u"MESSAGE SENT OK"_s, u"2 of 3 MESSAGES SENT OK"_s, u"DONE"_s}));
    EXPECT_EQ(r.err.filter(u"not paged"_s), QStringList{u"corvane-page: not paged: Bob (550 No such pager)"_s});
    EXPECT_EQ(one.lines()[0], "PAGE 102");
    // Index 2 because the refused PAGE 102 and one more line come before MESS on service 1's
    // connection.
    EXPECT_EQ(one.lines()[2], "MESS Fire drill") << "the line end from standard input is not paged";
    ASSERT_FALSE(two.lines().empty());
    // rfind(..., 0) == 0 is a prefix test: only the start of the encrypted MESS line is checked.
    // Index 1 because PAGE comes first.
    EXPECT_EQ(two.lines()[1].rfind("MESS SNPPENCRYPTED001", 0), 0u) << "service 2 takes the encrypted form";
}

TEST_F(CorvanePage, GroupWithHoldValueAllPagedExitsZero) {
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    // The --hold value has 12 digits. A 10-digit value is refused in
    // BadArgumentsAndRefusedSelectionsExitTwo.
    const Outcome r = run({u"--group"_s, u"3"_s, u"--hold"_s, u"261210083000"_s, u"Standup moved"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    EXPECT_EQ(r.out.last(), u"DONE"_s);
    EXPECT_EQ(r.out[r.out.size() - 2], u"3 of 3 MESSAGES SENT OK"_s);
    // On each service's connection HOLD is sent first, before any PAGE.
    EXPECT_EQ(one.lines().front(), "HOLD 261210083000");
    EXPECT_EQ(two.lines().front(), "HOLD 261210083000");
}

TEST_F(CorvanePage, DirectIdGoesToServiceOne) {
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    // A pager ID given with --id is paged through service 1 with no contact looked up.
    const Outcome r = run({u"--id"_s, u"4445556"_s, u"Call NOC"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(one.lines().front(), "PAGE 4445556");
}

TEST_F(CorvanePage, SilentServerIsEndedByTheWatchdog) {
    // The settings file uses CRLF line ends, turns logging on, and sets timeout to 2 so that the
    // run ends well inside run()'s 30-second wait.
    dir.write(u"corvane3.ini"_s, "[General]\r\ntimeout=2\r\n[LOGGING]\r\nloggingEnabled=1\r\n");
    // This server sends no greeting and never answers, so every recipient can only end by the
    // timeout.
    ScriptedSnppServer silent([](const std::string&, int) { return Reply::none(); }, "");
    serve(1, silent);
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, u"--to"_s, u"Bob"_s, u"Anyone there?"_s});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.last(), u"DONE"_s);
    // The tally is the line just before DONE: neither of the two recipients was paged.
    EXPECT_EQ(r.out[r.out.size() - 2], u"0 of 2 MESSAGES SENT OK"_s);
    QStringList logs = QDir(dir.filePath(u"logs"_s)).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(dir.read(u"logs/"_s + logs.first()).contains("ERROR: Timeout when sending to service."));
}

TEST_F(CorvanePage, BadArgumentsAndRefusedSelectionsExitTwo) {
    struct Case {
        const char* what;
        QStringList args;
        QString errorStart;
    };
    // Every case ends in exit code 2 and is checked only by how its last standard error line
    // starts. No server is served, so a case that wrongly went on to page would hit the refusing
    // port and not a listener.
    const Case cases[] = {
        {"no recipient", {u"hello"_s}, u"corvane-page: choose the recipients one way"_s},
        {"two ways at once", {u"--to"_s, u"Bob"_s, u"--group"_s, u"3"_s, u"hi"_s}, u"corvane-page: choose"_s},
        {"group out of range", {u"--group"_s, u"11"_s, u"hi"_s}, u"corvane-page: --group takes"_s},
        {"short hold", {u"--id"_s, u"1"_s, u"--hold"_s, u"2612100830"_s, u"hi"_s}, u"corvane-page: --hold takes"_s},
        {"long message", {u"--id"_s, u"1"_s, QString(1000, u'x')}, u"corvane-page: the message is 1000 characters"_s},
        {"two messages", {u"--id"_s, u"1"_s, u"a"_s, u"b"_s}, u"corvane-page: give the message as one"_s},
        {"unknown option", {u"--bogus"_s}, u"corvane-page: Unknown option"_s},
        {"unknown contact", {u"--to"_s, u"Nobody"_s, u"hi"_s}, u"status: Error: Problem with contact and/or service"_s},
        {"empty message", {u"--to"_s, u"Bob"_s, u""_s}, u"status: Error: No message entered"_s},
        {"pager ID with a blank",
         {u"--id"_s, u"555 0100"_s, u"hi"_s},
         u"corvane-page: --id takes a pager ID as one word, without blanks or control characters"_s},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        // ASSERT so that last() is never called on an empty list.
        ASSERT_FALSE(r.err.isEmpty()) << c.what;
        EXPECT_TRUE(r.err.last().startsWith(c.errorStart)) << c.what << ": " << r.err.last().toStdString();
    }
}

// Both help options the usage offers answer with the usage and page nobody.
TEST_F(CorvanePage, EachHelpOptionShowsTheUsageAndPagesNobody) {
    // A server is served so that an empty list of received lines proves nothing was sent, not
    // merely that nothing could connect.
    ScriptedSnppServer server(nullptr, "220 ready\r\n");
    serve(1, server);
    for (const QString& option : {u"--help"_s, u"--help-all"_s}) {
        // Each help option comes together with a complete, valid page request. The help must win
        // over it.
        const Outcome r = run({option, u"--id"_s, u"5550100"_s, u"hi"_s});
        EXPECT_EQ(r.exitCode, 0) << option.toStdString();
        EXPECT_TRUE(!r.out.isEmpty() && r.out.first().startsWith(u"Usage: "_s)) << option.toStdString();
    }
    EXPECT_TRUE(server.lines().empty());
}

// A settings file that is a FIFO nobody writes: the program reads it as no file and pages, at once.
TEST_F(CorvanePage, SettingsFileThatIsAFifoIsReadAsNone) {
    // mkfifo returns 0 on success. Opening a FIFO for reading blocks until some writer opens it,
    // so the program must not read this file as a normal one, or the run would hang until run()
    // gives up.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(u"corvane3.ini"_s)).constData(), 0644), 0);
    ScriptedSnppServer server(nullptr, "220 ready\r\n");
    serve(1, server);
    const Outcome r = run({u"--id"_s, u"5550100"_s, u"hi"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    // The page goes out with no settings read, and the output is the same single SUCCESS line as
    // with no file at all.
    EXPECT_EQ(r.out, QStringList{u"SUCCESS"_s});
}

struct NotPagedCase {
    const char* what;
    QStringList names;
    // 1 when someone else among the names was still paged, 2 when nobody named could be paged at
    // all.
    int exitCode;
    QStringList notPaged; // standard error lines naming those left out
};

class NamedRecipientsNotPaged : public CorvanePage, public ::testing::WithParamInterface<NotPagedCase> {};

TEST_P(NamedRecipientsNotPaged, AreReportedAndDecideTheExitStatus) {
    const NotPagedCase& c = GetParam();
    contactsCursor cursor(dataModule);
    cursor.Open();
    // Far Away is on service 5 and is not on any group list. The fixture only sets ports for
    // services 1 and 2.
    addContact(cursor, u"Far Away"_s, u"501"_s, 5);
    cursor.Close();
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    QStringList args;
    for (const QString& name : c.names) {
        args << u"--to"_s << name;
    }
    // The message "hi" is added after all the --to pairs, as the last argument.
    const Outcome r = run(args << u"hi"_s);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // Only the "not paged" lines are compared, so any other standard error output does not affect
    // the result, but these must match in number and order.
    EXPECT_EQ(r.err.filter(u"not paged"_s), c.notPaged);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamedRecipientsNotPaged,
    ::testing::Values(NotPagedCase{"one name misspelt",
                                   {u"Bob Smtih"_s, u"Ann Lee"_s},
                                   1,
                                   {u"corvane-page: not paged: Bob Smtih (no contact of that name)"_s}},
                      NotPagedCase{"one on a service without a host",
                                   {u"Far Away"_s, u"Ann Lee"_s},
                                   1,
                                   {u"corvane-page: not paged: Far Away (service 5 cannot be paged)"_s}},
                      NotPagedCase{"one name alone, not found",
                                   {u"Nobody"_s},
                                   2,
                                   {u"corvane-page: not paged: Nobody (no contact of that name)"_s}},
                      NotPagedCase{"nobody found",
                                   {u"Nobody"_s, u"Noone"_s},
                                   2,
                                   {u"corvane-page: not paged: Nobody (no contact of that name)"_s,
                                    u"corvane-page: not paged: Noone (no contact of that name)"_s}}),
    test::NamedByWhat());

struct UnreadableCase {
    const char* what;
    // Statement run straight on the fixture's database. It stores a text value that the field's
    // type cannot take.
    const char* sql;
    QStringList args;
    QString error;
};

class UnreadableStoredValue : public CorvanePage, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStoredValue, IsReportedByContactAndFieldNotACrash) {
    const UnreadableCase& c = GetParam();
    // The value is written before the program starts, so the program finds it when it reads the
    // table.
    dataModule.database().exec(QString::fromUtf8(c.sql));
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    const Outcome r = run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    // value() gives an empty string when standard error is empty, so a run with no message fails
    // the comparison and does not crash the test.
    EXPECT_EQ(r.err.value(r.err.size() - 1), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, UnreadableStoredValue,
    ::testing::Values(
        UnreadableCase{"group flag",
                       "UPDATE contacts SET memberGr2 = '1.5' WHERE name = 'Bob'",
                       {u"--group"_s, u"3"_s, u"hi"_s},
                       u"corvane-page: Contact 'Bob': '1.5' is not a valid boolean value for field 'memberGr2'"_s},
        UnreadableCase{"service number",
                       "UPDATE contacts SET serviceNumber = 'abc' WHERE name = 'Bob'",
                       {u"--to"_s, u"Bob"_s, u"hi"_s},
                       u"corvane-page: Contact 'Bob': 'abc' is not a valid integer value for field 'serviceNumber'"_s}),
    test::NamedByWhat());

// A reader that goes away (`corvane-page ... | head -1`) must not stop the pages.
TEST_F(CorvanePage, ClosedStandardOutputDoesNotStopThePaging) {
    // Logging is turned on because standard output is unusable here. The log is the only place to
    // see that each page went out.
    dir.write(u"corvane3.ini"_s, "[LOGGING]\r\nloggingEnabled=1\r\n");
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    // The read end is closed at once. Any write the child makes to its standard output then fails
    // with a broken pipe, which by default also raises SIGPIPE.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]); // nobody will ever read
    QProcess process;
    // The modifier runs in the child between fork and exec, so only the program's standard output
    // is moved onto the pipe. run() therefore reads no standard output from it.
    process.setChildProcessModifier([&] { ::dup2(pipeEnds[1], STDOUT_FILENO); });
    const Outcome r = run(process, {u"--group"_s, u"3"_s, u"Standup moved"_s});
    ::close(pipeEnds[1]);
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    // All three members of group 3 must have been logged as sent.
    EXPECT_EQ(todaysLog().count("Message Sent OK"), 3);
}

TEST_F(CorvanePage, EndlessStandardInputIsRefusedOnceItIsTooLong) {
    // run() is not used: the input is never closed and the ports are not set. The program must
    // stop on the length alone, before any page.
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(dir.filePath(u"corvane-page"_s), {u"--id"_s, u"7"_s, u"-"_s});
    ASSERT_TRUE(process.waitForStarted());
    // 256 KiB, far past the 999-character limit. The write channel stays open, so standard input
    // never reaches its end.
    process.write(QByteArray(256 * 1024, 'y')); // and the input never ends
    // If the program kept reading until end of input it would never finish, and this 10-second
    // wait fails with "still reading".
    ASSERT_TRUE(process.waitForFinished(10000)) << "still reading";
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("longer than 999 characters"));
}

TEST_F(CorvanePage, LastLineIsTheOutcomeWhenTheServerHangsUp) {
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            // Reply("", true) sends no text and, as the test's name has it, the server then hangs
            // up, so the connection ends mid-page.
            return line.rfind("MESS", 0) == 0 ? Reply("", true) : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, u"hi"_s});
    EXPECT_EQ(r.exitCode, 1);
    // With one recipient the output is just the outcome word, as in the single-contact success
    // test.
    EXPECT_EQ(r.out, QStringList{u"FAIL"_s});
}

TEST_F(CorvanePage, ServerTextReachesTheTerminalWithControlCharactersEscaped) {
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            // The refusal text to SEND carries raw control characters, including ESC and BEL
            // bytes.
            return line == "SEND" ? Reply("554 \x1b[2J\x1b]0;owned\x07 refused\r\n")
                                  : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    QProcess process;
    const Outcome r = run(process, {u"--to"_s, u"Ann Lee"_s, u"hi"_s});
    EXPECT_EQ(r.exitCode, 1);
    // Each control character must reach standard error written out as a \x escape with two hex
    // digits, and the rest of the text unchanged.
    EXPECT_TRUE(r.err.contains(u"status: 554 \\x1b[2J\\x1b]0;owned\\x07 refused"_s)) << r.err.join(u'\n').toStdString();
    // A second check over all of standard error: no raw ESC character is left anywhere.
    EXPECT_FALSE(r.err.join(QString()).contains(QChar(0x1b)));
}

TEST_F(CorvanePage, GatewayWithASmallLimitGetsItsCommandBeforeEachPage) {
    // Everything after this runs against the queueing build.
    useQueueingBuild();
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    // 128 + 128 + 44 = 300 characters, so the 128-character limit cuts the message into two full
    // chunks and one of 44.
    const std::string message = std::string(128, 'a') + std::string(128, 'b') + std::string(44, 'c');
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, QString::fromStdString(message)});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    std::vector<std::string> expected;
    for (const std::string& chunk : {message.substr(0, 128), message.substr(128, 128), message.substr(256)}) {
        // For each chunk, in order: the queue command, the PAGE, that chunk as the MESS, and SEND.
        // A single QUIT follows after the last chunk.
        expected.insert(expected.end(), {"SITE JQUEUE YES", "PAGE 101", "MESS " + chunk, "SEND"});
    }
    expected.push_back("QUIT");
    EXPECT_EQ(one.lines(), expected);
}

// A site's services file asks for transactions of several pagers, pipelined: the group goes as one
// transaction over a real connection, and each recipient still has its own outcome.
TEST_F(CorvanePage, AServiceOfSeveralPagersATransactionPagesTheGroupInOne) {
    // No serve() here. The services file sets service 1's address and port, and the port passed in
    // the environment stays the refusing one.
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            return line == "PAGE 102" ? Reply("550 No such pager\r\n") : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    // pagersPerTransaction=32 lets both recipients go into one transaction, and pipelining=1 sends
    // commands without waiting for each reply.
    dir.write(u"site.ini"_s, "[Service1]\naddress=127.0.0.1\nport=" + QByteArray::number(one.port()) +
                                 "\npagersPerTransaction=32\npipelining=1\n");
    const Outcome r =
        run({u"--services"_s, u"site.ini"_s, u"--to"_s, u"Ann Lee"_s, u"--to"_s, u"Bob"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 1);
    // Both PAGE lines come before one MESS and one SEND. Bob's refused PAGE does not stop Ann
    // Lee's page.
    EXPECT_EQ(one.lines(), (std::vector<std::string>{"PAGE 101", "PAGE 102", "MESS Fire drill", "SEND", "QUIT"}));
    // Each recipient still gets its own pair of lines, and the tally is 1 of 2.
    EXPECT_EQ(r.out, (QStringList{u"CONNECTING TO SERVICE: LOOPBCK ..."_s, u"Sending to: Ann Lee ..."_s,
                                  u"MESSAGE SENT OK"_s, u"Sending to: Bob ..."_s,
                                  u"NOT SENT: Bob (550 No such pager)"_s, u"1 of 2 MESSAGES SENT OK"_s, u"DONE"_s}));
}

// Mended: a pager ID typed in needs no contact, so a table that is missing, unreadable or held by
// another program does not keep it from being paged.
struct TableCase {
    const char* what;
    // Spoils the contacts table in the given directory. It returns the program holding the table
    // when there is one, and an empty pointer otherwise.
    std::function<std::unique_ptr<test::OtherProgram>(test::TempWorkingDir& dir)> spoil;
};

class DirectIdWithoutTheTable : public CorvanePage, public ::testing::WithParamInterface<TableCase> {};

TEST_P(DirectIdWithoutTheTable, IsPagedAllTheSame) {
    // Kept to the end of the test, so an exclusive lock taken by the other program is still held
    // while corvane-page runs.
    const std::unique_ptr<test::OtherProgram> holder = GetParam().spoil(dir);
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    const Outcome r = run({u"--id"_s, u"4445556"_s, u"Call NOC"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    EXPECT_EQ(one.lines().front(), "PAGE 4445556");
}

INSTANTIATE_TEST_SUITE_P(Tables, DirectIdWithoutTheTable,
                         ::testing::Values(TableCase{"table missing",
                                                     [](test::TempWorkingDir& dir) {
                                                         // Removes the table file; the direct ID must be
                                                         // paged without it.
                                                         QFile::remove(dir.filePath(u"contacts.nx1"_s));
                                                         return std::unique_ptr<test::OtherProgram>();
                                                     }},
                                           TableCase{"table not a table",
                                                     [](test::TempWorkingDir& dir) {
                                                         // Puts text in place of the table, so the file
                                                         // exists but cannot be opened as a database.
                                                         dir.write(u"contacts.nx1"_s, "not a database at all");
                                                         return std::unique_ptr<test::OtherProgram>();
                                                     }},
                                           TableCase{"table locked by another program",
                                                     [](test::TempWorkingDir& dir) {
                                                         auto other = std::make_unique<test::OtherProgram>(
                                                             dir.filePath(u"contacts.nx1"_s));
                                                         // An exclusive transaction that is left open locks
                                                         // the table for as long as the returned object
                                                         // lives.
                                                         other->run("BEGIN EXCLUSIVE");
                                                         return other;
                                                     }}),
                         test::NamedByWhat());

// Mended: a refused delivery time is said on standard error; the page went out, so the exit status
// is still 0.
TEST_F(CorvanePage, RefusedHoldIsSaidAndThePageStillCounts) {
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            // Only HOLD is refused; every other command gets the standard reply.
            return line.rfind("HOLD", 0) == 0 ? Reply("550 No delayed delivery\r\n")
                                              : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, u"--hold"_s, u"261231120000"_s, u"Year end"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    // Standard error holds exactly one line, naming the service and the reply, and nothing about
    // the page itself.
    EXPECT_EQ(r.err, QStringList{u"corvane-page: hold refused by LOOPBCK (550 No delayed delivery); paged at once"_s});
}

// Mended: whatever service 1's gateway does, every member of the group is either paged (its
// "Sending to" line followed by "MESSAGE SENT OK") or named once on standard error with the reason.
struct AccountedCase {
    const char* what;
    // Ann Lee and Bob are on service 1. Cy is on service 2, whose server answers normally in every
    // case.
    ScriptedSnppServer::Responder responder; // null: nothing listens on service 1
    QString reason;                          // given for Ann Lee and Bob
};

class EveryRecipientAccountedFor : public CorvanePage, public ::testing::WithParamInterface<AccountedCase> {};

TEST_P(EveryRecipientAccountedFor, OnStandardErrorOrAsPaged) {
    const AccountedCase& c = GetParam();
    // timeout=1 keeps the case where a page is never answered short.
    dir.write(u"corvane3.ini"_s, "[General]\r\ntimeout=1\r\n");
    // Held by pointer so that the "nothing listens" case makes no server, and service 1 stays on
    // the refusing port.
    std::unique_ptr<ScriptedSnppServer> one;
    if (c.responder) {
        one = std::make_unique<ScriptedSnppServer>(c.responder, "220 ready\r\n");
        serve(1, *one);
    }
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    const Outcome r = run({u"--group"_s, u"3"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 1);
    for (const QString& name : {u"Ann Lee"_s, u"Bob"_s, u"Cy"_s}) {
        // The trailing " (" keeps one name from matching a line about a longer name.
        const QStringList named = r.err.filter(u"not paged: "_s + name + u" ("_s);
        const qsizetype sending = r.out.indexOf(u"Sending to: "_s + name + u" ..."_s);
        // value() gives an empty string past the end, so a "Sending to" line that ends the output
        // does not count as paged.
        const bool paged = sending >= 0 && r.out.value(sending + 1) == u"MESSAGE SENT OK"_s;
        // Exactly one of the two must be true: named once on standard error, or paged. Both, or
        // neither, fails.
        EXPECT_EQ(named.size() + (paged ? 1 : 0), 1) << name.toStdString() << "\n" << r.err.join(u'\n').toStdString();
        // Cy is checked only for being accounted for, since the reason applies to the recipients
        // on service 1.
        if (name != u"Cy"_s) {
            EXPECT_EQ(named.value(0), u"corvane-page: not paged: "_s + name + u" ("_s + c.reason + u')');
        }
    }
    // The tally sits just before the last line: only Cy was paged.
    EXPECT_EQ(r.out.value(r.out.size() - 2), u"1 of 3 MESSAGES SENT OK"_s);
}

// Builds a responder that gives the reply to every line starting with verb and the standard reply
// to everything else. A full command such as "PAGE 102" works as the prefix too.
ScriptedSnppServer::Responder answering(const std::string& verb, Reply reply) {
    return [verb, reply](const std::string& line, int) {
        // The verb and the reply are captured by value, so the responder stays usable after this
        // function returns.
        return line.rfind(verb, 0) == 0 ? reply : ScriptedSnppServer::standardReply(line);
    };
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, EveryRecipientAccountedFor,
    ::testing::Values(AccountedCase{"nothing listens", nullptr, u"Connection refused"_s},
                      AccountedCase{"refuses every page", answering("PAGE", Reply("550 Unknown pager\r\n")),
                                    u"550 Unknown pager"_s},
                      AccountedCase{"hangs up on the first page", answering("PAGE", Reply::hangUp(false)),
                                    u"the service closed the connection"_s},
                      AccountedCase{"never answers a page", answering("PAGE", Reply::none()), u"no answer in time"_s}),
    test::NamedByWhat());

// --json: every line of standard output is one JSON object, one for each chosen recipient as its
// outcome is known (paged, refused, not found, timed out), then the tally.
TEST_F(CorvanePage, JsonLinesCarryEachRecipientAndTheTally) {
    // timeout=1 so that Cy's page, which service 2 never answers, fails quickly.
    dir.write(u"corvane3.ini"_s, "[General]\r\ntimeout=1\r\n");
    timeZone = u"IST-5:30"_s; // a POSIX zone 5 h 30 min east of UTC, without the zone database
    // Service 1 refuses only Bob's pager 102; service 2 answers no PAGE at all.
    ScriptedSnppServer one(answering("PAGE 102", Reply("550 No such pager\r\n")), "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(answering("PAGE", Reply::none()), "220 ready\r\n");
    serve(2, two);
    const Outcome r = run({u"--json"_s, u"--to"_s, u"Ann Lee"_s, u"--to"_s, u"Bob"_s, u"--to"_s, u"Nobody"_s, u"--to"_s,
                           u"Cy"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 1);
    std::map<QString, QJsonObject> byName;
    QJsonObject last;
    for (const QString& line : r.out) {
        QJsonParseError error{};
        // Each output line must parse on its own as one JSON object. The ASSERTs end the test at
        // the first line that does not.
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(document.isObject()) << line.toStdString();
        last = document.object();
        if (last.contains(u"name"_s)) {
            // A second object for the same name is a failure.
            EXPECT_FALSE(byName.count(last[u"name"_s].toString())) << "one object per recipient";
            byName[last[u"name"_s].toString()] = last;
        }
    }
    struct Expected {
        QString name;
        QString pager;
        int service;
        bool paged;
        QString reason;
    };
    const Expected expected[] = {
        {u"Ann Lee"_s, u"101"_s, 1, true, {}},
        {u"Bob"_s, u"102"_s, 1, false, u"550 No such pager"_s},
        {u"Nobody"_s, {}, 0, false, u"no contact of that name"_s},
        {u"Cy"_s, u"201"_s, 2, false, u"no answer in time"_s},
    };
    // The time must be local time with the +05:30 offset that the TZ setting gives.
    static const QRegularExpression isoLocal(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+05:30$"_s);
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        ASSERT_TRUE(byName.count(e.name));
        const QJsonObject& o = byName[e.name];
        EXPECT_EQ(o[u"pager"_s].toString(), e.pager);
        // Defaults that cannot match (-1 for the service, the opposite of the expected flag) make
        // a missing key fail and not pass by chance.
        EXPECT_EQ(o[u"service"_s].toInt(-1), e.service);
        EXPECT_EQ(o[u"paged"_s].toBool(!e.paged), e.paged);
        // reason must be present exactly when the recipient was not paged. For Ann Lee, toString()
        // on the absent key gives the empty string expected.
        EXPECT_EQ(o.contains(u"reason"_s), !e.paged);
        EXPECT_EQ(o[u"reason"_s].toString(), e.reason);
        EXPECT_TRUE(isoLocal.match(o[u"time"_s].toString()).hasMatch()) << o[u"time"_s].toString().toStdString();
    }
    // The last line is the tally: 1 of the 4 chosen recipients paged, then DONE.
    EXPECT_EQ(last, (QJsonObject{{u"paged"_s, 1}, {u"total"_s, 4}, {u"outcome"_s, u"DONE"_s}}));
    EXPECT_EQ(byName.size(), 4u);
    // 4 recipient objects plus the tally make 5 lines, so no plain text is mixed in.
    EXPECT_EQ(r.out.size(), 5) << "nothing but the objects on standard output";
}

// The names not paged go to --failed-file; --to-file with that file pages exactly those again, and
// a list that names nobody pages nobody.
TEST_F(CorvanePage, FailedFileThenToFilePagesExactlyThoseAgain) {
    // Captured by reference, so the same server refuses Bob in the first run and accepts him once
    // the flag is cleared.
    bool refuseBob = true;
    ScriptedSnppServer one(
        [&](const std::string& line, int) {
            return line == "PAGE 102" && refuseBob ? Reply("550 No such pager\r\n")
                                                   : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    const QString failed = dir.filePath(u"failed.txt"_s);
    const Outcome first = run({u"--group"_s, u"3"_s, u"--failed-file"_s, failed, u"Fire drill"_s});
    EXPECT_EQ(first.exitCode, 1);
    // Only Bob was not paged, and the list holds one name per line.
    EXPECT_EQ(dir.read(u"failed.txt"_s), "Bob\n");

    refuseBob = false;
    // Lines the server saw before the second run, so that only the second run's lines are looked
    // at afterwards.
    const std::size_t before = one.lines().size();
    const QString again = dir.filePath(u"again.txt"_s);
    const Outcome second = run({u"--to-file"_s, failed, u"--failed-file"_s, again, u"Fire drill"_s});
    EXPECT_EQ(second.exitCode, 0) << second.err.join(u'\n').toStdString();
    const std::vector<std::string> lines = one.lines();
    const std::vector<std::string> pages(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
    // The second run pages exactly one pager, and that pager is 102.
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](const std::string& l) { return l.rfind("PAGE", 0) == 0; }),
              1);
    EXPECT_NE(std::find(pages.begin(), pages.end(), "PAGE 102"), pages.end());
    EXPECT_TRUE(QFile::exists(again));
    // Everyone in the second run was paged, so the new list exists and is empty.
    EXPECT_EQ(dir.read(u"again.txt"_s), QByteArray());

    const Outcome third = run({u"--to-file"_s, again, u"Fire drill"_s});
    EXPECT_EQ(third.exitCode, 0);
    // The empty list names nobody: exit 0, with no line reaching the server.
    EXPECT_EQ(one.lines().size(), lines.size()) << "nobody to page";
}

// A list with blank lines, a name given twice and one more by --to: each named contact once.
TEST_F(CorvanePage, ToFileSkipsBlankLinesAndAddsToTo) {
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    // The list has CRLF and LF line ends, an empty line, a line of only blanks, and Bob a second
    // time in lower case.
    dir.write(u"names-to-page.txt"_s, "Bob\r\n\r\n  \nbob\n");
    const Outcome r =
        run({u"--to-file"_s, dir.filePath(u"names-to-page.txt"_s), u"--to"_s, u"Ann Lee"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    // Bob once, from the list, and Ann Lee once, from --to, make 2 of 2.
    EXPECT_EQ(r.out.value(r.out.size() - 2), u"2 of 2 MESSAGES SENT OK"_s);
    const Outcome missing = run({u"--to-file"_s, dir.filePath(u"no-such-list.txt"_s), u"hi"_s});
    // A list file that does not exist is a usage error with exit code 2.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.value(0).startsWith(u"corvane-page: --to-file "_s))
        << missing.err.join(u'\n').toStdString();
}

// -C DIR: started somewhere else (cron starts programs in /), it reads DIR's settings file and logs
// in DIR's log folder, and creates nothing where it was started.
TEST_F(CorvanePage, DirectoryOptionTakesSettingsAndLogFromThere) {
    dir.write(u"corvane3.ini"_s, "[LOGGING]\r\nloggingEnabled=1\r\n");
    const QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // run() starts the program in this other directory, and only -C points it at the test
    // directory.
    startedIn = elsewhere.path();
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    const Outcome r = run({u"-C"_s, dir.path(), u"--to"_s, u"Ann Lee"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    EXPECT_EQ(todaysLog().count("Message Sent OK"), 1);
    // Hidden entries are counted as well, so not even a dot file may have been created where the
    // program was started.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST_F(CorvanePage, DirectoryOptionThatIsNoDirectoryIsAUsageError) {
    dir.write(u"plain-file"_s, "x");
    const struct {
        const char* what;
        QString directory;
        QString error;
    } cases[] = {
        {"missing", dir.filePath(u"missing"_s), u"no such directory"_s},
        {"a file", dir.filePath(u"plain-file"_s), u"not a directory"_s},
    };
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    for (const auto& c : cases) {
        const Outcome r = run({u"-C"_s, c.directory, u"--id"_s, u"5550100"_s, u"hi"_s});
        EXPECT_EQ(r.exitCode, 2) << c.what;
        // The first standard error line is exactly the option, the path given and the reason.
        EXPECT_EQ(r.err.value(0), u"corvane-page: -C "_s + c.directory + u": "_s + c.error) << c.what;
    }
    EXPECT_TRUE(one.lines().empty()) << "nothing was sent";
}

// A site points the programs at its own gateway with a services file, without rebuilding: beside
// the program, or named with --services. A faulty file stops the program before anything is sent.
struct ServicesFileCase {
    const char* what;
    // The name used when the file is found beside the program without the option.
    const char* fileName; // written in the test directory, where the program is
    bool givenByOption;
};

class ServicesFileUse : public CorvanePage, public ::testing::WithParamInterface<ServicesFileCase> {};

TEST_P(ServicesFileUse, MovesServiceOneToTheSitesGateway) {
    const ServicesFileCase& c = GetParam();
    // The site's server has a greeting of its own. Both named contacts are on service 1, so both
    // must go to it.
    ScriptedSnppServer site(nullptr, "220 site gateway\r\n");
    // The file sets only Service1, with the name SITE and the site server's address and port.
    dir.write(QString::fromUtf8(c.fileName),
              "[Service1]\r\nname=SITE\r\naddress=127.0.0.1\r\nport=" + QByteArray::number(site.port()) + "\r\n");
    QStringList args;
    if (c.givenByOption) {
        args << u"--services"_s << dir.filePath(QString::fromUtf8(c.fileName));
    }
    const Outcome r = run(args << u"--to"_s << u"Ann Lee"_s << u"--to"_s << u"Bob"_s << u"hi"_s);
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    // The connecting line shows the name from the file, not the built-in one.
    EXPECT_EQ(r.out.value(0), u"CONNECTING TO SERVICE: SITE ..."_s);
    EXPECT_EQ(site.lines().front(), "PAGE 101");
}

INSTANTIATE_TEST_SUITE_P(Files, ServicesFileUse,
                         ::testing::Values(ServicesFileCase{"beside the program", "services.ini", false},
                                           ServicesFileCase{"named by --services", "site.ini", true}),
                         test::NamedByWhat());

TEST_F(CorvanePage, FaultyServicesFileStopsItBeforeAnythingIsSent) {
    ScriptedSnppServer one(nullptr, "220 ready\r\n");
    serve(1, one);
    dir.write(u"services.ini"_s, "[Service1]\r\nport=99999\r\n");
    const Outcome r = run({u"--to"_s, u"Ann Lee"_s, u"hi"_s});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.value(0), u"corvane-page: "_s + dir.filePath(u"services.ini"_s) +
                                  u", line 2, key port: '99999' is not a port number from 1 to 65535"_s);
    // sessions() is 0, so the server was never even connected to, not merely sent no page.
    EXPECT_EQ(one.sessions(), 0) << "nothing on the wire";
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

class ToFileOfAnOddKind : public CorvanePage, public ::testing::WithParamInterface<test::HostileFileCase> {};

// --to-file reads its list as every program reads a user's file: the names it holds (here paged
// through a service that refuses, so each is named as not paged), or a usage error naming the file
// and what is wrong, before anyone is paged.
TEST_P(ToFileOfAnOddKind, IsReadOrRefusedAsEveryReaderDoes) {
    // The helper makes list.txt of the given kind with these two names as its content. 16 << 20 is
    // 16 MiB, the size named in the expected error.
    test::makeHostileFile(dir.filePath(u"list.txt"_s), GetParam().kind, "Ann Lee\nBob\n", 16 << 20);
    // An empty error means the file is of a kind that is read as a normal list.
    const QString error = test::hostileFileError(u"list.txt"_s, GetParam().kind, u"16 MiB"_s);
    const Outcome r = run({u"--to-file"_s, u"list.txt"_s, u"Fire drill"_s});
    if (error.isEmpty()) {
        // No serve() is called, so both names reach the refusing port and the run exits 1.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(u"corvane-page: not paged: Ann Lee (Connection refused)"_s))
            << r.err.join(u'\n').toStdString();
        EXPECT_TRUE(r.err.contains(u"corvane-page: not paged: Bob (Connection refused)"_s));
    } else {
        EXPECT_EQ(r.exitCode, 2);
        // A refused file gives exactly one standard error line: the option, then the helper's text
        // for that kind.
        EXPECT_EQ(r.err, QStringList{u"corvane-page: --to-file "_s + error});
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ToFileOfAnOddKind, ::testing::ValuesIn(test::hostileFileCases), test::NamedByWhat());

// An unset variable in a script gives --services an empty value: that is a mistake, not a wish for
// the built-in services.
TEST_F(CorvanePage, AnEmptyServicesFileNameIsAUsageError) {
    // An empty file name after --services is refused with its own message, before any contact is
    // looked at.
    const Outcome r = run({u"--services"_s, u""_s, u"--to"_s, u"Bob"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringList{u"corvane-page: --services needs a file name"_s});
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// A list kept in an editor: blanks left at the end of a line do not lose the contact, and a name
// given twice that way is paged once.
TEST_F(CorvanePage, AToFileLineWithTrailingBlanksPagesTheContact) {
    ScriptedSnppServer server(nullptr, "220 ready\r\n");
    serve(1, server);
    // Bob has two trailing spaces, Ann Lee a trailing tab, and Bob is then given again with no
    // blanks.
    dir.write(u"list.txt"_s, "Bob  \nAnn Lee\t\nBob\n");
    const Outcome r = run({u"--to-file"_s, u"list.txt"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    std::vector<std::string> pages;
    for (const std::string& line : server.lines()) {
        if (line.rfind("PAGE", 0) == 0) {
            pages.push_back(line);
        }
    }
    // Only the PAGE lines are compared: Bob once, then Ann Lee, in the order of their first
    // appearance in the list.
    EXPECT_EQ(pages, (std::vector<std::string>{"PAGE 102", "PAGE 101"}));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// --to finds a contact whatever the case of its letters, in any alphabet.
TEST_F(CorvanePage, ANameInAnotherCaseOfAnyAlphabetPagesTheContact) {
    {
        // The inner block ends the cursor's life before the program is run. The contact is added
        // with no group list.
        contactsCursor cursor(dataModule);
        cursor.Open();
        addContact(cursor, u"\u0416\u0435\u043d\u044f"_s, u"301"_s, 1);
    }
    ScriptedSnppServer server(nullptr, "220 ready\r\n");
    serve(1, server);
    // The name given to --to is not the stored spelling character for character; the contact must
    // still be found.
    const Outcome r = run({u"--to"_s, u"\u0436\u0415\u041d\u042f"_s, u"Fire drill"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.join(u'\n').toStdString();
    ASSERT_FALSE(server.lines().empty());
    EXPECT_EQ(server.lines().front(), "PAGE 301");
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

struct StopCase {
    const char* what;
    // Signal number sent to the running program.
    int signal;
};

class StoppedMidGroup : public CorvanePage, public ::testing::WithParamInterface<StopCase> {};

// Stopped while Bob's page is under way (a timeout, Ctrl-C, a service manager): the job ends in
// order, as a Cancel of everything left. Everyone is named, the tally and the list of those not
// paged are written, the log says so, and the exit status says not everyone was paged.
TEST_P(StoppedMidGroup, EndsInOrder) {
    // Logging is turned on so that the log can be checked for the stop.
    dir.write(u"corvane3.ini"_s, "[LOGGING]\r\nloggingEnabled=1\r\n");
    // Set by the responder and read by the waiting loop, so it is atomic.
    std::atomic<bool> bobPaging{false};
    ScriptedSnppServer one(
        [&](const std::string& line, int) {
            if (line == "PAGE 102") {
                bobPaging = true;
                // Bob's page is never answered, which holds the program in the middle of his page
                // until the signal comes.
                return Reply::none();
            }
            return ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    ScriptedSnppServer two(nullptr, "220 ready\r\n");
    serve(2, two);
    // An old list is left in place first, so the test can show that the run writes a new one over
    // it.
    dir.write(u"failed.txt"_s, "an older run's list\n");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    setServicePorts(process);
    // Started by hand and not through run(), because the test must signal the program while it is
    // still running.
    process.start(dir.filePath(u"corvane-page"_s),
                  {u"--group"_s, u"3"_s, u"--failed-file"_s, u"failed.txt"_s, u"Fire drill"_s});
    ASSERT_TRUE(process.waitForStarted());
    // The signal is sent only once Bob's PAGE has reached the server. Ann Lee's page has already
    // gone out by then.
    ASSERT_TRUE(test::waitUntil([&] { return bobPaging.load(); }, 8000));
    ::kill(static_cast<pid_t>(process.processId()), GetParam().signal);
    ASSERT_TRUE(process.waitForFinished(8000));
    // NormalExit with code 1 shows the program caught the signal and finished its own way, instead
    // of being killed by it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList out = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(out.contains(u"NOT SENT: Bob (cancelled)"_s)) << out.join(u'\n').toStdString();
    EXPECT_TRUE(out.contains(u"NOT SENT: Cy (cancelled)"_s));
    EXPECT_TRUE(out.contains(u"1 of 3 MESSAGES SENT OK"_s));
    // The old list is replaced by exactly the two cancelled names.
    EXPECT_EQ(dir.read(u"failed.txt"_s), "Bob\nCy\n");
    EXPECT_TRUE(todaysLog().contains("ERROR: Send cancelled, the program was stopped.")) << todaysLog().toStdString();
    // Cy's service is never even connected to after the stop.
    EXPECT_TRUE(two.lines().empty()) << "the service after the stop is not paged";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedMidGroup,
                         ::testing::Values(StopCase{"SIGTERM", SIGTERM}, StopCase{"SIGINT", SIGINT},
                                           StopCase{"SIGHUP", SIGHUP}),
                         test::NamedByWhat());

// Started with standard output and standard error closed (as cron or a careless script may): no
// message goes to the server as a command, and the page goes out whole.
TEST_F(CorvanePage, ClosedStandardDescriptorsNeverReachTheServer) {
    ScriptedSnppServer server(
        [](const std::string& line, int) {
            // HOLD is refused, which makes the program write a message meant for standard error.
            return line.rfind("HOLD", 0) == 0 ? Reply("550 No delivery times here\r\n")
                                              : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, server);
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    setServicePorts(shell);
    // The shell closes descriptors 1 and 2 before starting the program. Under POSIX a descriptor
    // opened later takes the lowest free number, so a socket could end up as 1 or 2.
    shell.start(u"/bin/sh"_s, {u"-c"_s, u"exec ./corvane-page --id 5550100 --hold 301231120000 Hello >&- 2>&-"_s});
    ASSERT_TRUE(shell.waitForFinished(15000));
    EXPECT_EQ(shell.exitCode(), 0);
    // The server's lines must be exactly the page, so no text meant for output or error reached
    // the connection.
    EXPECT_EQ(server.lines(),
              (std::vector<std::string>{"HOLD 301231120000", "PAGE 5550100", "MESS Hello", "SEND", "QUIT"}));
}

// The list of those not paged is never a file put over what is not one: a pipe is written as a
// stream, one that nobody reads is refused before anyone is paged.
TEST_F(CorvanePage, AFailedFileThatIsAPipeIsWrittenAsAStream) {
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            // Bob's page is refused, so he is the name the list must hold.
            return line == "PAGE 102" ? Reply("550 No such pager\r\n") : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    const QByteArray fifo = QFile::encodeName(dir.filePath(u"failed.fifo"_s));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Nobody has the FIFO open for reading, so the program refuses the list before paging anyone,
    // with exit code 2.
    const Outcome nobodyReads = run({u"--to"_s, u"Bob"_s, u"--failed-file"_s, u"failed.fifo"_s, u"Hi"_s});
    EXPECT_EQ(nobodyReads.exitCode, 2);
    EXPECT_EQ(nobodyReads.err, QStringList{u"corvane-page: --failed-file failed.fifo: a pipe that nobody reads"_s});
    EXPECT_TRUE(one.lines().empty()) << "refused before anyone is paged";

    QProcess reader;
    // cat opens the FIFO for reading and prints what is written into it. It ends when the writer
    // closes it.
    reader.start(u"cat"_s, {QFile::decodeName(fifo)});
    ASSERT_TRUE(reader.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return reader.state() == QProcess::Running; }));
    // Running does not prove that cat has opened the FIFO yet; the short pause gives it time to.
    QThread::msleep(100); // cat has the pipe open
    const Outcome read =
        run({u"--to"_s, u"Bob"_s, u"--to"_s, u"Ann Lee"_s, u"--failed-file"_s, u"failed.fifo"_s, u"Hi"_s});
    // Ann Lee was paged and Bob was refused, so the run exits 1.
    EXPECT_EQ(read.exitCode, 1);
    ASSERT_TRUE(reader.waitForFinished(8000));
    // cat got only the names not paged: Bob, one per line.
    EXPECT_EQ(reader.readAllStandardOutput(), "Bob\n");
    struct stat st {};
    ASSERT_EQ(::stat(fifo.constData(), &st), 0);
    // The program wrote into the FIFO and did not put a regular file in its place.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the pipe";
}

// A group whose members could not be read: any list would claim more than is known (an empty one,
// that everyone was paged). None is left, and standard error says why.
TEST_F(CorvanePage, NoFailedListIsLeftWhenTheGroupCouldNotBeRead) {
    dir.write(u"failed.txt"_s, "an older run's list\n");
    // With the contacts table gone, the members of group 3 cannot be read.
    QFile::remove(dir.filePath(u"contacts.nx1"_s));
    const Outcome r = run({u"--group"_s, u"3"_s, u"--failed-file"_s, u"failed.txt"_s, u"Hi"_s});
    EXPECT_EQ(r.exitCode, 1);
    // The older list is removed as well, not left to be taken for this run's list.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"failed.txt"_s)));
    EXPECT_TRUE(r.err.contains(u"corvane-page: --failed-file "_s + u"failed.txt"_s +
                               u" not written (and any old one removed): who was chosen is not known"_s))
        << r.err.join(u'\n').toStdString();
}

// Where the test may make a private mount namespace (as root): a device node given as the list is
// written as a stream and stays a device, and a full disk is said in the system's words.
TEST_F(CorvanePage, AFailedFileOnADeviceOrAFullDiskSaysWhatHappened) {
    // Mounting needs root, and unshare -m keeps the mounts out of the rest of the system.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(u"unshare"_s).isEmpty()) {
        GTEST_SKIP() << "needs root and unshare for a private mount namespace";
    }
    ScriptedSnppServer one(
        [](const std::string& line, int) {
            return line == "PAGE 102" ? Reply("550 No such pager\r\n") : ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    serve(1, one);
    QDir().mkdir(dir.filePath(u"mnt"_s));
    // The script mounts a 64 KiB tmpfs on mnt and makes a character device node there as the first
    // list. It then fills the mount with dd and gives the second run a list on the full mount. "||
    // echo status" prints a failing run's exit code and keeps set -e from stopping the script.
    const QString script =
        u"set -e; mount -t tmpfs -o size=64k tmpfs mnt; mknod mnt/null c 1 3; "
        "./corvane-page --to Bob --failed-file mnt/null Hi >/dev/null 2>mnt/err1 || echo \"status $?\"; "
        "stat -c %F mnt/null; cat mnt/err1; "
        "dd if=/dev/zero of=mnt/fill bs=1k count=64 2>/dev/null || true; "
        "./corvane-page --to Bob --failed-file mnt/list Hi >/dev/null 2>err2 || echo \"status $?\"; "
        "grep -v 'not paged' err2 || true; ls mnt"_s;
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    setServicePorts(shell);
    // The private propagation keeps the tmpfs mount inside the new namespace, so it goes away with
    // the shell.
    shell.start(u"unshare"_s, {u"-m"_s, u"--propagation"_s, u"private"_s, u"/bin/sh"_s, u"-c"_s, script});
    ASSERT_TRUE(shell.waitForFinished(30000));
    const QStringList out = QString::fromLocal8Bit(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // A failing shell that printed nothing means the mount could not be made here, so the test is
    // skipped and not failed.
    if (shell.exitCode() != 0 && out.isEmpty()) {
        GTEST_SKIP() << "no private mount here: " << shell.readAllStandardError().toStdString();
    }
    ASSERT_GE(out.size(), 3) << out.join(u'\n').toStdString();
    // The first run exits 1 because Bob was refused.
    EXPECT_EQ(out[0], u"status 1"_s);
    EXPECT_EQ(out[1], u"character special file"_s) << "the device is still a device";
    // The full mount makes writing the list fail, and the message carries the system's own error
    // text.
    EXPECT_TRUE(out.contains(u"corvane-page: --failed-file mnt/list: No space left on device"_s))
        << out.join(u'\n').toStdString();
}

} // namespace
} // namespace corvane
