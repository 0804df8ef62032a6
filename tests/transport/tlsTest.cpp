// SNPP over TLS through the real engine and the real socket client, against TLS servers on
// loopback that show certificates this test makes: paged through the right one; refused with the
// reason in the operator's words, and not one SNPP line sent, for every certificate that does not
// prove the server; the alternate address used when the primary's handshake stalls.
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "eventLoopWait.h"
#include "namedRows.h"
#include "printers.h"
#include "scriptedSnppServer.h"
#include "socketEngineFixture.h"
#include "testCertificates.h"
#include "transport/socketClient.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

// The certificates are made once: making keys takes a moment.
const test::TestCertificates& certificates() {
    // Function-local statics make the directory and the certificates on first use and keep them
    // for every test in the process. The QTemporaryDir deletes the directory when the program
    // exits.
    static QTemporaryDir dir;
    static const test::TestCertificates made = test::makeTestCertificates(dir.path());
    return made;
}

// Says which certificate the scripted server presents. ClearText means the server speaks no TLS at
// all.
enum class Shown { Right, OtherName, Expired, SelfSigned, ClearText };

struct TlsCase {
    const char* what;
    Shown shown;
    bool trustTheAuthority; // false: the system's trust store, which does not know the test's
    QString verifyName;
    // A %1 in the reason is filled in with the server's port once that port is known.
    QString reason; // empty: paged
};

class TlsPaging : public test::SocketEngineFixture, public ::testing::WithParamInterface<TlsCase> {
protected:
    // Sets up two contacts, Ann and Bob, on service 1 and in group 1. Logging is switched on into
    // a "logs" directory, so each refusal reason can also be looked for in the activity log.
    TlsPaging()
        : SocketEngineFixture({{u"Ann"_s, u"5551111"_s, 1, {1}}, {u"Bob"_s, u"5552222"_s, 1, {1}}}, 10) {
        QDir().mkdir(u"logs"_s);
        settings.loggingEnabled = true;
    }
    // Joins the contents of every file in the logs directory, in whatever order entryList returns
    // them.
    QByteArray log() const {
        QByteArray all;
        for (const QString& name : QDir(u"logs"_s).entryList(QDir::Files)) {
            all += dir.read(u"logs/"_s + name);
        }
        return all;
    }

    // Each faulty certificate is shown with otherKey, because that key is the one each of them was
    // made for. The empty clientTrust means the server never asks for a client certificate.
    static test::ScriptedSnppServer::Options serverShowing(Shown shown) {
        const test::TestCertificates& c = certificates();
        test::ScriptedSnppServer::Options options;
        const auto show = [&](const QString& certificate, const QString& key) {
            options.tls = test::ServerTls{certificate.toStdString(), key.toStdString(), {}};
        };
        switch (shown) {
        case Shown::Right:
            show(c.serverCertificate, c.serverKey);
            break;
        case Shown::OtherName:
            show(c.otherNameCertificate, c.otherKey);
            break;
        case Shown::Expired:
            show(c.expiredCertificate, c.otherKey);
            break;
        case Shown::SelfSigned:
            show(c.selfSignedCertificate, c.otherKey);
            break;
        case Shown::ClearText:
            break;
        }
        return options;
    }
    // Pages group 1 and waits up to 10 seconds for a report. Returns true only if the job ended in
    // that time.
    bool pageGroup() {
        engine.sendButtonClick(RecipientSelection::ofGroup(1, u"Fire drill"_s));
        return test::waitUntil([&] { return !outputs.reports.empty(); }, 10000);
    }
};

TEST_P(TlsPaging, PagesOnlyThroughAServerThatProvesItself) {
    const TlsCase& c = GetParam();
    test::ScriptedSnppServer server(nullptr, serverShowing(c.shown));
    pointService(1, u"127.0.0.1"_s, server.port());
    TlsSettings& tls = engine.serviceTable()[1].tls;
    tls.enabled = true;
    // An empty trust file makes the client fall back on the system store. That store does not know
    // the test authority, which gives the "not trusted" case.
    tls.trustFile = c.trustTheAuthority ? certificates().caCertificate : QString();
    tls.verifyName = c.verifyName;
    ASSERT_TRUE(pageGroup()) << "the job never ended";
    if (c.reason.isEmpty()) {
        EXPECT_EQ(outputs.paged, (QStringList{u"Ann"_s, u"Bob"_s})) << outputs.notPaged.join(u'\n').toStdString();
        // Each pager gets its own PAGE, MESS and SEND, and a single QUIT ends the session.
        const std::vector<std::string> pagedBoth{
            "PAGE 5551111", "MESS Fire drill", "SEND", "PAGE 5552222", "MESS Fire drill", "SEND", "QUIT"};
        EXPECT_EQ(server.lines(), pagedBoth);
        return;
    }
    // Only the clear-text reason holds %1. The other reasons are compared exactly as written.
    const QString reason = c.reason.contains(u"%1"_s) ? c.reason.arg(server.port()) : c.reason; // the port
    EXPECT_EQ(outputs.notPaged, (QStringList{u"Ann: "_s + reason, u"Bob: "_s + reason}));
    EXPECT_EQ(outputs.status, u"Error: "_s + reason);
    EXPECT_TRUE(log().contains(reason.toLatin1())) << log().toStdString();
    // A clear-text server reads the client's TLS hello as bytes; no command is ever among them.
    for (const std::string& line : server.lines()) {
        for (const char* command : {"LOGI", "PAGE", "MESS", "SEND", "HOLD"}) {
            EXPECT_EQ(line.find(command), std::string::npos) << "an SNPP command reached a server that did not prove "
                                                                "itself: "
                                                             << line;
        }
    }
    // Against a TLS server a refused handshake comes before any data, so no line at all is
    // recorded. Exactly one failed handshake shows that the client does not retry a server it has
    // already judged.
    if (c.shown != Shown::ClearText) {
        EXPECT_TRUE(server.lines().empty());
        // The client's verdict ends the job at once; the server thread sees the refusal a moment later.
        test::waitUntil([&] { return server.failedHandshakes() > 0; }, 5000);
        EXPECT_EQ(server.failedHandshakes(), 1) << "one verdict, no second try at the same server";
    }
}

