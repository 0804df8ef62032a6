/*
 * Plays an SNPP server on a background thread for tests. The constructors pick the greeting and
 * optional TLS. start then binds a loopback socket, opens a wake pipe and launches run. run
 * accepts one connection at a time and, if set up, completes the TLS handshake. serve sends the
 * greeting, splits incoming bytes into lines, records each under m_mutex and answers with the
 * responder's Reply, which may be delayed, split into segments or end the connection with an
 * optional reset. The destructor writes to the wake pipe so that both poll loops return, then
 * joins the thread.
 */
#include "scriptedSnppServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace corvane::test {

namespace {

// A socket bound to a port on 127.0.0.1 (or the address given) that the system picks, or the one
// given; port receives it.
int bindLoopback(int& port, const std::string& host = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    // SO_REUSEADDR lets a port be bound again right after an earlier test's socket on it closed.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // Port 0 asks the system for a free port.
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Reads back the port actually bound, so a request for 0 returns the one the system chose.
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// Loops because send and SSL_write may take only part of the bytes. An interrupted plain send is
// retried, and any other error or zero-byte write returns false. MSG_NOSIGNAL keeps a closed peer
// from raising SIGPIPE.
bool ScriptedSnppServer::sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = m_ssl != nullptr
                              ? SSL_write(m_ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                              : ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR && m_ssl == nullptr) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads through TLS while a TLS session is active, else straight from the socket.
ssize_t ScriptedSnppServer::receive(int fd, char* buffer, std::size_t size) {
    if (m_ssl != nullptr) {
        return SSL_read(m_ssl, buffer, static_cast<int>(size));
    }
    return ::recv(fd, buffer, size, 0);
}

// Locked because the server thread writes the name during a handshake.
std::string ScriptedSnppServer::clientName() const {
    std::lock_guard lock(m_mutex);
    return m_clientName;
}

ScriptedSnppServer::Reply::Reply(std::string text, bool closeAfter)
    : segments{std::move(text)}
    , close(closeAfter) {}

// Answers by the first four characters. "PAGE 42" gives 250, "QUIT" gives 221 and a hang-up, and a
// line shorter than four characters or any other verb gives 500.
ScriptedSnppServer::Reply ScriptedSnppServer::standardReply(const std::string& line) {
    const std::string verb = line.substr(0, 4);
    if (verb == "QUIT") {
        return Reply("221 OK, Goodbye\r\n", true);
    }
    if (verb == "LOGI" || verb == "HOLD" || verb == "PAGE" || verb == "MESS" || verb == "SEND" || verb == "RESE") {
        return Reply("250 OK\r\n");
    }
    return Reply("500 Command Not Implemented\r\n");
}

// An empty greeting string selects Reply's defaults rather than a one-segment reply.
ScriptedSnppServer::ScriptedSnppServer(Responder responder, std::string greeting)
    : ScriptedSnppServer(std::move(responder), greeting.empty() ? Reply() : Reply(std::move(greeting))) {}

ScriptedSnppServer::ScriptedSnppServer(Responder responder, Reply greeting)
    : m_responder(std::move(responder))
    , m_greeting(std::move(greeting)) {
    start("127.0.0.1", 0);
}

ScriptedSnppServer::ScriptedSnppServer(Responder responder, const Options& options)
    : m_responder(std::move(responder))
    , m_greeting("220 SNPP gateway ready\r\n") {
    // A certificate or key that fails to load throws before anything listens.
    if (options.tls) {
        m_tlsContext = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(m_tlsContext, options.tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tlsContext, options.tls->key.c_str(), SSL_FILETYPE_PEM) != 1) {
            throw std::runtime_error("cannot load the server's certificate");
        }
        // With a trust file, the handshake fails for a client that presents no certificate signed
        // by it.
        if (!options.tls->clientTrust.empty()) {
            SSL_CTX_load_verify_locations(m_tlsContext, options.tls->clientTrust.c_str(), nullptr);
            SSL_CTX_set_verify(m_tlsContext, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
    }
    start(options.address, options.port);
}

void ScriptedSnppServer::start(const std::string& address, int port) {
    // Without a responder, every line gets standardReply.
    if (!m_responder) {
        m_responder = [](const std::string& line, int) { return standardReply(line); };
    }
    m_port = port;
    m_listenFd = bindLoopback(m_port, address);
    if (::listen(m_listenFd, 8) != 0) {
        ::close(m_listenFd);
        throw std::runtime_error("listen failed");
    }
    // The wake pipe is how the destructor interrupts a poll in run or serve.
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The thread starts last because run needs the listening socket and the pipe.
    m_thread = std::thread([this] { run(); });
}

ScriptedSnppServer::~ScriptedSnppServer() {
    m_stopping = true;
    const char wake = 'x';
    // The byte makes the wake pipe readable, so run, or serve inside it, returns, and join then
    // finishes.
    [[maybe_unused]] const ssize_t n = ::write(m_wakePipe[1], &wake, 1);
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    if (m_tlsContext != nullptr) {
        SSL_CTX_free(m_tlsContext);
    }
}

std::vector<std::string> ScriptedSnppServer::lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void ScriptedSnppServer::run() {
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, is simply retried.
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // The pipe is never drained, so once woken, every later poll also returns at once.
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Sessions are numbered 1, 2, … and passed to the responder, so a script can act
        // differently per connection.
        const int session = ++m_sessions;
        if (m_tlsContext != nullptr) {
            // A client that never finishes the handshake must not hold the server for ever.
            const timeval handshakeLimit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &handshakeLimit, sizeof handshakeLimit);
            // sendAll and receive use TLS whenever m_ssl is set, so it must be cleared once this
            // connection ends.
            m_ssl = SSL_new(m_tlsContext);
            SSL_set_fd(m_ssl, fd);
            if (SSL_accept(m_ssl) != 1) {
                ++m_failedHandshakes;
                // Clears OpenSSL's error queue so a failed handshake leaves nothing for the next
                // connection.
                ERR_clear_error();
                SSL_free(std::exchange(m_ssl, nullptr));
                ::close(fd);
                continue;
            }
            // Only a client that presented a certificate sets the name: its common name, cut to
            // 255 characters.
            if (X509* peer = SSL_get1_peer_certificate(m_ssl)) {
                char name[256] = {};
                X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, name, sizeof name);
                X509_free(peer);
                std::lock_guard lock(m_mutex);
                m_clientName = name;
            }
            // Lifts the handshake timeout so a session waits on the client for as long as it
            // takes.
            const timeval none{0, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
        }
        // The next connection is accepted only after this one ends.
        serve(fd, session);
        if (m_ssl != nullptr) {
            SSL_shutdown(m_ssl);
            SSL_free(std::exchange(m_ssl, nullptr));
        }
        ::close(fd);
    }
}

void ScriptedSnppServer::serve(int fd, int session) {
    // A failed send ends the session before any line is read.
    if (!sendReply(fd, m_greeting)) {
        return;
    }
    if (m_greeting.close) {
        hangUp(fd, m_greeting);
        return;
    }
    std::string pending;
    char buffer[65536];
    for (;;) {
        // Bytes TLS has decrypted already are not seen by poll.
        if (m_ssl == nullptr || SSL_pending(m_ssl) == 0) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            if (fds[1].revents != 0) {
                return;
            }
        }
        const ssize_t n = receive(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the peer closed and a negative value an error, and both count as a client
        // close.
        if (n <= 0) {
            ++m_clientCloses;
            return;
        }
        // Bytes accumulate until a newline, so one line may span several reads.
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        // Several lines in one read are answered in order. "LOGI a b\r\nPAGE 1\r\n" yields "LOGI a
        // b", then "PAGE 1".
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            {
                std::lock_guard lock(m_mutex);
                // Recorded before the responder runs, so the line is kept even when the reply
                // fails to send.
                m_lines.push_back(line);
            }
            const Reply reply = m_responder(line, session);
            if (!sendReply(fd, reply)) {
                return;
            }
            // Any lines still pending after a closing reply are dropped.
            if (reply.close) {
                hangUp(fd, reply);
                return;
            }
        }
    }
}

// The connection is closed by the caller; a reset is asked for here, before that close.
void ScriptedSnppServer::hangUp(int fd, const Reply& reply) {
    // A zero linger time makes the caller's close send a reset instead of a normal end.
    if (reply.reset) {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
}

bool ScriptedSnppServer::sendReply(int fd, const Reply& reply) {
    // The delay comes once, before the first segment.
    if (reply.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    }
    for (std::size_t i = 0; i < reply.segments.size(); ++i) {
        // Between segments, the between callback replaces the pause, and nothing runs before the
        // first segment.
        if (i > 0 && reply.between) {
            reply.between();
        } else if (i > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
        }
        if (!sendAll(fd, reply.segments[i])) {
            return false;
        }
    }
    return true;
}

RefusingPort::RefusingPort() {
    // Bound but never listening, so connections to m_port are refused.
    m_fd = bindLoopback(m_port);
}

RefusingPort::~RefusingPort() {
    ::close(m_fd);
}

// Listens on m_fd, but nothing here accepts, so a connection is queued and never answered.
SilentPort::SilentPort() {
    ::listen(m_fd, 4);
}

} // namespace corvane::test
