#include "transport/socketClient.h"

#include "platform/codePage.h"
#include "platform/error.h"
#include "platform/systemError.h"

#include <QFile>
#include <QScopedValueRollback>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr qsizetype receiveChunk = 64 * 1024;
constexpr int drainLimitMs = 15000;

// After the program closes a connection, what it had queued still goes out: the socket is handed
// to a drain that finishes the writes, sends FIN, and reads and discards until the server closes
// too. Closing with unread input would make the kernel answer with a reset and could throw away
// the last command (often QUIT) before the server saw it. The drain never blocks the event loop
// and gives up after drainLimitMs.
class SocketDrain final : public QObject {
public:
    SocketDrain(int fd, QByteArray pending, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_pending(std::move(pending))
        , m_read(fd, QSocketNotifier::Read, this)
        , m_write(fd, QSocketNotifier::Write, this) {
        connect(&m_read, &QSocketNotifier::activated, this, [this] { onReadable(); });
        connect(&m_write, &QSocketNotifier::activated, this, [this] { onWritable(); });
        QTimer::singleShot(drainLimitMs, this, [this] { finish(); });
        onWritable();
    }
    ~SocketDrain() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

private:
    void onWritable() {
        while (!m_pending.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_pending.constData(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            if (n < 0) {
                finish();
                return;
            }
            m_pending.remove(0, n);
        }
        m_write.setEnabled(false);
        ::shutdown(m_fd, SHUT_WR);
    }
    void onReadable() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            finish(); // end of stream or a hard error: the server is done with us
            return;
        }
    }
    void finish() {
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        deleteLater();
    }

    int m_fd;
    QByteArray m_pending;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
};

Error activeError() {
    return Error(u"Cannot change value while socket is active"_s);
}

// A failed TLS attempt's status: not an errno, so no system text is ever taken for it.
constexpr int tlsFailure = -1;

QString dateOf(const QDateTime& when) {
    return when.toUTC().toString(u"yyyy-MM-dd"_s);
}

// What the certificate check found, as the operator should read it: the first error says it (the
// others follow from it, as a self-signed certificate is also one of an unknown issuer).
QString certificateRefusal(const QList<QSslError>& errors, const QString& name) {
    const QSslError& first = errors.constFirst();
    for (const QSslError& e : errors) {
        if (e.error() == QSslError::SelfSignedCertificate || e.error() == QSslError::SelfSignedCertificateInChain) {
            return u"TLS: the certificate of %1 is not trusted (self-signed)"_s.arg(name);
        }
    }
    for (const QSslError& e : errors) {
        switch (e.error()) {
        case QSslError::CertificateExpired:
            return u"TLS: the certificate of %1 expired on %2"_s.arg(name, dateOf(e.certificate().expiryDate()));
        case QSslError::CertificateNotYetValid:
            return u"TLS: the certificate of %1 is not valid before %2"_s.arg(name,
                                                                              dateOf(e.certificate().effectiveDate()));
        case QSslError::HostNameMismatch: {
            QStringList names = e.certificate().subjectAlternativeNames().values(QSsl::DnsEntry);
            names += e.certificate().subjectAlternativeNames().values(QSsl::IpAddressEntry);
            if (names.isEmpty()) {
                names = e.certificate().subjectInfo(QSslCertificate::CommonName);
            }
            return u"TLS: the certificate is for %1, not for %2"_s.arg(names.join(u", "_s), name);
        }
        case QSslError::CertificateRevoked:
            return u"TLS: the certificate of %1 was revoked"_s.arg(name);
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected: {
            const QStringList issuer = e.certificate().issuerInfo(QSslCertificate::CommonName);
            return u"TLS: the certificate of %1 is not trusted (issued by %2, which is not a trusted authority)"_s.arg(
                name, issuer.isEmpty() ? u"an unnamed authority"_s : issuer.join(u", "_s));
        }
        default:
            break;
        }
    }
    return u"TLS: the certificate of %1 could not be verified: %2"_s.arg(name, first.errorString());
}

