// Groups paged in transactions of several pagers, with and without pipelining: the lines on the
// wire, what the server paged, and one outcome per recipient, in the queue's order, for every way
// a transaction can go wrong.
#include "engineHarness.h"
#include "namedRows.h"
#include "transactionKeepingServer.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

// Each test sets service entry 1's transaction size and pipelining, scripts the server through the
// responder callback, clicks send and runs serve(), then compares the wire, the server's pages,
// the outcomes and the result lines. The responder usually hands each line to a
// TransactionKeepingServer, and some tests break it off at a chosen line or route a second
// connection elsewhere. TransactionCase and BreakCase hold the expected data for each scenario,
// and Mode crosses every TransactionCase with waiting and pipelined sending. transaction() and
// pagesOf() build the expected command lines and page records, so each case reads as a
// concatenation of whole transactions.
const QStringList everyone{u"Ann"_s, u"Bob"_s, u"Cy"_s, u"Di"_s, u"Ed"_s};

class Transactions : public test::EngineHarness {
protected:
    // All five contacts use service 1, and only Bob carries a pager password, so his wire line is
    // "PAGE 5550002 0042" while the server records his page under the bare ID.
    Transactions() {
        contacts.add(u"Ann"_s, u"5550001"_s, 1);
        contacts.add(u"Bob"_s, u"5550002"_s, 1, {}, u"0042"_s);
        contacts.add(u"Cy"_s, u"5550003"_s, 1);
        contacts.add(u"Di"_s, u"5550004"_s, 1);
        contacts.add(u"Ed"_s, u"5550005"_s, 1);
        settings.loggingEnabled = true;
        // The default responder ignores the connection index and lets the keeping server answer
        // every line; tests that need a stall, a break or an alternate address replace it.
        responder = [this](const QString& line, int) { return server.answer(line); };
    }
    // Writes straight into entry 1 of the engine's service table, which every contact here uses;
    // each test calls it before clicking send.
    void useTransactionsOf(int pagers, bool pipelined) {
        engine.serviceTable()[1].pagersPerTransaction = pagers;
        engine.serviceTable()[1].pipelining = pipelined;
    }
    // Ticks all five in the order of everyone, which is the queue's order every outcome check
    // compares against.
    void pageEveryone(const QString& message = u"hello"_s) {
        engine.sendButtonClick(ticked(everyone, message));
        serve();
    }
    // Lists names in the order the outcomes were recorded, so comparing it with everyone checks
    // both one outcome per recipient and the queue's order.
    QStringList outcomeNames() const {
        QStringList names;
        for (const RecipientOutcome& o : outputs.outcomes) {
            names.append(o.name);
        }
        return names;
    }
    test::TransactionKeepingServer server;
};

// Expected lines of one transaction: one PAGE per ID, then MESS and SEND; for instance {"5550005"}
// gives PAGE 5550005, MESS hello, SEND.
QStringList transaction(const QStringList& ids, const QString& message = u"hello"_s) {
    QStringList lines;
    for (const QString& id : ids) {
        lines.append(u"PAGE "_s + id);
    }
    return lines + QStringList{u"MESS "_s + message, u"SEND"_s};
}

// With two pagers per transaction the five contacts fall into three transactions: Ann and Bob, Cy
// and Di, then Ed alone.
const QStringList annAndBob = transaction({u"5550001"_s, u"5550002 0042"_s});
const QStringList cyAndDi = transaction({u"5550003"_s, u"5550004"_s});
const QStringList ed = transaction({u"5550005"_s});
// Bare IDs without Bob's password, the form in which pagesOf records what the server paged.
const QStringList allFive{u"5550001"_s, u"5550002"_s, u"5550003"_s, u"5550004"_s, u"5550005"_s};

// refuse is the command line the server refuses, and refuseFrom is the occurrence it starts
// refusing at, so with 2 Bob's first chunk is paged and his second refused. splitChars is the
// chunk length: 999 keeps "hello" whole, while 4 turns "abcdefgh" into "abcd" and "efgh".
struct TransactionCase {
    const char* what;
    QString refuse;
    int refuseFrom;
    QString message;
    int splitChars;
    QStringList wire;          // each command waiting for its reply
    QStringList pipelinedWire; // empty: the same lines
    QStringList pages;         // what the server paged
    // Expected "name: reason" lines, in queue order; its size also sets the expected count in the
    // final result line.
    QStringList notPaged;
};

