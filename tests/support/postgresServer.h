#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvane::test {

// A real PostgreSQL server of the test's own: a cluster made with initdb in a temporary folder,
// listening only on a Unix socket there, trusted for local connections, stopped and removed at the
// end. Run as the user postgres when the test runs as root (the server refuses to run as root).
class PostgresServer {
public:
    PostgresServer();
    // One server for the whole test program: starting one takes seconds. Each test makes a database
    // of its own on it.
    static PostgresServer& forThisRun();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Empty when the server runs; else what went wrong.
    const QString& problem() const { return m_problem; }
    // A libpq connection string for a database of this server.
    QString connection(const QString& database = QStringLiteral("postgres")) const;
    // Makes a new, empty database and returns its connection string.
    QString newDatabase();
    // Stops the server at once (as a crash or a pulled cable would end it for its clients), and
    // starts it again on the same folder and socket.
    bool stop();
    bool start();

private:
    bool run(const QStringList& command, QString* output = nullptr);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_problem;
    int m_databases = 0;
};

} // namespace corvane::test