// An alert by which the server turned the client's own certificate down: during the handshake, or
// (TLS 1.3) with the first read after it. Empty for any other failure.
QString clientCertificateRefusal(const QString& errorString, const QString& host, const TlsSettings& tls) {
    if (errorString.contains(u"certificate required"_s)) {
        return tls.certificateFile.isEmpty()
                   ? u"TLS: %1 asks for a client certificate; the service names none"_s.arg(host)
                   : u"TLS: %1 refused the client certificate %2"_s.arg(host, tls.certificateFile);
    }
    for (const QString& alert :
         {u"alert bad certificate"_s, u"alert unknown ca"_s, u"alert certificate unknown"_s,
          u"alert certificate expired"_s, u"alert certificate revoked"_s, u"alert unsupported certificate"_s}) {
        if (errorString.contains(alert)) {
            return u"TLS: %1 refused the client certificate %2 (%3)"_s.arg(
                host, tls.certificateFile.isEmpty() ? u"(none)"_s : tls.certificateFile, alert.mid(6));
        }
    }
    return {};
}

// The files a TLS connection needs, read when it is made (they may have changed since the services
// file was read); a file that cannot be used is the attempt's failure.
QSslConfiguration tlsConfiguration(const TlsSettings& tls, QString& problem) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!tls.trustFile.isEmpty()) {
        const QList<QSslCertificate> trusted = QSslCertificate::fromPath(tls.trustFile, QSsl::Pem);
        if (trusted.isEmpty()) {
            problem = u"TLS: no certificate can be read from the trust file "_s + tls.trustFile;
            return configuration;
        }
        configuration.setCaCertificates(trusted); // these only, not the system's as well
    }
    if (!tls.certificateFile.isEmpty()) {
        const QList<QSslCertificate> own = QSslCertificate::fromPath(tls.certificateFile, QSsl::Pem);
        if (own.isEmpty()) {
            problem = u"TLS: no certificate can be read from "_s + tls.certificateFile;
            return configuration;
        }
        QString keyProblem;
        const QSslKey key = readTlsKey(tls.keyFile, keyProblem);
        if (key.isNull()) {
            problem = u"TLS: "_s + keyProblem;
            return configuration;
        }
        configuration.setLocalCertificateChain(own);
        configuration.setPrivateKey(key);
    }
    return configuration;
}

} // namespace

QSslKey readTlsKey(const QString& fileName, QString& problem) {
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) {
        problem = u"the key file %1 cannot be read: %2"_s.arg(fileName, systemErrorText(errno));
        return {};
    }
    if ((st.st_mode & S_IROTH) != 0) {
        problem = u"the key file %1 can be read by every user; make it readable only by those who page "
                  u"(chmod o-r)"_s.arg(fileName);
        return {};
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = u"the key file %1 cannot be read: %2"_s.arg(fileName, file.errorString());
        return {};
    }
    const QByteArray pem = file.read(1024 * 1024);
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        const QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            return key;
        }
    }
    problem = u"the key file %1 holds no private key in PEM form without a pass phrase"_s.arg(fileName);
    return {};
}

SocketClient::SocketClient(QObject* parent)
    : QObject(parent) {}

SocketClient::~SocketClient() {
    m_events = nullptr;
    releaseTls(false);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SocketClient::setRemoteHost(const QString& host) {
    if (m_phase != Phase::Closed) {
        throw activeError();
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const int rc = name.isEmpty() ? EAI_NONAME : ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (rc != 0) {
        throw Error(u"Host not found: "_s + host + u" ("_s + QString::fromLocal8Bit(::gai_strerror(rc)) + u')');
    }
    std::vector<Address> addresses;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && ai->ai_addrlen <= sizeof(sockaddr_storage)) {
            Address address;
            std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
            address.length = ai->ai_addrlen;
            addresses.push_back(address);
        }
    }
    ::freeaddrinfo(found);
    // IPv4 first: a gateway known by name usually listens there, and ::1 may not be served at all.
    std::stable_partition(addresses.begin(), addresses.end(),
                          [](const Address& a) { return a.storage.ss_family == AF_INET; });
    if (addresses.empty()) {
        throw Error(u"Host not found: "_s + host);
    }
    m_addresses = std::move(addresses);
    m_host = host;
}