// The expired certificate ended 365 days before it was made, so the expected end date is today
// minus 365 days, written as yyyy-MM-dd.
QString yearAgo() {
    return QDate::currentDate().addDays(-365).toString(u"yyyy-MM-dd"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsPaging,
    ::testing::Values(
        TlsCase{"the right certificate, by the address", Shown::Right, true, {}, {}},
        TlsCase{"the right certificate, by the name given", Shown::Right, true, u"localhost"_s, {}},
        TlsCase{"a certificate for another name",
                Shown::OtherName,
                true,
                {},
                u"TLS: the certificate is for other.example, not for 127.0.0.1"_s},
        TlsCase{"the name given is not the certificate's", Shown::Right, true, u"pager.example.net"_s,
                u"TLS: the certificate is for localhost, 127.0.0.1, not for pager.example.net"_s},
        TlsCase{"an expired certificate",
                Shown::Expired,
                true,
                {},
                u"TLS: the certificate of 127.0.0.1 expired on "_s + yearAgo()},
        TlsCase{"a self-signed certificate",
                Shown::SelfSigned,
                true,
                {},
                u"TLS: the certificate of 127.0.0.1 is not trusted (self-signed)"_s},
        TlsCase{"an authority the system does not trust",
                Shown::Right,
                false,
                {},
                u"TLS: the certificate of 127.0.0.1 is not trusted (issued by Corvane Test Authority, which is not "
                u"a trusted authority)"_s},
        TlsCase{"a server that speaks clear text",
                Shown::ClearText,
                true,
                {},
                u"TLS: 127.0.0.1 does not speak TLS on port %1 (it answered in clear text)"_s}),
    test::NamedByWhat());

// A server that asks for a client certificate gets the one the service names, and the service
// without one is not paged.
TEST_F(TlsPaging, AClientCertificateIsShownWhenTheServiceNamesOne) {
    const test::TestCertificates& c = certificates();
    test::ScriptedSnppServer::Options options;
    // The third field names the authority that must have signed a client certificate. Setting it
    // makes the server ask the client for one.
    options.tls =
        test::ServerTls{c.serverCertificate.toStdString(), c.serverKey.toStdString(), c.caCertificate.toStdString()};
    test::ScriptedSnppServer server(nullptr, options);
    pointService(1, u"127.0.0.1"_s, server.port());
    TlsSettings& tls = engine.serviceTable()[1].tls;
    // Positional fields: enabled, trust file, name to verify, client certificate and client key.
    // The second job below clears the last two.
    tls = TlsSettings{true, c.caCertificate, {}, c.clientCertificate, c.clientKey};
    ASSERT_TRUE(pageGroup());
    EXPECT_EQ(outputs.paged, (QStringList{u"Ann"_s, u"Bob"_s})) << outputs.notPaged.join(u'\n').toStdString();
    // The server records the common name of the certificate it was shown. "desk1" is the name of
    // the client certificate the authority signed.
    EXPECT_EQ(server.clientName(), "desk1");

    // Clears what the first job reported, so the checks below see only the second job.
    outputs.reports.clear();
    outputs.paged.clear();
    tls.certificateFile.clear();
    tls.keyFile.clear();
    ASSERT_TRUE(pageGroup());
    EXPECT_TRUE(outputs.paged.isEmpty());
    ASSERT_EQ(outputs.notPaged.size(), 2) << outputs.notPaged.join(u'\n').toStdString();
    EXPECT_EQ(outputs.notPaged[0], u"Ann: TLS: 127.0.0.1 asks for a client certificate; the service names none"_s);
    // The first job left seven lines: three for each of two pages, then QUIT. A count of exactly
    // seven shows the second job sent nothing.
    EXPECT_EQ(server.lines().size(), 7u) << "nothing of the second job reached the server";
}

// The watchdog covers the handshake: a primary whose handshake stalls is given up and the
// alternate address (TLS as well, with the same name to verify) pages everyone.
TEST_F(TlsPaging, TheAlternateIsUsedWhenThePrimarysHandshakeStalls) {
    // The alternate address is served on PagingEngine::alternatePort, and binding a port below
    // 1024 needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the alternate address is paged on port 444, which needs root";
    }
    const test::TestCertificates& c = certificates();
    // The kernel completes the TCP connection, but nothing ever answers, so the client's TLS
    // handshake stalls until the watchdog gives up.
    test::SilentPort primary;
    test::ScriptedSnppServer::Options options;
    options.tls = test::ServerTls{c.serverCertificate.toStdString(), c.serverKey.toStdString(), {}};
    options.address = "127.0.0.2";
    options.port = PagingEngine::alternatePort;
    test::ScriptedSnppServer alternate(nullptr, options);
    // A short timeout lets the watchdog abandon the primary well inside pageGroup's 10-second
    // wait.
    settings.timeout = 3;
    engine.serviceTable()[1].AltIp = u"127.0.0.2"_s;
    pointService(1, u"127.0.0.1"_s, primary.port());
    engine.serviceTable()[1].tls = TlsSettings{true, c.caCertificate, u"localhost"_s, {}, {}};
    ASSERT_TRUE(pageGroup());
    EXPECT_EQ(outputs.paged, (QStringList{u"Ann"_s, u"Bob"_s})) << outputs.notPaged.join(u'\n').toStdString();
    EXPECT_EQ(alternate.lines().size(), 7u);
    EXPECT_TRUE(outputs.results.contains(u"TRYING THE ALTERNATE ADDRESS OF SERVICE: CORVANE ..."_s))
        << outputs.results.join(u'\n').toStdString();
}

