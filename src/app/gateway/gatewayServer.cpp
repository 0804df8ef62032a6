#include "app/gateway/gatewayServer.h"

#include "platform/codePage.h"
#include "platform/systemError.h"
#include "transport/socketClient.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::gateway {

// How a connection's bytes come and go: straight on the socket, or through TLS. Neither ever
// blocks. receive() gives the bytes there are (0: none now, -1: the connection ended); transmit()
// takes what it can now (0: nothing, -1: the connection failed). A channel calls readable when
// there may be bytes and writable when it may take more.
class Channel : public QObject {
public:
    std::function<void()> readable;
    std::function<void()> writable;
    virtual qsizetype receive(char* buffer, qsizetype size) = 0;
    virtual qsizetype transmit(const char* bytes, qsizetype size) = 0;
    virtual void setReading(bool on) = 0;
    virtual void watchWritable(bool on) = 0;
    virtual void shut() = 0;

protected:
    void notifyReadable() const {
        if (readable) {
            readable();
        }
    }
    void notifyWritable() const {
        if (writable) {
            writable();
        }
    }
};

class PlainChannel final : public Channel {
public:
    explicit PlainChannel(int fd)
        : m_fd(fd)
        , m_read(fd, QSocketNotifier::Read, this)
        , m_write(fd, QSocketNotifier::Write, this) {
        connect(&m_read, &QSocketNotifier::activated, this, [this] { notifyReadable(); });
        m_write.setEnabled(false);
        connect(&m_write, &QSocketNotifier::activated, this, [this] { notifyWritable(); });
    }
    ~PlainChannel() override { ::close(m_fd); }
    qsizetype receive(char* buffer, qsizetype size) override {
        const ssize_t n = ::recv(m_fd, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return 0;
        }
        return n <= 0 ? -1 : n;
    }
    qsizetype transmit(const char* bytes, qsizetype size) override {
        for (;;) {
            const ssize_t n = ::send(m_fd, bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return 0;
            }
            return n <= 0 ? -1 : n;
        }
    }
    void setReading(bool on) override { m_read.setEnabled(on); }
    void watchWritable(bool on) override { m_write.setEnabled(on); }
    void shut() override {
        m_read.setEnabled(false);
        m_write.setEnabled(false);
        ::shutdown(m_fd, SHUT_RDWR);
    }

private:
    int m_fd;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
};

// TLS for try-outs: the gateway shows its certificate and asks none of the client. QSslSocket keeps
// at most a little of what it has not sent, so the replies a client does not read pile up where
// the bound counts them, and it reads no more from the socket than it may buffer.
class TlsChannel final : public Channel {
public:
    static constexpr qint64 heldByTls = 16 * 1024;
    // How long what TLS holds may take to go out after the end (QUIT).
    static constexpr int closingMs = 10000;

    TlsChannel(int fd, const QSslConfiguration& configuration)
        : m_ssl(new QSslSocket) {
        m_ssl->setReadBufferSize(heldByTls);
        m_ssl->setSslConfiguration(configuration);
        connect(m_ssl, &QSslSocket::readyRead, this, [this] {
            if (m_reading) {
                notifyReadable();
            }
        });
        connect(m_ssl, &QSslSocket::encryptedBytesWritten, this, [this] {
            if (m_watchWritable) {
                notifyWritable();
            }
        });
        const auto ended = [this] {
            m_ended = true;
            notifyReadable(); // the connection sees the end with its next receive
        };
        connect(m_ssl, &QSslSocket::disconnected, this, ended);
        connect(m_ssl, &QSslSocket::errorOccurred, this, ended);
        if (!m_ssl->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
            ::close(fd);
            m_ended = true;
            return;
        }
        m_ssl->startServerEncryption();
    }
    ~TlsChannel() override { delete m_ssl; }
    qsizetype receive(char* buffer, qsizetype size) override {
        const qint64 n = m_ssl->read(buffer, size);
        if (n > 0) {
            return n;
        }
        return m_ended || n < 0 ? -1 : 0;
    }
    qsizetype transmit(const char* bytes, qsizetype size) override {
        if (m_ended) {
            return -1;
        }
        const qint64 room = heldByTls - m_ssl->bytesToWrite() - m_ssl->encryptedBytesToWrite();
        if (room <= 0) {
            return 0;
        }
        return m_ssl->write(bytes, std::min<qint64>(room, size));
    }
    void setReading(bool on) override {
        m_reading = on;
        if (on && m_ssl->bytesAvailable() > 0) {
            QTimer::singleShot(0, this, [this] { notifyReadable(); });
        }
    }
    void watchWritable(bool on) override { m_watchWritable = on; }
    // What TLS still holds (the last replies, QUIT's among them) goes out before the close, on a
    // socket that outlives the connection for that long at most.
    void shut() override {
        m_reading = false;
        m_watchWritable = false;
        QSslSocket* ssl = std::exchange(m_ssl, nullptr);
        ssl->disconnect(this);
        retireTlsSocket(ssl, !m_ended, closingMs);
    }

private:
    QSslSocket* m_ssl; // owned until shut
    bool m_reading = true;
    bool m_watchWritable = false;
    bool m_ended = false;
};

