// corvane-gateway: a local SNPP gateway for try-outs and for testing a site's scripts. It takes
// pages as a paging service would and prints each one instead of sending it on.
#include "app/cli/backgroundPrinter.h"
#include "app/cli/program.h"
#include "app/cli/startUp.h"
#include "app/cli/terminal.h"
#include "app/gateway/gatewayServer.h"
#include "app/programs/programs.h"
#include "engine/builtinServices.h"
#include "platform/systemError.h"
#include "platform/userFile.h"
#include "platform/writeWhole.h"
#include "transport/socketClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::programs {

namespace {

using namespace corvane::gateway;
using cli::printable;

// The --jsonl file: each page one whole line, or none. A line the disk cuts short is taken back
// (the gateway is the file's only writer), and the failure is the caller's to report.
class JsonLinesFile {
public:
    // Opens for appending and creates a missing file with mode 0666, which the process umask then
    // narrows. O_CLOEXEC keeps the descriptor out of any program started later. On failure m_fd
    // stays negative and error holds the system's text for errno.
    bool open(const QString& fileName, QString& error) {
        m_fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            error = systemErrorText(errno);
        }
        return m_fd >= 0;
    }
    bool isOpen() const { return m_fd >= 0; }
    // Every caller passes a whole SEND's records, so a failed write can be taken back as one unit.
    bool append(const QByteArray& line, QString& error) {
        // The size before the write is the point to cut back to. For example, if the file holds
        // 120 bytes and an 80-byte write stops after 30, ftruncate to 120 removes the partial
        // line.
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) {
            // errno is read here, before any other call can overwrite it.
            error = systemErrorText(errno);
            return false;
        }
        if (!writeWhole(m_fd, line)) {
            // The error text is taken before ftruncate, so a failing truncate cannot replace the
            // write's errno. The truncate's own result is not reported.
            error = systemErrorText(errno);
            [[maybe_unused]] const int rc = ::ftruncate(m_fd, st.st_size);
            return false;
        }
        return true;
    }

private:
    // -1 means not opened, so isOpen is false when --jsonl was not given and the callback skips
    // the file.
    int m_fd = -1;
};

// --tls-cert and --tls-key: the certificate and key the gateway shows, read before it listens; a
// file it cannot use is a usage error.
std::optional<QSslConfiguration> tlsIdentity(const QCommandLineParser& parser) {
    // The != makes exactly one of the two a usage error. Both or neither pass this check.
    if (parser.isSet(u"tls-cert"_s) != parser.isSet(u"tls-key"_s)) {
        throw cli::UsageError(u"give --tls-cert and --tls-key together"_s);
    }
    if (!parser.isSet(u"tls-cert"_s)) {
        return std::nullopt;
    }
    const QString certificateFile = parser.value(u"tls-cert"_s);
    // Every PEM certificate in the file is read, so the file may hold the chain as well as the
    // gateway's own certificate. An empty result covers both a missing file and one with no PEM
    // certificate.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty()) {
        throw cli::UsageError(u"--tls-cert "_s + certificateFile + u": no certificate can be read from it"_s);
    }
    QString problem;
    // readTlsKey reports its reason in problem; a null key is the sign that it failed.
    const QSslKey key = readTlsKey(parser.value(u"tls-key"_s), problem);
    if (key.isNull()) {
        throw cli::UsageError(u"--tls-key: "_s + problem);
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // VerifyNone: the gateway does not ask connecting clients for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    return configuration;
}