// The socket client's own promises hold with TLS: an attempt abandoned in the handshake says
// nothing, the protection cannot change under a connection, and what the program sent before it
// closes a verified connection still reaches the server.
TEST(TlsClient, KeepsTheClientsPromisesThroughTheHandshakeAndTheClose) {
    // Each callback is recorded as one line of text, so the test can check both which events came
    // and in what order.
    struct Events final : TcpClientEvents {
        QStringList log;
        void clientSocketConnected(TcpClient&, int status, const QString& text) override {
            log.append(u"Connected %1 %2"_s.arg(status).arg(text));
        }
        void clientSocketDataIn(TcpClient&, const QString& text, bool) override { log.append(u"DataIn "_s + text); }
        void clientSocketDisconnected(TcpClient&, int status, const QString&) override {
            log.append(u"Disconnected %1"_s.arg(status));
        }
        void clientSocketError(TcpClient&, int, const QString&) override { log.append(u"Error"_s); }
    } events;
    const test::TestCertificates& c = certificates();
    const TlsSettings tls{true, c.caCertificate, {}, {}, {}};
    SocketClient client;
    client.setEvents(&events);
    client.setTls(tls);
    {
        test::SilentPort silent;
        client.setRemoteHost(u"127.0.0.1"_s);
        client.setRemotePort(silent.port());
        client.setConnected(true);
        // Changing the TLS settings is refused while a connection attempt is under way.
        EXPECT_THROW(client.setTls(TlsSettings{}), Error) << "not while an attempt is under way";
        // No handshake can finish against the silent port, so after 300 ms the client must still
        // report that it is not connected.
        test::runEventsFor(300);
        EXPECT_FALSE(client.Connected()) << "a TCP connection without a verified handshake is not made";
        // Abandoning the attempt must stay silent, with no Disconnected and no Error event.
        client.setConnected(false);
        test::runEventsFor(200);
        EXPECT_TRUE(events.log.isEmpty()) << events.log.join(u'\n').toStdString();
    }
    test::ScriptedSnppServer::Options options;
    options.tls = test::ServerTls{c.serverCertificate.toStdString(), c.serverKey.toStdString(), {}};
    // The responder answers nothing, so the server sends only its greeting and records what it
    // receives.
    test::ScriptedSnppServer server([](const std::string&, int) { return test::ScriptedSnppServer::Reply::none(); },
                                    options);
    client.setRemotePort(server.port());
    client.setConnected(true);
    ASSERT_TRUE(test::waitUntil([&] { return events.log.contains(u"DataIn 220 SNPP gateway ready\r\n"_s); }, 5000))
        << events.log.join(u'\n').toStdString();
    // Connected comes first, with status 0 and empty text, ahead of the greeting's DataIn.
    EXPECT_EQ(events.log.first(), u"Connected 0 "_s);
    client.setDataToSend(u"QUIT\r\n"_s);
    // The data is queued and the close follows at once. Disconnected is reported right away, yet
    // the server must still receive the queued QUIT.
    client.setConnected(false);
    EXPECT_EQ(events.log.last(), u"Disconnected 0"_s) << "the program's own close is told at once";
    ASSERT_TRUE(test::waitUntil([&] { return !server.lines().empty(); }, 5000));
    EXPECT_EQ(server.lines(), std::vector<std::string>{"QUIT"});
}

} // namespace
} // namespace corvane