// One client: reads lines, answers them in order (a reply that is held back holds back the ones
// after it), and ends on QUIT, on the client's close or after the idle time-out. The socket never
// blocks: replies the client does not read wait here, up to a bound; past it the client's further
// lines wait unread until it reads, and one that reads nothing for a while is closed, so one client
// can never stop the others or take more than its share of memory.
class GatewayConnection final : public QObject {
public:
    GatewayConnection(std::unique_ptr<Channel> channel, const GatewayRules& rules, int idleTimeoutSeconds,
                      PagesSent pageSent, std::function<void(GatewayConnection*)> ended)
        : m_channel(std::move(channel))
        , m_session(rules, std::move(pageSent))
        , m_ended(std::move(ended)) {
        m_channel->readable = [this] { onReadable(); };
        m_channel->writable = [this] { flush(); };
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (m_draining) {
                end();
                return;
            }
            queue({SessionReply{SnppSession::idleTimeoutReply(), 0, true}});
        });
        if (idleTimeoutSeconds > 0) {
            m_idle.start(idleTimeoutSeconds * 1000);
        }
        m_stalled.setSingleShot(true);
        connect(&m_stalled, &QTimer::timeout, this, [this] { end(); });
        m_held.setSingleShot(true);
        connect(&m_held, &QTimer::timeout, this, [this] { sendQueued(true); });
        queue({SessionReply{SnppSession::greeting(), 0, false}});
    }

    static constexpr qsizetype maxLine = 8192;
    // Replies written and not yet read by the client: past it, the client's lines wait unanswered
    // until it reads; if it reads nothing for stalledMs, it is closed.
    static constexpr qsizetype maxUnread = 64 * 1024;
    static constexpr int stalledMs = 5000;
    // Replies waiting their turn behind a held one.
    static constexpr std::size_t maxQueuedReplies = 256;
    // How long replies still to go out may take after QUIT or the idle reply.
    static constexpr int drainMs = 10000;

