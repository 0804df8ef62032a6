/*
 * Builds a test fixture around the paging engine in which the test, not sockets or timers, drives
 * every step. The constructor fills the service table with built-in values, renames services 1 and
 * 2, prepares the send job and routes the fake client's events to the engine. A test then starts a
 * job on the engine, calls serve to play the gateway until nothing more happens, and checks wire,
 * outputs and the log file. The responder, refuseHost and greeting members shape what the
 * simulated server does, and answered records how many of the client's writes have been replied
 * to.
 */
#pragma once

#include "engine/deferredRequests.h"
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "fakeContacts.h"
#include "fakeTcpClient.h"
#include "fixedClock.h"
#include "namedRows.h"
#include "printers.h"
#include "recordingOutputs.h"
#include "settings/activityLog.h"
#include "settings/settings.h"
#include "tempWorkingDir.h"

#include <QDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace corvane::test {

// The engine with every boundary replaced by a fake the test drives: a server that answers each
// command line, the 333 ms tick by hand, the deferred requests run in order, and a fixed clock.
class EngineHarness : public ::testing::Test {
public:
    using Responder = std::function<QString(const QString& line, int connection)>;

    // Answers 221 to a line starting with QUIT and 250 to any other line, a blank one included;
    // responders in tests override a few commands and fall back to this.
    static QString standardReply(const QString& line) {
        if (line.startsWith(u"QUIT")) {
            return QStringLiteral("221 OK, Goodbye\r\n");
        }
        return QStringLiteral("250 OK\r\n");
    }

    // The logs folder is made in the working directory so the activity log has a place to write.
    // splitIPintoParts runs after the ip fields are set, as the tests also do whenever they edit
    // an ip.
    EngineHarness() {
        QDir().mkdir(QStringLiteral("logs"));
        fillBuiltinServiceTable(engine.serviceTable());
        ServiceTable& table = engine.serviceTable();
        table[1].name = QStringLiteral("ACMEORG");
        table[1].ip = QStringLiteral("gw1.test");
        table[2].name = QStringLiteral("ACMEORG -ENCRY");
        table[2].ip = QStringLiteral("gw2.test");
        splitIPintoParts(table);
        engine.prepareSendJob();
        // From here on, what the fake client reports (connected, data, closed) reaches the engine.
        client.setEvents(&engine);
        settings.timeout = 45;
    }

    static RecipientSelection single(const QString& name, const QString& message = QStringLiteral("hello")) {
        RecipientSelection s;
        s.toMarker = name;
        s.message = message;
        return s;
    }
    // The toMarker is fixed to "[selected names]"; the recipients come from tickedNames.
    static RecipientSelection ticked(const QStringList& names, const QString& message = QStringLiteral("hello")) {
        RecipientSelection s;
        s.tickedNames = names;
        s.toMarker = QStringLiteral("[selected names]");
        s.message = message;
        return s;
    }
    // For example, group(3) gives groupMode true, highlightedGroup 3 and toMarker "[Group 3]".
    static RecipientSelection group(int n, const QString& message = QStringLiteral("hello")) {
        RecipientSelection s;
        s.groupMode = true;
        s.highlightedGroup = n;
        s.toMarker = QStringLiteral("[Group %1]").arg(n);
        s.message = message;
        return s;
    }

