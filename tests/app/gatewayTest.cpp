// corvane-gateway: its SNPP dialogue with each knob, and the real engine paging it over loopback.
#include "app/gateway/gatewayServer.h"
#include "app/gateway/snppSession.h"
#include "contacts/contactsStore.h"
#include "engine/eventLoopDeferredRequests.h"
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "engine/snppCommands.h"
#include "eventLoopWait.h"
#include "fixedClock.h"
#include "printers.h"
#include "recordingOutputs.h"
#include "settings/activityLog.h"
#include "settings/settings.h"
#include "socketEngineFixture.h"
#include "transport/socketClient.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using gateway::GatewayRules;
using gateway::PageSent;
using gateway::SnppSession;

// The first reply line to each command, without its line end, and the pages sent.
struct Dialogue {
    // One entry per command, taken from the last reply handleLine returned for it.
    QStringList replies;
    std::vector<PageSent> pages;
    // delayMs of that same reply, aligned by index with replies.
    std::vector<int> delays;
};

// Feeds every command to one SnppSession in order, so pagers taken, the message, the login and the
// queue command carry from line to line. The sink appends each offered page and returns true, so
// every SEND is recorded as accepted. Each command is expected to give at least one reply, since
// back() is read unchecked.
Dialogue talk(const GatewayRules& rules, const QStringList& commands) {
    Dialogue d;
    SnppSession session(rules, [&](const std::vector<PageSent>& pages) {
        d.pages.insert(d.pages.end(), pages.begin(), pages.end());
        return true;
    });
    for (const QString& command : commands) {
        const auto replies = session.handleLine(command);
        // chopped(2) drops the two-character line end, so the codes can be compared with left(3).
        d.replies.append(replies.back().text.chopped(2));
        d.delays.push_back(replies.back().delayMs);
    }
    return d;
}

// Table-driven: each case talks to a fresh session built from its own rules. Its pages count is
// all pages accepted over the whole dialogue.
TEST(GatewaySession, AnswersAsAnSnppGatewayWithEachKnob) {
    struct Case {
        const char* what;
        GatewayRules rules;
        QStringList commands;
        QStringList codes; // the first three characters of each reply
        int pages;
    };
    // Default rules are written {}; each of these sets only the one knob its case tests.
    GatewayRules refusing;
    refusing.refusedIds = {u"666"_s};
    GatewayRules small;
    small.maxMessage = 5;
    GatewayRules login;
    login.loginId = u"ops"_s;
    login.loginPassword = u"pw"_s;
    // Worked limits: HOLD is read as YYMMDDHHMMSS with an optional GMT offset. 260230 (February
    // 30) is refused, while 280229 passes because 2028 is a leap year. A 65-digit pager ID is
    // refused and a 64-digit one is taken. With maxMessage 5, a six-character MESS is refused and
    // a five-character one is taken. Under login rules, PAGE gets 530 until LOGI succeeds,
    // including after a failed LOGI.
    const Case cases[] = {
        {"a page", {}, {u"PAGE 1"_s, u"MESS hi"_s, u"SEND"_s, u"QUIT"_s}, {u"250"_s, u"250"_s, u"250"_s, u"221"_s}, 1},
        {"two pagers, one message",
         {},
         {u"PAGE 1"_s, u"PAGE 2 pw"_s, u"MESS hi"_s, u"SEND"_s},
         {u"250"_s, u"250"_s, u"250"_s, u"250"_s},
         2},
        {"out of order",
         {},
         {u"MESS hi"_s, u"SEND"_s, u"PAGE 1"_s, u"MESS a"_s, u"MESS b"_s},
         {u"503"_s, u"503"_s, u"250"_s, u"250"_s, u"503"_s},
         0},
        {"reset after SEND",
         {},
         {u"PAGE 1"_s, u"MESS a"_s, u"SEND"_s, u"SEND"_s},
         {u"250"_s, u"250"_s, u"250"_s, u"503"_s},
         1},
        {"RESE", {}, {u"PAGE 1"_s, u"MESS a"_s, u"RESE"_s, u"SEND"_s}, {u"250"_s, u"250"_s, u"250"_s, u"503"_s}, 0},
        {"bad HOLD", {}, {u"HOLD 2612"_s, u"HOLD 261231120000"_s}, {u"550"_s, u"250"_s}, 0},
        {"HOLD at a moment that does not exist",
         {},
         {u"HOLD 991399999999"_s, u"HOLD 260230120000"_s, u"HOLD 261231250000"_s, u"HOLD 261231126000"_s,
          u"HOLD 261231120000 +2500"_s, u"HOLD 280229235959 -0530"_s},
         {u"550"_s, u"550"_s, u"550"_s, u"550"_s, u"550"_s, u"250"_s},
         0},
        {"unknown command", {}, {u"XYZZY"_s}, {u"500"_s}, 0},
        {"refused pager", refusing, {u"PAGE 666"_s, u"PAGE 7"_s}, {u"550"_s, u"250"_s}, 0},
        {"a pager ID too long to be one",
         {},
         {u"PAGE "_s + QString(65, u'7'), u"PAGE "_s + QString(64, u'7'), u"MESS hi"_s, u"SEND"_s},
         {u"550"_s, u"250"_s, u"250"_s, u"250"_s},
         1},
        {"message too long",
         small,
         {u"PAGE 1"_s, u"MESS 123456"_s, u"MESS 12345"_s, u"SEND"_s},
         {u"250"_s, u"550"_s, u"250"_s, u"250"_s},
         1},
        {"login required",
         login,
         {u"PAGE 1"_s, u"LOGI ops bad"_s, u"PAGE 1"_s, u"LOGI ops pw"_s, u"PAGE 1"_s},
         {u"530"_s, u"550"_s, u"530"_s, u"250"_s, u"250"_s},
         0},
    };
    // SCOPED_TRACE names the failing case in the test output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Dialogue d = talk(c.rules, c.commands);
        QStringList codes;
        for (const QString& reply : d.replies) {
            codes.append(reply.left(3));
        }
        // Only the codes are compared, so reply wording can change without breaking the table.
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(int(d.pages.size()), c.pages);
    }
}