void SocketClient::setRemotePort(int port) {
    if (m_phase != Phase::Closed) {
        throw activeError();
    }
    if (port < 0 || port > 65535) {
        throw Error(u"Invalid port: "_s + QString::number(port));
    }
    m_port = port;
}

void SocketClient::setTls(const TlsSettings& tls) {
    if (m_phase != Phase::Closed) {
        throw activeError();
    }
    m_tls = tls;
}

void SocketClient::setConnected(bool connected) {
    if (connected) {
        if (m_phase != Phase::Closed) {
            throw activeError();
        }
        if (m_addresses.empty()) {
            throw Error(u"No remote host set"_s);
        }
        m_phase = Phase::Connecting;
        ++m_attempt;
        m_nextAddress = 0;
        startAttempt(0);
        return;
    }
    switch (m_phase) {
    case Phase::Closed:
        return;
    case Phase::Connecting:
        // Abandoned: no notification of any kind, and any queued one is now stale.
        ++m_attempt;
        releaseSocket();
        m_phase = Phase::Closed;
        return;
    case Phase::Open:
        if (m_inDataIn) {
            m_closeRequested = true;
            return;
        }
        finishClose();
        return;
    }
}

void SocketClient::setDataToSend(const QString& text) {
    if (m_phase != Phase::Open) {
        throw Error(u"Socket is not connected"_s);
    }
    if (m_ssl != nullptr) {
        // Queued by the TLS socket, which writes as the connection takes it.
        m_ssl->write(toCodePage(text));
        return;
    }
    m_outQueue += toCodePage(text);
    int error = 0;
    if (!flushQueue(error)) {
        throw Error(u"Error sending data: "_s + systemErrorText(error));
    }
}

// Tries the next resolved address; when none is left, the last failure is the attempt's outcome.
void SocketClient::startAttempt(int lastError) {
    while (m_nextAddress < m_addresses.size()) {
        Address address = m_addresses[m_nextAddress++];
        const auto port = htons(static_cast<quint16>(m_port));
        if (address.storage.ss_family == AF_INET) {
            reinterpret_cast<sockaddr_in*>(&address.storage)->sin_port = port;
        } else {
            reinterpret_cast<sockaddr_in6*>(&address.storage)->sin6_port = port;
        }
        const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int off = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &off, sizeof off);
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
        if (rc != 0 && errno != EINPROGRESS) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        // Success or in progress: either way the socket turns writable, and the outcome is read
        // there, so the notification always comes from the event loop.
        m_fd = fd;
        m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onConnectingWritable(); });
        return;
    }
    postAttemptFailure(lastError != 0 ? lastError : ECONNREFUSED);
}

void SocketClient::postAttemptFailure(int error) {
    const quint64 attempt = m_attempt;
    QTimer::singleShot(0, this, [this, attempt, error] {
        if (attempt != m_attempt || m_phase != Phase::Connecting) {
            return; // abandoned meanwhile
        }
        m_phase = Phase::Closed;
        if (m_events != nullptr) {
            m_events->clientSocketConnected(*this, error, systemErrorText(error));
        }
    });
}

void SocketClient::onConnectingWritable() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
    }
    if (error != 0) {
        releaseSocket();
        startAttempt(error);
        return;
    }
    m_writeNotifier->setEnabled(false);
    if (m_tls.enabled) {
        startTls();
        return;
    }
    disconnect(m_writeNotifier, nullptr, this, nullptr);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { onOpenWritable(); });
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    m_phase = Phase::Open;
    m_outQueue.clear();
    if (m_events != nullptr) {
        m_events->clientSocketConnected(*this, 0, QString());
    }
}

void SocketClient::onOpenWritable() {
    int error = 0;
    if (!flushQueue(error)) {
        if (m_events != nullptr) {
            m_events->clientSocketError(*this, error, systemErrorText(error));
        }
        if (m_phase == Phase::Open) {
            dropConnection(error, systemErrorText(error));
        }
    }
}

void SocketClient::onReadable() {
    if (m_phase != Phase::Open) {
        return;
    }
    QByteArray buffer(receiveChunk, Qt::Uninitialized);
    const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return;
        }
        const int error = errno;
        dropConnection(error, systemErrorText(error));
        return;
    }
    if (n == 0) {
        dropConnection(0, QString());
        return;
    }
    buffer.truncate(n);
    deliver(buffer);
}