// Lets gtest print a failing parameter as its description instead of raw bytes.
void PrintTo(const TransactionCase& c, std::ostream* os) {
    *os << c.what;
}

struct Mode {
    const char* what;
    bool pipelined;
};

class TransactionOutcomes : public Transactions,
                            public ::testing::WithParamInterface<std::tuple<TransactionCase, Mode>> {};

// One record per ID, as "ID: message", so {"5550001"} gives "5550001: hello".
QStringList pagesOf(const QStringList& ids, const QString& message = u"hello"_s) {
    QStringList pages;
    for (const QString& id : ids) {
        pages.append(id + u": "_s + message);
    }
    return pages;
}

TEST_P(TransactionOutcomes, EachRecipientHasTheOutcomeOfItsOwnReplies) {
    const auto& [c, mode] = GetParam();
    useTransactionsOf(2, mode.pipelined);
    engine.serviceTable()[1].splitChars = c.splitChars;
    server.refuse = c.refuse;
    server.refuseFrom = c.refuseFrom;
    pageEveryone(c.message);
    // The two modes differ only where pipelining has already sent lines past the refused one. When
    // MESS is refused, the waiting wire stops at cyAndDi.mid(0, 3), ending at MESS hello, before
    // RESE, while the pipelined wire already carries SEND. When Ed's only PAGE is refused, the
    // waiting wire sends no MESS or SEND for him.
    EXPECT_EQ(wire(), mode.pipelined && !c.pipelinedWire.isEmpty() ? c.pipelinedWire : c.wire);
    EXPECT_EQ(server.pages, c.pages);
    EXPECT_EQ(outputs.notPaged, c.notPaged);
    EXPECT_EQ(outcomeNames(), everyone) << "one outcome each, in the queue's order";
    // Five minus the failures: the MESS-refused case has two not paged, so the expected line is "3
    // of 5 MESSAGES SENT OK".
    EXPECT_EQ(outputs.results.last(), u"%1 of 5 MESSAGES SENT OK"_s.arg(5 - static_cast<int>(c.notPaged.size())));
    EXPECT_TRUE(engine.isIdle());
    if (mode.pipelined) {
        // One write for each transaction (one per chunk), each RESE and the QUIT.
        const QStringList& lines = c.pipelinedWire.isEmpty() ? c.wire : c.pipelinedWire;
        // Counts the expected lines that begin with a command. With every page taken that is three
        // MESS and a QUIT, so four writes; the long-message case has six MESS and a QUIT, so
        // seven.
        const auto count = [&](const QString& start) {
            return std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); });
        };
        EXPECT_EQ(client.sent.size(), count(u"MESS"_s) + count(u"RESE"_s) + count(u"QUIT"_s))
            << client.sent.join(u'|').toStdString();
    }
}

const QString refused = u"554 Error, failed"_s;
// The reply count in this text matches the AnswersNothingAsked case, where one extra line follows
// the first transaction's five commands.
const QString outOfStep = u"the service's replies were out of step with the commands (6 replies to 5 commands)"_s;