// A transaction holds a bounded number of pagers: past it PAGE is refused, and SEND pages those
// taken. Without the bound, PAGE lines without SEND grow the gateway without end.
TEST(GatewaySession, ATransactionTakesABoundedNumberOfPagers) {
    // Builds max+1 PAGE lines with distinct IDs 1000 to 1000+max, then MESS, SEND and one PAGE in
    // a new transaction.
    QStringList commands;
    for (int i = 0; i <= SnppSession::maxPagersPerTransaction; ++i) {
        commands.append(u"PAGE "_s + QString::number(1000 + i));
    }
    commands.append({u"MESS hi"_s, u"SEND"_s, u"PAGE 1"_s});
    const Dialogue d = talk({}, commands);
    const int max = SnppSession::maxPagersPerTransaction;
    // Index max-1 is the last PAGE still inside the bound. mid().value() yields an empty string
    // rather than failing if there are fewer replies.
    EXPECT_EQ(d.replies.mid(max - 1, 1).value(0).left(3), u"250"_s);
    // Index max is the first PAGE past the bound.
    EXPECT_TRUE(d.replies.value(max).startsWith(u"550 "_s)) << d.replies.value(max).toStdString();
    // One page for each pager taken: the refused one is never sent.
    EXPECT_EQ(int(d.pages.size()), max);
    EXPECT_EQ(d.replies.last().left(3), u"250"_s) << "the next transaction starts empty";
}

// A page the gateway cannot record is refused to the sender, never answered as sent.
TEST(GatewaySession, APageThatCannotBeRecordedIsRefused) {
    int offered = 0;
    const GatewayRules rules; // the session keeps a reference to its rules
    SnppSession session(rules, [&](const std::vector<PageSent>& pages) {
        offered += static_cast<int>(pages.size());
        // Returning false stands for a page the gateway could not record.
        return false;
    });
    for (const QString& command : {u"PAGE 1"_s, u"PAGE 2"_s, u"MESS hi"_s}) {
        session.handleLine(command);
    }
    const auto replies = session.handleLine(u"SEND"_s);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].text.startsWith(u"554 "_s)) << replies[0].text.toStdString();
    // Both pagers were offered to the sink before the SEND was refused.
    EXPECT_EQ(offered, 2);
    // A failed SEND still ends the transaction, so nothing is left to send.
    EXPECT_EQ(session.handleLine(u"SEND"_s)[0].text.left(3), u"503"_s) << "the transaction is over";
}