class GatewayProgram final : public cli::Program {
public:
    QString name() const override { return u"corvane-gateway"_s; }
    QString description() const override {
        return u"A local SNPP gateway (RFC 1861) for trying Corvane out and for testing scripts: it takes pages as a "
               "paging service would and prints one line for each page sent, instead of sending it on."_s;
    }
    QList<QCommandLineOption> options() const override {
        return {
            {u"listen"_s, u"Listen on ADDRESS (default 127.0.0.1)."_s, u"ADDRESS"_s, u"127.0.0.1"_s},
            {u"port"_s,
             u"Listen on port N (default: this build's service 1 port, %1)."_s.arg(builtinServices.service1.port),
             u"N"_s, QString::number(builtinServices.service1.port)},
            {u"refuse"_s, u"Answer PAGE for this pager ID with 550; give it more than once for several."_s, u"ID"_s},
            {u"max-message"_s, u"Answer a MESS longer than N characters with 550, as a gateway with a limit does."_s,
             u"N"_s},
            {u"login"_s, u"Require LOGI with these values before PAGE (530 otherwise)."_s, u"ID,PASSWORD"_s},
            {u"login-file"_s,
             u"As --login, with ID,PASSWORD the first line of FILE, so the password is not on the command line "
             "(where ps shows it)."_s,
             u"FILE"_s},
            {u"queue-command"_s,
             u"A command line that must come before each PAGE; without it SEND is answered only after --slow-send "
             "seconds, as gateways that wait for delivery do."_s,
             u"TEXT"_s},
            {u"slow-send"_s, u"Seconds a SEND waits when the queue command was not given (default 20)."_s, u"SECONDS"_s,
             u"20"_s},
            {u"idle-timeout"_s, u"Close a connection idle for S seconds with 421 (default 300; 0: never)."_s, u"S"_s,
             u"300"_s},
            {u"jsonl"_s, u"Also append each page sent to FILE as a JSON line."_s, u"FILE"_s},
            {u"tls-cert"_s, u"Speak TLS, showing the certificate (PEM, with its chain) in FILE."_s, u"FILE"_s},
            {u"tls-key"_s, u"The private key (PEM) of --tls-cert; it must not be readable by every user."_s, u"FILE"_s},
        };
    }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override;
};