INSTANTIATE_TEST_SUITE_P(
    Cases, TransactionOutcomes,
    ::testing::Combine(
        ::testing::Values(
            TransactionCase{"every page taken",
                            {},
                            1,
                            u"hello"_s,
                            999,
                            annAndBob + cyAndDi + ed + QStringList{u"QUIT"_s},
                            {},
                            pagesOf(allFive),
                            {}},
            TransactionCase{"a PAGE refused in the middle of a transaction",
                            u"PAGE 5550002"_s,
                            1,
                            u"hello"_s,
                            999,
                            annAndBob + cyAndDi + ed + QStringList{u"QUIT"_s},
                            {},
                            pagesOf({u"5550001"_s, u"5550003"_s, u"5550004"_s, u"5550005"_s}),
                            {u"Bob: "_s + refused}},
            TransactionCase{"MESS refused: the whole transaction",
                            u"MESS 5550003"_s,
                            1,
                            u"hello"_s,
                            999,
                            annAndBob + cyAndDi.mid(0, 3) + QStringList{u"RESE"_s} + ed + QStringList{u"QUIT"_s},
                            annAndBob + cyAndDi + QStringList{u"RESE"_s} + ed + QStringList{u"QUIT"_s},
                            pagesOf({u"5550001"_s, u"5550002"_s, u"5550005"_s}),
                            {u"Cy: "_s + refused, u"Di: "_s + refused}},
            TransactionCase{"SEND refused: the whole transaction",
                            u"SEND 5550003"_s,
                            1,
                            u"hello"_s,
                            999,
                            annAndBob + cyAndDi + QStringList{u"RESE"_s} + ed + QStringList{u"QUIT"_s},
                            {},
                            pagesOf({u"5550001"_s, u"5550002"_s, u"5550005"_s}),
                            {u"Cy: "_s + refused, u"Di: "_s + refused}},
            TransactionCase{"every PAGE of a transaction refused: no message is sent for it",
                            u"PAGE 5550005"_s,
                            1,
                            u"hello"_s,
                            999,
                            annAndBob + cyAndDi + QStringList{u"PAGE 5550005"_s, u"QUIT"_s},
                            annAndBob + cyAndDi + ed + QStringList{u"QUIT"_s},
                            pagesOf({u"5550001"_s, u"5550002"_s, u"5550003"_s, u"5550004"_s}),
                            {u"Ed: "_s + refused}},
            TransactionCase{"a long message: a transaction per chunk, a pager refused at the second",
                            u"PAGE 5550002"_s,
                            2,
                            u"abcdefgh"_s,
                            4,
                            transaction({u"5550001"_s, u"5550002 0042"_s}, u"abcd"_s) +
                                transaction({u"5550001"_s, u"5550002 0042"_s}, u"efgh"_s) +
                                transaction({u"5550003"_s, u"5550004"_s}, u"abcd"_s) +
                                transaction({u"5550003"_s, u"5550004"_s}, u"efgh"_s) +
                                transaction({u"5550005"_s}, u"abcd"_s) + transaction({u"5550005"_s}, u"efgh"_s) +
                                QStringList{u"QUIT"_s},
                            {},
                            pagesOf({u"5550001"_s, u"5550002"_s}, u"abcd"_s) + pagesOf({u"5550001"_s}, u"efgh"_s) +
                                pagesOf({u"5550003"_s, u"5550004"_s}, u"abcd"_s) +
                                pagesOf({u"5550003"_s, u"5550004"_s}, u"efgh"_s) + pagesOf({u"5550005"_s}, u"abcd"_s) +
                                pagesOf({u"5550005"_s}, u"efgh"_s),
                            {u"Bob: "_s + refused}}),
        ::testing::Values(Mode{"each command waiting", false}, Mode{"pipelined", true})),
    [](const ::testing::TestParamInfo<std::tuple<TransactionCase, Mode>>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so any other
        // character becomes '_'; for instance "every page taken, pipelined" becomes
        // "every_page_taken__pipelined".
        std::string name = std::string(std::get<0>(info.param).what) + ", " + std::get<1>(info.param).what;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
        }
        return name;
    });

// The results list, the log and the outcomes tell each recipient's own story in the queue's order,
// those passed over before their PAGE in their place as well.
TEST_F(Transactions, ResultsAndLogKeepTheQueuesOrder) {
    // Thirty-two pagers per transaction puts the whole queue into a single transaction.
    useTransactionsOf(32, true);
    server.refuse = u"PAGE 5550002"_s;
    engine.sendButtonClick(ticked(everyone));
    // Cy is removed between queueing and serving, so he gets no PAGE line, yet his NOT SENT line
    // keeps his place between Bob and Di.
    contacts.remove(u"Cy"_s); // after it was queued
    serve();
    EXPECT_EQ(wire(),
              transaction({u"5550001"_s, u"5550002 0042"_s, u"5550004"_s, u"5550005"_s}) + QStringList{u"QUIT"_s});
    EXPECT_EQ(
        outputs.results,
        (QStringList{u"CONNECTING TO SERVICE: ACMEORG ..."_s, u"Sending to: Ann ..."_s, u"MESSAGE SENT OK"_s,
                     u"Sending to: Bob ..."_s, u"NOT SENT: Bob (554 Error, failed)"_s,
                     u"NOT SENT: Cy (no longer in the contacts table)"_s, u"Sending to: Di ..."_s, u"MESSAGE SENT OK"_s,
                     u"Sending to: Ed ..."_s, u"MESSAGE SENT OK"_s, u""_s, u"3 of 5 MESSAGES SENT OK"_s}));
    EXPECT_EQ(outcomeNames(), everyone);
    QStringList logged; // whom each line names, and what it says
    // For each log line naming a contact, takes the text after ", CONTACT", then after its first
    // ':' up to the next ',' as the name, and appends the line's second comma-separated field as
    // what it says; Cy was never sent, so he has no log line.
    for (const QByteArray& line : logFile().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (text.contains(u", CONTACT"_s)) {
            logged.append(text.section(u", CONTACT"_s, 1).section(u':', 1).section(u',', 0, 0) + u' ' +
                          text.section(u", "_s, 1, 1));
        }
    }
    EXPECT_EQ(logged, (QStringList{u"Ann Message Sent OK"_s, u"Bob ERROR code:554"_s, u"Di Message Sent OK"_s,
                                   u"Ed Message Sent OK"_s}))
        << logFile().toStdString();
}