void SocketClient::deliver(const QByteArray& bytes) {
    {
        const QScopedValueRollback inDataIn(m_inDataIn, true);
        if (m_events != nullptr) {
            m_events->clientSocketDataIn(*this, fromCodePage(bytes), false);
        }
    }
    if (m_closeRequested && m_phase == Phase::Open) {
        finishClose();
    }
}

// The TCP connection is made: the TLS socket takes it over for the handshake. Until the server's
// certificate is verified the attempt is still under way (an abandon stays silent, the watchdog
// keeps counting), and nothing of the program's reaches the connection.
void SocketClient::startTls() {
    QString problem;
    const QSslConfiguration configuration = tlsConfiguration(m_tls, problem);
    if (!problem.isEmpty()) {
        releaseSocket();
        m_nextAddress = m_addresses.size(); // the same files would fail at every address
        const quint64 attempt = m_attempt;
        QTimer::singleShot(0, this, [this, attempt, problem] {
            if (attempt != m_attempt || m_phase != Phase::Connecting) {
                return;
            }
            m_phase = Phase::Closed;
            if (m_events != nullptr) {
                m_events->clientSocketConnected(*this, tlsFailure, problem);
            }
        });
        return;
    }
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    m_ssl = new QSslSocket(this);
    m_ssl->setSslConfiguration(configuration);
    m_ssl->setPeerVerifyName(m_tls.verifyName.isEmpty() ? m_host : m_tls.verifyName);
    m_sslErrors.clear();
    connect(m_ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) { m_sslErrors = errors; });
    connect(m_ssl, &QSslSocket::encrypted, this, [this] { onTlsEncrypted(); });
    connect(m_ssl, &QSslSocket::errorOccurred, this, [this] { onTlsFailed(); });
    connect(m_ssl, &QSslSocket::disconnected, this, [this] { onTlsFailed(); });
    connect(m_ssl, &QSslSocket::readyRead, this, [this] { onTlsReadable(); });
    const int fd = std::exchange(m_fd, -1); // the TLS socket owns it now
    if (!m_ssl->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(fd);
        onTlsFailed();
        return;
    }
    m_ssl->startClientEncryption();
}

void SocketClient::onTlsEncrypted() {
    if (m_phase != Phase::Connecting) {
        return;
    }
    m_phase = Phase::Open;
    if (m_events != nullptr) {
        m_events->clientSocketConnected(*this, 0, QString());
    }
    if (m_ssl != nullptr && m_ssl->bytesAvailable() > 0) {
        onTlsReadable(); // the greeting may have come with the end of the handshake
    }
}

void SocketClient::onTlsFailed() {
    if (m_ssl == nullptr) {
        return;
    }
    const QString name = m_tls.verifyName.isEmpty() ? m_host : m_tls.verifyName;
    if (m_phase == Phase::Connecting) {
        QString reason;
        const QString refused = clientCertificateRefusal(m_ssl->errorString(), m_host, m_tls);
        if (!m_sslErrors.isEmpty()) {
            reason = certificateRefusal(m_sslErrors, name);
        } else if (!refused.isEmpty()) {
            reason = refused;
        } else if (m_ssl->error() == QAbstractSocket::RemoteHostClosedError ||
                   m_ssl->state() == QAbstractSocket::UnconnectedState) {
            reason = u"TLS: %1 closed the connection during the handshake (is it a TLS endpoint?)"_s.arg(m_host);
        } else if (m_ssl->errorString().contains(u"wrong version number"_s) ||
                   m_ssl->errorString().contains(u"packet length too long"_s)) {
            // What the server sent first is no TLS record: a clear-text SNPP greeting, most likely.
            reason = u"TLS: %1 does not speak TLS on port %2 (it answered in clear text)"_s.arg(m_host).arg(m_port);
        } else {
            reason = u"TLS: the handshake with %1 failed: %2"_s.arg(m_host, m_ssl->errorString());
        }
        releaseTls(false);
        m_phase = Phase::Closed;
        // One verdict for the server, not one per address: the next address is the same server.
        if (m_events != nullptr) {
            m_events->clientSocketConnected(*this, tlsFailure, reason);
        }
        return;
    }
    if (m_phase != Phase::Open) {
        return;
    }
    if (m_ssl->bytesAvailable() > 0) {
        onTlsReadable();
        if (m_ssl == nullptr || m_phase != Phase::Open) {
            return;
        }
    }
    const QString refused = clientCertificateRefusal(m_ssl->errorString(), m_host, m_tls);
    const bool closedByServer = refused.isEmpty() && (m_ssl->error() == QAbstractSocket::RemoteHostClosedError ||
                                                      m_ssl->state() == QAbstractSocket::UnconnectedState);
    const QString description = closedByServer ? QString() : !refused.isEmpty() ? refused : m_ssl->errorString();
    releaseTls(false);
    m_outQueue.clear();
    m_closeRequested = false;
    m_phase = Phase::Closed;
    if (m_events != nullptr) {
        m_events->clientSocketDisconnected(*this, closedByServer ? 0 : tlsFailure, description);
    }
}

