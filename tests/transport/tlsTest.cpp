// SNPP over TLS through the real engine and the real socket client, against TLS servers on
// loopback that show certificates this test makes: paged through the right one; refused with the
// reason in the operator's words, and not one SNPP line sent, for every certificate that does not
// prove the server; the alternate address used when the primary's handshake stalls.
#include "engine/recipientSelection.h"
#include "eventLoopWait.h"
#include "namedRows.h"
#include "printers.h"
#include "scriptedSnppServer.h"
#include "socketEngineFixture.h"
#include "testCertificates.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

// The certificates are made once: making keys takes a moment.
const test::TestCertificates& certificates() {
    static QTemporaryDir dir;
    static const test::TestCertificates made = test::makeTestCertificates(dir.path());
    return made;
}

enum class Shown { Right, OtherName, Expired, SelfSigned, ClearText };

struct TlsCase {
    const char* what;
    Shown shown;
    bool trustTheAuthority; // false: the system's trust store, which does not know the test's
    QString verifyName;
    QString reason; // empty: paged
};

class TlsPaging : public test::SocketEngineFixture, public ::testing::WithParamInterface<TlsCase> {
protected:
    TlsPaging()
        : SocketEngineFixture({{u"Ann"_s, u"5551111"_s, 1, {1}}, {u"Bob"_s, u"5552222"_s, 1, {1}}}, 10) {}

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
    tls.trustFile = c.trustTheAuthority ? certificates().caCertificate : QString();
    tls.verifyName = c.verifyName;
    ASSERT_TRUE(pageGroup()) << "the job never ended";
    if (c.reason.isEmpty()) {
        EXPECT_EQ(outputs.paged, (QStringList{u"Ann"_s, u"Bob"_s})) << outputs.notPaged.join(u'\n').toStdString();
        const std::vector<std::string> pagedBoth{
            "PAGE 5551111", "MESS Fire drill", "SEND", "PAGE 5552222", "MESS Fire drill", "SEND", "QUIT"};
        EXPECT_EQ(server.lines(), pagedBoth);
        return;
    }
    const QString reason = c.reason.contains(u"%1"_s) ? c.reason.arg(server.port()) : c.reason; // the port
    EXPECT_EQ(outputs.notPaged, (QStringList{u"Ann: "_s + reason, u"Bob: "_s + reason}));
    EXPECT_EQ(outputs.status, u"Error: "_s + reason);
    // A clear-text server reads the client's TLS hello as bytes; no command is ever among them.
    for (const std::string& line : server.lines()) {
        for (const char* command : {"LOGI", "PAGE", "MESS", "SEND", "HOLD"}) {
            EXPECT_EQ(line.find(command), std::string::npos) << "an SNPP command reached a server that did not prove "
                                                                "itself: "
                                                             << line;
        }
    }
    if (c.shown != Shown::ClearText) {
        EXPECT_TRUE(server.lines().empty());
        EXPECT_EQ(server.failedHandshakes(), 1) << "one verdict, no second try at the same server";
    }
}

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

} // namespace
} // namespace corvane