struct BreakCase {
    const char* what;
    bool pipelined;
    int answered; // lines the server answers before it breaks off
    // Silent returns nothing, Closes drops the connection, AnswersTwice adds a second reply to one
    // command, AnswersNothingAsked adds a reply nobody asked for, and HelpText answers with a 214
    // line.
    enum { Silent, Closes, AnswersTwice, AnswersNothingAsked, HelpText } how;
    QString reason;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.what;
}

class BrokenTransaction : public Transactions, public ::testing::WithParamInterface<BreakCase> {};

// A transaction the server leaves half answered costs everyone in it, and everyone queued behind it,
// one outcome each; nothing more is sent once the replies can no longer be matched to the commands.
TEST_P(BrokenTransaction, LeavesNobodyTakenForPagedOnRepliesThatWereNotTheirs) {
    const BreakCase& c = GetParam();
    useTransactionsOf(3, c.pipelined);
    int lines = 0;
    // Counts every non-QUIT line from 1 and answers the first `answered` of them normally; QUIT is
    // always answered so the session can still end.
    responder = [&](const QString& line, int) -> QString {
        if (line.startsWith(u"QUIT"_s)) {
            return server.answer(line);
        }
        const int n = ++lines;
        if (n <= c.answered) {
            return server.answer(line);
        }
        switch (c.how) {
        case BreakCase::Silent:
            return QString();
        case BreakCase::Closes:
            client.serverCloses();
            return QString();
        case BreakCase::AnswersTwice:
            // Only the first unanswered line gets the extra acceptance, which shifts every later
            // reply one command out of step.
            return n == c.answered + 1 ? server.answer(line) + u"250 Pager ID Accepted\r\n"_s : server.answer(line);
        case BreakCase::AnswersNothingAsked:
            return n == 5 ? server.answer(line) + u"250 And another thing\r\n"_s : server.answer(line);
        case BreakCase::HelpText:
            return u"214 PAGE <pager ID> [password]\r\n"_s;
        }
        return QString();
    };
    engine.sendButtonClick(ticked(everyone));
    serve();
    // A silent server only fails once the clock has advanced by the whole timeout, ticksPerSecond
    // times settings.timeout; a second serve() then lets the engine finish.
    if (c.how == BreakCase::Silent) {
        tick(PagingEngine::ticksPerSecond * settings.timeout);
        serve();
    }
    // Di and Ed, queued behind the broken transaction, expect the same reason as those inside it.
    EXPECT_TRUE(outputs.paged.isEmpty()) << outputs.paged.join(u',').toStdString();
    QStringList notPaged;
    for (const QString& name : everyone) {
        notPaged.append(name + u": "_s + c.reason);
    }
    EXPECT_EQ(outputs.notPaged, notPaged);
    EXPECT_EQ(outcomeNames(), everyone);
    // With three per transaction, PAGE 5550004 (Di) would open the second transaction.
    EXPECT_FALSE(wire().contains(u"PAGE 5550004"_s)) << "nothing of the next transaction";
    EXPECT_TRUE(engine.isIdle());
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenTransaction,
                         ::testing::Values(BreakCase{"no answer after the second PAGE", false, 2, BreakCase::Silent,
                                                     u"no answer in time"_s},
                                           BreakCase{"no answer after the second PAGE, pipelined", true, 2,
                                                     BreakCase::Silent, u"no answer in time"_s},
                                           BreakCase{"the server closes after the second PAGE", false, 2,
                                                     BreakCase::Closes, u"the service closed the connection"_s},
                                           BreakCase{"the server closes after the second PAGE, pipelined", true, 2,
                                                     BreakCase::Closes, u"the service closed the connection"_s},
                                           BreakCase{"a PAGE answered with two lines, pipelined", true, 1,
                                                     BreakCase::AnswersTwice, outOfStep},
                                           BreakCase{"a line that answers nothing after the SEND's reply, pipelined",
                                                     true, 0, BreakCase::AnswersNothingAsked, outOfStep},
                                           BreakCase{"a help text for a reply", false, 1, BreakCase::HelpText,
                                                     u"unexpected reply: 214 PAGE <pager ID> [password]"_s},
                                           BreakCase{"a help text for a reply, pipelined", true, 1, BreakCase::HelpText,
                                                     u"unexpected reply: 214 PAGE <pager ID> [password]"_s}),
                         test::NamedByWhat());