    // Plays the server and the event loop until nothing more happens: accepts (or refuses)
    // connection attempts, sends the greeting, answers each command line, runs deferred requests.
    void serve(int maxSteps = 10000) {
        // Each pass does one thing and starts over, in this order of priority: a pending
        // connection attempt, then one unanswered write, then one deferred request. It returns
        // only when none is left, and fails the test after maxSteps passes.
        for (int step = 0; step < maxSteps; ++step) {
            if (client.connecting) {
                ++connections;
                // connections counts every attempt, refused ones too, and the responder receives
                // it so it can treat connections differently.
                if (refuseHost && refuseHost(client.host, client.port)) {
                    client.refuse();
                } else {
                    // Writes made on an earlier connection are marked answered before accepting,
                    // so the new connection never replies to them.
                    answered = client.sent.size();
                    client.accept();
                    if (!greeting.isEmpty()) {
                        client.deliver(greeting);
                    }
                }
                continue;
            }
            if (client.open && answered < client.sent.size()) {
                // A server reading a buffered stream answers every line of a write in turn; the
                // replies to one write reach the client together.
                const QString text = client.sent[answered++];
                QString replies;
                // A write of "PAGE 1\r\nMESS x\r\n" reaches the responder as "PAGE 1\r\n" and then
                // "MESS x\r\n"; text after the last line end goes as a last piece, and splitting
                // stops once a reply closes the client.
                for (qsizetype from = 0; from < text.size() && client.open;) {
                    const qsizetype end = text.indexOf(u'\n', from);
                    const qsizetype next = end < 0 ? text.size() : end + 1;
                    replies += responder(text.mid(from, next - from), connections);
                    from = next;
                }
                if (!replies.isEmpty() && client.open) {
                    client.deliver(replies);
                }
                continue;
            }
            // Writes left unanswered on a closed client are skipped, so a later connection starts
            // from its own first write.
            if (!client.open) {
                answered = client.sent.size();
            }
            // Deferred requests run only when the server has nothing left to answer, one per pass.
            if (!deferred.queue.empty()) {
                runOneDeferred();
                continue;
            }
            return;
        }
        ADD_FAILURE() << "the conversation did not come to rest";
    }
    void runOneDeferred() {
        const char request = deferred.queue.front();
        deferred.queue.pop_front();
        // 'g' runs gotDisconnect; any other queued character runs tryAlt.
        request == 'g' ? engine.gotDisconnect() : engine.tryAlt();
    }
    void tick(int count) {
        for (int i = 0; i < count; ++i) {
            // Each call stands for one timer tick, so a test measures the watchdog in ticks, e.g.
            // tick(30).
            engine.Timer1Timer();
        }
    }
    // The command lines sent, without their CR LF, however many went in one write.
    QStringList wire() const {
        QStringList lines;
        for (const QString& s : client.sent) {
            // "PAGE 1\r\nMESS x\r\n" splits into "PAGE 1", "MESS x" and an empty last part, which
            // is dropped because the write ended with CR LF.
            QStringList parts = s.split(QStringLiteral("\r\n"));
            if (s.endsWith(QStringLiteral("\r\n"))) {
                parts.removeLast();
            }
            lines.append(parts);
        }
        return lines;
    }
    QByteArray logFile() const { return dir.read(QStringLiteral("logs/03_14_13.txt")); }

    TempWorkingDir dir;
    FakeTcpClient client;
    RecordingOutputs outputs;
    FakeContacts contacts;
    QueuedRequests deferred;
    Settings settings;
    FixedClock clock{QDateTime(QDate(2013, 3, 14), QTime(15, 7, 45))};
    std::vector<int> pauses;
    LongTimeFormat timeFormat{false, true, false, QStringLiteral("AM"), QStringLiteral("PM")};
    // Members are built in declaration order, so settings, clock and timeFormat exist before the
    // log and the engine that take references to them.
    ActivityLog log{settings, clock, timeFormat};
    // The pause callback only records each requested pause in milliseconds in pauses; nothing
    // waits.
    PagingEngine engine{EngineWiring{client, outputs, contacts, deferred, settings, log, clock, timeFormat,
                                     [this](int ms) { pauses.push_back(ms); }}};

    Responder responder = [](const QString& line, int) { return standardReply(line); };
    std::function<bool(const QString& host, int port)> refuseHost;
    QString greeting = QStringLiteral("220 SNPP ready\r\n");
    // Index into client.sent of the next write the server will answer.
    qsizetype answered = 0;
    int connections = 0;
};

} // namespace corvane::test
