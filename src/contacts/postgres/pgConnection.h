#pragma once

#include "platform/error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct pg_conn;
struct pg_result;

namespace corvane {

// The shared contacts server cannot be reached (not started, the network gone, the connection lost
// under a call). Its text says which server and what libpq said.
class StoreUnreachableError : public Error {
public:
    using Error::Error;
};

// The rows a statement gave. Values come as text, as the server sends them.
class PgResult {
public:
    explicit PgResult(pg_result* result);
    ~PgResult();
    PgResult(PgResult&& other) noexcept;
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PgResult& operator=(PgResult&&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    int integer(int row, int column) const;
    // The number of rows an INSERT, UPDATE or DELETE touched.
    int affected() const;

private:
    pg_result* m_result;
};

// One connection to a PostgreSQL server through libpq: a connection string or "service=NAME" (the
// site's pg_service.conf), its password from ~/.pgpass or the service file, never from ours.
// Values are always sent as parameters, never pasted into the statement.
class PgConnection {
public:
    // Connects at once; throws StoreUnreachableError when the server cannot be reached.
    explicit PgConnection(const QString& connection);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement with $1, $2 ... bound to params (a null QVariant is NULL). Throws
    // StoreUnreachableError when the connection is gone, KeyViolationError for a second contact of
    // the same name, else corvane::Error with the server's message.
    PgResult exec(const QString& sql, const QList<QVariant>& params = {});
    // Several statements without parameters, as one string (the schema's definition).
    void execScript(const QString& sql);

    // Asks to be told of the channel's notifications.
    void listen(const QString& channel);
    // The notifications that have arrived, without waiting and without a round trip: what the
    // server sent is read from the socket if it is there. Throws StoreUnreachableError when the
    // connection has gone.
    QStringList takeNotifications();
    // Connects again after the server was lost; false when it still cannot be reached. What was
    // asked with listen must be asked again.
    bool reconnect();
    // A transaction is open on the connection.
    bool inTransaction() const;
    // The socket, for an event loop that wants to know when a notification comes.
    int socket() const;
    // What the connection string names, for messages (no password).
    QString describe() const;

private:
    [[noreturn]] void failed(const QString& what, pg_result* result);

    pg_conn* m_conn = nullptr;
    QString m_connection;
};

} // namespace corvane