void SocketClient::onTlsReadable() {
    if (m_phase != Phase::Open || m_ssl == nullptr) {
        return;
    }
    while (m_ssl != nullptr && m_phase == Phase::Open && m_ssl->bytesAvailable() > 0) {
        deliver(m_ssl->read(receiveChunk));
    }
}

// Ends the TLS socket. With letQueuedDataGo what the program wrote still goes out, then the close
// (as the drain does for a plain socket); otherwise the connection is dropped at once.
void SocketClient::releaseTls(bool letQueuedDataGo) {
    QSslSocket* ssl = std::exchange(m_ssl, nullptr);
    if (ssl == nullptr) {
        return;
    }
    ssl->disconnect(this);
    retireTlsSocket(ssl, letQueuedDataGo, drainLimitMs);
}

void retireTlsSocket(QSslSocket* ssl, bool letQueuedDataGo, int limitMs) {
    if (!letQueuedDataGo || ssl->state() != QAbstractSocket::ConnectedState) {
        ssl->abort();
        ssl->deleteLater();
        return;
    }
    QObject::connect(ssl, &QSslSocket::disconnected, ssl, &QObject::deleteLater);
    QTimer::singleShot(limitMs, ssl, [ssl] {
        ssl->abort();
        ssl->deleteLater();
    });
    ssl->disconnectFromHost();
}

// The program's own close: queued data goes out through the drain, then Disconnected.
void SocketClient::finishClose() {
    m_closeRequested = false;
    if (m_ssl != nullptr) {
        releaseTls(true);
        m_phase = Phase::Closed;
        if (m_events != nullptr) {
            m_events->clientSocketDisconnected(*this, 0, QString());
        }
        return;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (m_readNotifier != nullptr) {
        m_readNotifier->setEnabled(false);
        m_readNotifier->deleteLater();
        m_readNotifier = nullptr;
    }
    if (m_writeNotifier != nullptr) {
        m_writeNotifier->setEnabled(false);
        m_writeNotifier->deleteLater();
        m_writeNotifier = nullptr;
    }
    new SocketDrain(fd, std::exchange(m_outQueue, {}), this);
    m_phase = Phase::Closed;
    if (m_events != nullptr) {
        m_events->clientSocketDisconnected(*this, 0, QString());
    }
}

// The server closed, or the network failed: nothing more can go out.
void SocketClient::dropConnection(int status, const QString& description) {
    releaseSocket();
    m_outQueue.clear();
    m_closeRequested = false;
    m_phase = Phase::Closed;
    if (m_events != nullptr) {
        m_events->clientSocketDisconnected(*this, status, description);
    }
}

void SocketClient::releaseSocket() {
    releaseTls(false);
    for (QSocketNotifier** notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Sends what the kernel takes now and keeps the rest for when the socket turns writable.
bool SocketClient::flushQueue(int& error) {
    while (!m_outQueue.isEmpty()) {
        const ssize_t n = ::send(m_fd, m_outQueue.constData(), m_outQueue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (n < 0) {
            error = errno;
            return false;
        }
        m_outQueue.remove(0, n);
    }
    if (m_writeNotifier != nullptr) {
        m_writeNotifier->setEnabled(!m_outQueue.isEmpty());
    }
    return true;
}

} // namespace corvane
