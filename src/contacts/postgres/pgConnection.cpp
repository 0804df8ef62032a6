/*
 * Wraps a libpq connection and the results it returns. exec sends one statement with its values as
 * text parameters and turns each failure into one of three errors through failed; execScript runs
 * a whole script without parameters. Notifications asked for with listen are read off the socket
 * by takeNotifications without a round trip, and reconnect resets the same connection in place
 * after it was lost. PgResult owns a result and clears it once, in whichever object holds it last
 * after moves.
 */
#include "contacts/postgres/pgConnection.h"

#include "contacts/contactsCursor.h"

#include <libpq-fe.h>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// SQLSTATE of a unique index refusing a second row.
constexpr const char* uniqueViolation = "23505";

QString libpqText(const char* text) {
    // libpq messages end in a newline; trimmed so they sit inside a sentence.
    return QString::fromUtf8(text).trimmed();
}

} // namespace

PgResult::PgResult(pg_result* result)
    : m_result(result) {}

PgResult::~PgResult() {
    if (m_result != nullptr) {
        PQclear(m_result);
    }
}

PgResult::PgResult(PgResult&& other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)) {}

int PgResult::rows() const {
    return PQntuples(m_result);
}

bool PgResult::isNull(int row, int column) const {
    return PQgetisnull(m_result, row, column) != 0;
}

QString PgResult::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

int PgResult::integer(int row, int column) const {
    // Text that is not a number, such as the empty text of a NULL, gives 0.
    return text(row, column).toInt();
}

int PgResult::affected() const {
    return QByteArray(PQcmdTuples(m_result)).toInt();
}

PgConnection::PgConnection(const QString& connection)
    : m_connection(connection) {
    m_conn = PQconnectdb(connection.toUtf8().constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = libpqText(PQerrorMessage(m_conn));
        // Released before throwing: the destructor does not run for a constructor that throws.
        PQfinish(std::exchange(m_conn, nullptr));
        throw StoreUnreachableError(u"The contacts server (%1) cannot be reached: %2"_s.arg(describe(), why));
    }
    // Names and messages travel as UTF-8 whatever the server's default.
    PQsetClientEncoding(m_conn, "UTF8");
}

PgConnection::~PgConnection() {
    if (m_conn != nullptr) {
        PQfinish(m_conn);
    }
}

QString PgConnection::describe() const {
    // The connection string without any password in it.
    QStringList shown;
    for (const QString& part : m_connection.split(u' ', Qt::SkipEmptyParts)) {
        // Example: "host=db password=s3" shows as "host=db password=***".
        shown.append(part.startsWith(u"password="_s, Qt::CaseInsensitive) ? u"password=***"_s : part);
    }
    return shown.join(u' ');
}

void PgConnection::failed(const QString& what, pg_result* result) {
    // Owning the result clears it on every throw below.
    const PgResult owned(result);
    // The connection is checked first, so a statement that failed because the server went away
    // reports the server lost.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        throw StoreUnreachableError(
            u"The contacts server (%1) was lost: %2"_s.arg(describe(), libpqText(PQerrorMessage(m_conn))));
    }
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (state != nullptr && QByteArrayView(state) == QByteArrayView(uniqueViolation)) {
        throw KeyViolationError();
    }
    const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw Error(what + u": "_s + libpqText(primary != nullptr ? primary : PQerrorMessage(m_conn)));
}

PgResult PgConnection::exec(const QString& sql, const QList<QVariant>& params) {
    std::vector<QByteArray> values;
    values.reserve(static_cast<std::size_t>(params.size()));
    std::vector<const char*> pointers;
    for (const QVariant& p : params) {
        // NULL goes as a null pointer; other values go as their text, for the statement to cast,
        // as in $1::bigint.
        if (p.isNull()) {
            values.emplace_back();
            pointers.push_back(nullptr);
        } else {
            values.push_back(p.toString().toUtf8());
            pointers.push_back(values.back().constData());
        }
    }
    // values never grows after the pointers were taken: reserved above.
    pg_result* result = PQexecParams(m_conn, sql.toUtf8().constData(), static_cast<int>(pointers.size()), nullptr,
                                     pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        failed(u"The contacts server refused a statement"_s, result);
    }
    return PgResult(result);
}

void PgConnection::execScript(const QString& sql) {
    // Unlike PQexecParams, PQexec takes several statements in one string; the status checked is
    // that of the last result.
    pg_result* result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        failed(u"The contacts server refused the schema"_s, result);
    }
    PQclear(result);
}

void PgConnection::listen(const QString& channel) {
    exec(u"LISTEN "_s + channel);
}

QStringList PgConnection::takeNotifications() {
    // Reads whatever is waiting on the socket into libpq; 0 means the read failed.
    if (PQconsumeInput(m_conn) == 0) {
        throw StoreUnreachableError(
            u"The contacts server (%1) was lost: %2"_s.arg(describe(), libpqText(PQerrorMessage(m_conn))));
    }
    QStringList payloads;
    while (PGnotify* notify = PQnotifies(m_conn)) {
        payloads.append(QString::fromUtf8(notify->extra));
        PQfreemem(notify);
    }
    return payloads;
}

bool PgConnection::reconnect() {
    // PQreset reuses the same connection parameters; the encoding is a session setting and is set
    // again.
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        return false;
    }
    PQsetClientEncoding(m_conn, "UTF8");
    return true;
}

bool PgConnection::inTransaction() const {
    // Active, failed and unknown states all count as in a transaction.
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

int PgConnection::socket() const {
    return PQsocket(m_conn);
}

} // namespace corvane