private:
    void onReadable() {
        if (m_closing || m_paused || m_draining) {
            return;
        }
        char buffer[4096];
        const qsizetype n = m_channel->receive(buffer, sizeof buffer);
        if (n == 0) {
            return;
        }
        if (n < 0) {
            end();
            return;
        }
        qsizetype from = 0;
        if (m_discarding) {
            // The rest of an over-long line is never a command: dropped up to its line end.
            const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', static_cast<std::size_t>(n)));
            if (newline == nullptr) {
                return;
            }
            from = newline - buffer + 1;
            m_discarding = false;
        }
        m_input.append(buffer + from, n - from);
        handleInput();
    }
    // Answers the complete lines read, until the replies waiting for the client pass the bound:
    // then nothing more is read or answered until it has read them (its own sending stops when the
    // socket's buffers are full), so memory for a client that does not read stays bounded. One that
    // makes no progress for a while is closed.
    void handleInput() {
        // The replies to all the lines of one delivery go out together (one send, not one each,
        // which Nagle's algorithm would hold back behind the client's delayed acknowledgement).
        m_batching = true;
        qsizetype at;
        while (!m_closing && !m_draining && !m_paused && (at = m_input.indexOf('\n')) >= 0) {
            QByteArray bytes = m_input.left(at);
            m_input.remove(0, at + 1);
            if (bytes.endsWith('\r')) {
                bytes.chop(1);
            }
            // Idle means no complete command: a client trickling bytes without a line end is idle.
            if (m_idle.interval() > 0) {
                m_idle.start();
            }
            queue(m_session.handleLine(fromCodePage(bytes)));
            if (m_output.size() > maxUnread) {
                m_batching = false;
                flush();
                m_batching = true;
            }
        }
        if (!m_paused && m_input.size() > maxLine) {
            m_input.clear();
            m_discarding = true;
            queue({SessionReply{u"500 Error, Line Too Long\r\n"_s, 0, false}});
        }
        m_batching = false;
        flush();
    }
    void queue(std::vector<SessionReply> replies) {
        for (SessionReply& reply : replies) {
            m_replies.push_back(std::move(reply));
        }
        if (m_replies.size() > maxQueuedReplies) {
            end();
            return;
        }
        sendQueued(false);
    }
    // Moves the replies, in order, to what goes out; one held back starts the wait for it.
    void sendQueued(bool heldOneIsDue) {
        while (!m_closing && !m_replies.empty()) {
            SessionReply& next = m_replies.front();
            if (next.delayMs > 0 && !heldOneIsDue) {
                if (!m_held.isActive()) {
                    m_held.start(next.delayMs);
                }
                return;
            }
            heldOneIsDue = false;
            m_output += toCodePage(next.text);
            const bool closeAfter = next.closeAfter;
            m_replies.pop_front();
            if (closeAfter) {
                // Nothing more is read; what is still to go out gets a moment, then the end.
                m_draining = true;
                m_channel->setReading(false);
                m_held.stop();
                m_replies.clear();
                m_idle.start(drainMs);
                break;
            }
        }
        flush();
    }
    void flush() {
        if (m_batching) {
            return;
        }
        while (!m_closing && !m_output.isEmpty()) {
            const qsizetype n = m_channel->transmit(m_output.constData(), m_output.size());
            if (n == 0) {
                break;
            }
            if (n < 0) {
                end();
                return;
            }
            m_output.remove(0, n);
            if (m_paused) {
                m_stalled.start(); // it reads: the wait starts again
            }
        }
        if (m_closing) {
            return;
        }
        m_channel->watchWritable(!m_output.isEmpty());
        if (m_output.isEmpty() && m_draining) {
            end();
            return;
        }
        if (!m_paused && m_output.size() > maxUnread) {
            m_paused = true;
            m_channel->setReading(false);
            m_stalled.start(stalledMs);
        } else if (m_paused && m_output.size() <= maxUnread / 2) {
            m_paused = false;
            m_stalled.stop();
            if (!m_draining) {
                m_channel->setReading(true);
                // Lines read before the pause are answered now, as a new delivery would be.
                QTimer::singleShot(0, this, [this] { handleInput(); });
            }
        }
    }
    void end() {
        if (m_closing) {
            return;
        }
        m_closing = true;
        m_idle.stop();
        m_held.stop();
        m_stalled.stop();
        m_channel->shut();
        // Removed from the server once this notification has returned.
        QTimer::singleShot(0, this, [this] { m_ended(this); });
    }

    std::unique_ptr<Channel> m_channel;
    SnppSession m_session;
    std::function<void(GatewayConnection*)> m_ended;
    QTimer m_idle;
    QTimer m_held;
    QTimer m_stalled;
    QByteArray m_input;
    QByteArray m_output;
    std::deque<SessionReply> m_replies;
    bool m_discarding = false;
    bool m_batching = false;
    bool m_draining = false;
    bool m_paused = false; // reading waits for the client to read its replies
    bool m_closing = false;
};

GatewayServer::GatewayServer(GatewayRules rules, int idleTimeoutSeconds, PagesSent pageSent,
                             std::optional<QSslConfiguration> tls)
    : m_rules(std::move(rules))
    , m_idleTimeoutSeconds(idleTimeoutSeconds)
    , m_pageSent(std::move(pageSent))
    , m_tls(std::move(tls)) {}

GatewayServer::~GatewayServer() {
    m_connections.clear();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
    }
}

bool GatewayServer::listen(const QString& address, int port, QString& error) {
    in_addr host{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &host) != 1) {
        error = u"not an IPv4 address: "_s + address;
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr = host;
    where.sin_port = htons(static_cast<quint16>(port));
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(m_listenFd, 64) != 0) {
        error = systemErrorText(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t length = sizeof where;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&where), &length);
    m_port = ntohs(where.sin_port);
    m_acceptNotifier = new QSocketNotifier(m_listenFd, QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, [this] { acceptOne(); });
    return true;
}

void GatewayServer::acceptOne() {
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // Out of descriptors (or memory): the waiting connection stays readable on the listening
        // socket, so trying again at once would spin. Accepting pauses a moment while the open
        // sessions go on; one of them ending makes room.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            m_acceptNotifier->setEnabled(false);
            QTimer::singleShot(acceptPauseMs, this, [this] { m_acceptNotifier->setEnabled(true); });
        }
        return;
    }
    std::unique_ptr<Channel> channel;
    if (m_tls) {
        channel = std::make_unique<TlsChannel>(fd, *m_tls);
    } else {
        channel = std::make_unique<PlainChannel>(fd);
    }
    m_connections.push_back(std::make_unique<GatewayConnection>(
        std::move(channel), m_rules, m_idleTimeoutSeconds, m_pageSent, [this](GatewayConnection* c) { forget(c); }));
}

void GatewayServer::forget(GatewayConnection* connection) {
    std::erase_if(m_connections, [connection](const auto& c) { return c.get() == connection; });
}

} // namespace corvane::gateway