cli::ExitStatus GatewayProgram::run(const QCommandLineParser& parser, cli::Environment& environment) {
    const cli::Messages messages = environment.messages(name());
    // A word left over is a mistyped option ("-port 7777"), not something to ignore.
    if (!parser.positionalArguments().isEmpty()) {
        throw cli::UsageError(u"takes no arguments: "_s + parser.positionalArguments().join(u' '));
    }
    // Each number in its range: a port past 65535 or a time-out that overflows in milliseconds must
    // be refused, not folded into another value.
    const auto number = [&](const QString& option, int& value, int lowest, int highest) {
        bool ok = false;
        const qlonglong given = parser.value(option).toLongLong(&ok);
        if (!ok || given < lowest || given > highest) {
            throw cli::UsageError(u"--%1 takes a whole number from %2 to %3"_s.arg(option).arg(lowest).arg(highest));
        }
        value = static_cast<int>(given);
    };
    GatewayRules rules;
    rules.refusedIds = parser.values(u"refuse"_s);
    int port = 0;
    int idle = 0;
    int slowSend = 0;
    // Port 0 is allowed. The message after listening prints server.port() rather than this value.
    number(u"port"_s, port, 0, 65535);
    number(u"idle-timeout"_s, idle, 0, 86400);
    // The upper bound of 3600 keeps slowSend * 1000 at most 3,600,000, well inside int.
    number(u"slow-send"_s, slowSend, 0, 3600);
    if (parser.isSet(u"max-message"_s)) {
        // Read only when given; otherwise rules.maxMessage keeps GatewayRules' own default.
        number(u"max-message"_s, rules.maxMessage, 1, 1000000);
    }
    rules.slowSendMs = slowSend * 1000;
    if (parser.isSet(u"login"_s) || parser.isSet(u"login-file"_s)) {
        const bool fromFile = parser.isSet(u"login-file"_s);
        QString value = parser.value(u"login"_s);
        if (fromFile) {
            try {
                // The first line of the file, or an empty string when it has none. An empty string
                // then splits to one part and is refused below.
                value = readUserTextFile(parser.value(u"login-file"_s), UserFileBound::services).lines.value(0);
            } catch (const UserFileError& e) {
                throw cli::UsageError(u"--login-file "_s + e.text());
            }
        }
        const QStringList login = value.split(u',');
        // This check comes after the file read, so an unreadable --login-file is reported before
        // the both-given conflict.
        if (parser.isSet(u"login"_s) && fromFile) {
            throw cli::UsageError(u"give --login or --login-file, not both"_s);
        }
        // The split is on every comma: "id,pa,ss" gives three parts and is refused. Only the ID
        // must be non-empty, so "id," is accepted with an empty password.
        if (login.size() != 2 || login[0].isEmpty()) {
            throw cli::UsageError(fromFile ? u"--login-file takes a first line ID,PASSWORD"_s
                                           : u"--login takes ID,PASSWORD"_s);
        }
        rules.loginId = login[0];
        rules.loginPassword = login[1];
    }
    // An empty string when the option is not given.
    rules.queueCommand = parser.value(u"queue-command"_s);

    // The TLS files are checked before --jsonl is created and before listening, so a bad
    // certificate leaves no file behind.
    const std::optional<QSslConfiguration> tls = tlsIdentity(parser);
    JsonLinesFile jsonl;
    const QString jsonlName = parser.value(u"jsonl"_s);
    // The file is opened before listening, so a path that cannot be written stops the program
    // before any page is taken.
    if (parser.isSet(u"jsonl"_s)) {
        QString error;
        if (!jsonl.open(jsonlName, error)) {
            throw Error(u"cannot write "_s + jsonlName + u": "_s + error);
        }
    }
    // Standard output that nobody reads (a paused pager, "| sleep") must never stop the serving.
    cli::BackgroundPrinter printed(::fileno(environment.streams.out));
    GatewayServer server(
        rules, idle,
        [&](const std::vector<PageSent>& transaction) {
            // The time is taken once per SEND, so every page of one transaction carries the same
            // time in both outputs.
            const QString time = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
            QStringList lines;
            QByteArray records;
            QStringList pagers;
            // The terminal lines and the JSON records are both built first. Nothing reaches the
            // terminal unless the file write below succeeds.
            for (const PageSent& page : transaction) {
                // The terminal gets printable() forms of the pager ID and message, while the JSON
                // record keeps the raw strings for QJsonDocument to escape. An empty hold prints
                // "-" here and is null in JSON.
                lines.append(time + u"  pager "_s + printable(page.pagerId) + u"  password: "_s +
                             (page.withPassword ? u"yes"_s : u"no"_s) + u"  hold: "_s +
                             (page.hold.isEmpty() ? u"-"_s : page.hold) + u"  message"_s +
                             (page.encrypted ? u" (encrypted form, decoded)"_s : QString()) + u": "_s +
                             printable(page.message));
                pagers.append(printable(page.pagerId));
                const QJsonObject record{{u"time"_s, time},
                                         {u"pager"_s, page.pagerId},
                                         {u"password"_s, page.withPassword},
                                         {u"hold"_s, page.hold.isEmpty() ? QJsonValue() : QJsonValue(page.hold)},
                                         {u"message"_s, page.message},
                                         {u"encrypted"_s, page.encrypted}};
                // Compact JSON contains no line ends, so each record is exactly one line once '\n'
                // is added.
                records += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
            }
            // One write for the whole SEND, taken back when the disk cuts it short: the file holds
            // every pager of it or none, and so does the terminal.
            QString error;
            // When --jsonl was not given, only the terminal lines are produced.
            if (jsonl.isOpen() && !jsonl.append(records, error)) {
                // Refused to the sender (SEND is answered 554), so no page is lost silently.
                messages.say(u"cannot write "_s + jsonlName + u": "_s + error + u"; page to "_s + pagers.join(u", "_s) +
                             u" refused"_s);
                return false;
            }
            // The lines are handed to the background printer, so a stalled reader of standard
            // output does not hold up the callback's return.
            for (const QString& line : std::as_const(lines)) {
                printed.print(line.toLocal8Bit() + '\n');
            }
            return true;
        },
        tls);
    QString error;
    const QString address = parser.value(u"listen"_s);
    if (!server.listen(address, port, error)) {
        messages.say(u"cannot listen on %1 port %2: %3"_s.arg(address).arg(port).arg(error));
        // The hint is given only for a privileged port when not running as root. Other listen
        // failures get only the message above.
        if (port < 1024 && ::geteuid() != 0) {
            messages.say(u"ports below 1024 need root, or once: sudo setcap cap_net_bind_service=+ep "_s +
                         QCoreApplication::applicationFilePath());
        }
        // A listen failure ends the program with NotEveryone rather than a usage status.
        return cli::ExitStatus::NotEveryone;
    }
    messages.say(u"listening on %1 port %2"_s.arg(address).arg(server.port()));

    // SIGINT, SIGTERM and SIGHUP end the event loop, and so the program, cleanly.
    const cli::StopSignals stop([] { QCoreApplication::quit(); }, 0);
    // exec blocks here until the stop handler calls quit.
    QCoreApplication::exec();
    // What was taken is printed before the end, unless nobody reads it.
    printed.flushFor(2000);
    // Lines still queued after flushFor are counted and reported rather than dropped without a
    // word.
    if (const std::size_t unprinted = printed.unprinted(); unprinted > 0) {
        messages.say(u"%1 lines were not printed: standard output was not read"_s.arg(unprinted));
    }
    messages.say(u"stopped"_s);
    return cli::ExitStatus::Done;
}

} // namespace

// Each call makes a new GatewayProgram; the caller owns it through the unique_ptr.
std::unique_ptr<cli::Program> gatewayProgram() {
    return std::make_unique<GatewayProgram>();
}

} // namespace corvane::programs