// Only the first SEND is delayed by slowSendMs (reply index 2 holds 20000). The queue command
// matches in lower case, is answered without delay, and keeps SEND immediate in the following
// transaction.
TEST(GatewaySession, SendIsSlowUnlessTheQueueCommandCameFirst) {
    GatewayRules queueing;
    queueing.queueCommand = u"SITE JQUEUE YES"_s;
    queueing.slowSendMs = 20000;
    const Dialogue d = talk(
        queueing, {u"PAGE 1"_s, u"MESS a"_s, u"SEND"_s, u"site jqueue yes"_s, u"PAGE 1"_s, u"MESS a"_s, u"SEND"_s});
    EXPECT_EQ(d.delays, (std::vector<int>{0, 0, 20000, 0, 0, 0, 0}));
    EXPECT_EQ(d.pages.size(), 2u);
}

TEST(GatewaySession, EncryptedFormIsDecodedAndMarked) {
    const QString message = u"Meet at gate 4, \u00e9t\u00e9"_s;
    // chopped(2) is needed because talk passes lines without their line end.
    const QString mess = encryptedMessLine(message).chopped(2); // as the engine sends it
    // The password after the pager ID sets withPassword, and the HOLD value is kept exactly as
    // given.
    const Dialogue d = talk({}, {u"PAGE 9 secret"_s, mess, u"HOLD 261231120000"_s, u"SEND"_s});
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].message, message);
    EXPECT_TRUE(d.pages[0].encrypted);
    EXPECT_TRUE(d.pages[0].withPassword);
    EXPECT_EQ(d.pages[0].hold, u"261231120000"_s);
}

// The engine pages the gateway as it would a paging service: a group over both services, one of
// them taking the encrypted form, with a refused pager among them.
class GatewayEndToEnd : public test::SocketEngineFixture {
protected:
    // All three contacts share group 4: Ann and Bob are on service 1 and Cy on service 2, and
    // Bob's ID 666 is the one the gateway refuses.
    GatewayEndToEnd()
        : SocketEngineFixture({{u"Ann"_s, u"101"_s, 1, {4}}, {u"Bob"_s, u"666"_s, 1, {4}}, {u"Cy"_s, u"201"_s, 2, {4}}},
                              333) {}
};

TEST_F(GatewayEndToEnd, GroupIsPagedThroughTheGateway) {
    GatewayRules rules;
    rules.refusedIds = {u"666"_s};
    std::vector<PageSent> pages;
    gateway::GatewayServer server(rules, 60, [&](const std::vector<PageSent>& sent) {
        pages.insert(pages.end(), sent.begin(), sent.end());
        return true;
    });
    QString error;
    // Port 0 lets the system choose a free port, which server.port() reads back.
    ASSERT_TRUE(server.listen(u"127.0.0.1"_s, 0, error)) << error.toStdString();
    // Both services point at the same gateway, so a single server records every page, including
    // the encrypted one from service 2.
    pointService(1, u"127.0.0.1"_s, server.port());
    pointService(2, u"127.0.0.1"_s, server.port());
    RecipientSelection group;
    group.groupMode = true;
    group.highlightedGroup = 4;
    group.toMarker = u"[Group 4]"_s;
    group.message = u"Fire drill"_s;
    engine.sendButtonClick(group);
    ASSERT_TRUE(test::waitUntil([&] { return !outputs.reports.empty(); }, 10000));
    // Bob's refused page is counted as not sent, which gives 2 of 3.
    EXPECT_EQ(outputs.results.last(), u"2 of 3 MESSAGES SENT OK"_s);
    // Pages arrive in group order, 101 then 201. The refused pager is never recorded.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].pagerId, u"101"_s);
    EXPECT_FALSE(pages[0].encrypted);
    EXPECT_EQ(pages[1].pagerId, u"201"_s);
    EXPECT_TRUE(pages[1].encrypted);
    // The encrypted form is decoded back to the plain message.
    EXPECT_EQ(pages[1].message, u"Fire drill"_s);
    // Each connection the engine opened is closed once the job ends.
    EXPECT_TRUE(test::waitUntil([&] { return server.connectionCount() == 0; }, 5000)) << "connections end";
}

} // namespace
} // namespace corvane