// The alternate address takes the transaction that was under way from its start, whole: everyone
// is paged once.
TEST_F(Transactions, TheAlternateStartsTheTransactionUnderWayAgain) {
    // With three per transaction, Ann, Bob and Cy share the first one.
    useTransactionsOf(3, true);
    engine.serviceTable()[1].AltIp = u"gw1b.test"_s;
    // Splitting the service table here lets the engine use AltIp for connection attempts after the
    // first.
    splitIPintoParts(engine.serviceTable());
    test::TransactionKeepingServer alternate;
    bool stalled = false;
    // Connection 1 answers until PAGE 5550003 and stays silent from then on, so the first
    // transaction never completes there; any other connection is answered by the alternate server.
    responder = [&](const QString& line, int connection) -> QString {
        if (connection == 1) {
            stalled = stalled || line.startsWith(u"PAGE 5550003"_s);
            return stalled ? QString() : server.answer(line);
        }
        return alternate.answer(line);
    };
    engine.sendButtonClick(ticked(everyone));
    serve();
    tick(PagingEngine::ticksPerSecond * settings.timeout);
    serve();
    // After the timeout everyone is paged once, all by the alternate, and the first server
    // delivered nothing.
    EXPECT_EQ(outputs.paged, everyone);
    EXPECT_EQ(alternate.delivered, allFive);
    EXPECT_TRUE(server.delivered.isEmpty());
    EXPECT_EQ(outcomeNames(), everyone);
}

// A single recipient is one transaction whatever the service allows: the conversation of one page.
TEST_F(Transactions, ASingleRecipientIsPagedAsAlways) {
    // Thirty-two pagers are allowed, but one recipient still makes four separate writes even with
    // pipelining on.
    useTransactionsOf(32, true);
    engine.sendButtonClick(single(u"Bob"_s));
    serve();
    EXPECT_EQ(wire(), (QStringList{u"PAGE 5550002 0042"_s, u"MESS hello"_s, u"SEND"_s, u"QUIT"_s}));
    EXPECT_EQ(client.sent.size(), 4);
    EXPECT_EQ(outputs.paged, QStringList{u"Bob"_s});
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// What a state-changing command gets is waited for: LOGI goes alone, and only its reply lets the
// pipelined transaction go. The service's own command goes before each PAGE, HOLD once before the
// first.
TEST_F(Transactions, LoginWaitsForItsReplyAndTheServicesCommandGoesBeforeEachPage) {
    // The ip field holds the host, user and password separated by commas, and splitIPintoParts
    // separates them, which yields the LOGI ops pw line.
    useTransactionsOf(2, true);
    serviceRecordType& service = engine.serviceTable()[1];
    service.ip = u"gw1.test,ops,pw"_s;
    service.beforePage = u"SITE JQUEUE YES"_s;
    splitIPintoParts(engine.serviceTable());
    server.hylafax = true;
    engine.sendButtonClick(ticked({u"Ann"_s, u"Bob"_s}));
    // The hold value is set after the click but before serve(), so it applies to the transaction
    // that is then sent.
    engine.setHoldValue(u"130314170000"_s); // as the delivery window's Send sets it
    serve();
    ASSERT_GE(client.sent.size(), 2);
    // LOGI is the first write and goes alone; the rest follows only after its reply.
    EXPECT_EQ(client.sent[0], u"LOGI ops pw\r\n"_s);
    // The whole transaction is one write: the service's command before each PAGE, and HOLD once,
    // between the first SITE and the first PAGE.
    EXPECT_EQ(client.sent[1], u"SITE JQUEUE YES\r\nHOLD 130314170000\r\nPAGE 5550001\r\nSITE JQUEUE YES\r\n"
                              u"PAGE 5550002 0042\r\nMESS hello\r\nSEND\r\n"_s);
    EXPECT_EQ(outputs.paged, (QStringList{u"Ann"_s, u"Bob"_s}));
}

} // namespace
} // namespace corvane
