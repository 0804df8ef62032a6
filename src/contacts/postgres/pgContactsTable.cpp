/*
 * Opens the shared contacts on a PostgreSQL server and carries out each cursor operation on its
 * table as one SQL statement over a single PgConnection. openSharedContacts connects, checks that
 * the table exists and refreshes this desk's copy. It then returns factories for a change watch
 * and a directory, which share the connection and copy that SharedServer holds. When the server
 * cannot be reached but a copy exists, it returns only the copy and a notice. PgContactsTable
 * builds each statement from the column list, the view's group condition and its order, passes
 * values as numbered parameters, and turns the result's text back into ContactRow values.
 */
#include "contacts/postgres/pgContactsTable.h"

#include "contacts/contactsDatabase.h"
#include "contacts/contactsStoreSetting.h"
#include "contacts/datamod.h"
#include "contacts/postgres/contactsCopy.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// The name is field 0 of the values; beside and position bind it as the first half of their key.
constexpr int fName = 0;

// A column whose declared type begins with TEXT is read and bound as text; every other column is
// handled as an integer (rowOf converts it with toLongLong, insert and update cast it to integer).
bool isTextColumn(int index) {
    return QByteArrayView(contactColumns[static_cast<std::size_t>(index)].type).startsWith("TEXT");
}

// The values, then the row and its version.
QString selected() {
    QStringList columns;
    for (const ContactColumn& column : contactColumns) {
        columns.append(quotedIdentifier(QString::fromLatin1(column.name)));
    }
    // Row and version come after the values, so rowOf finds them at contactFieldCount and
    // contactFieldCount + 1.
    return columns.join(u", "_s) + u", \"row\", \"version\""_s;
}

// Only a group view has a condition: group 3 gives "memberGr3" <> 0. Without a group it is empty,
// and where() leaves it out.
QString viewCondition(const ContactView& view) {
    return view.group ? u"\"memberGr%1\" <> 0"_s.arg(*view.group) : QString();
}

// Empty conditions are dropped: {"", x} gives " WHERE x", and a list that is all empty gives no
// WHERE at all.
QString where(const QStringList& conditions) {
    QStringList present;
    for (const QString& c : conditions) {
        if (!c.isEmpty()) {
            present.append(c);
        }
    }
    return present.isEmpty() ? QString() : u" WHERE "_s + present.join(u" AND "_s);
}

// The row number breaks ties between names that fold alike, so the order is total and beside can
// step from any row. Descending reverses both keys.
QString orderBy(const ContactView& view, bool descending = false) {
    const QString direction = descending ? u" DESC"_s : QString();
    if (view.nameOrder) {
        return u" ORDER BY "_s + nameOrderSql() + direction + u", \"row\""_s + direction;
    }
    return u" ORDER BY \"row\""_s + direction;
}

QList<QVariant> parameters(const ContactValues& values) {
    QList<QVariant> params;
    for (const QVariant& v : values) {
        params.append(v);
    }
    return params;
}

// A NULL column is skipped and keeps whatever contact.values already holds. A non-text column goes
// through toLongLong, which gives 0 for text that is not a number.
ContactRow rowOf(const PgResult& result, int row) {
    ContactRow contact;
    for (int i = 0; i < contactFieldCount; ++i) {
        if (result.isNull(row, i)) {
            continue;
        }
        contact.values[i] =
            isTextColumn(i) ? QVariant(result.text(row, i)) : QVariant(result.text(row, i).toLongLong());
    }
    contact.rowid = result.text(row, contactFieldCount).toLongLong();
    contact.version = result.text(row, contactFieldCount + 1).toLongLong();
    return contact;
}

} // namespace

namespace {

// What a shared store keeps alive for its table and its directory.
struct SharedServer {
    // The directory factory keeps only a raw pointer to this; shared.keepAlive is what holds it.
    std::unique_ptr<PgConnection> connection;
    ContactsCopy copy;
};

// Each watch opens its own connection and listens on contactsChannel. takeChanges drains every
// pending notice and reports only whether there was any, not how many.
class PgChangeWatch final : public ContactsChangeWatch {
public:
    explicit PgChangeWatch(const QString& server)
        : m_connection(server) {
        m_connection.listen(QString::fromLatin1(contactsChannel));
    }
    int socket() const override { return m_connection.socket(); }
    bool takeChanges() override { return !m_connection.takeNotifications().isEmpty(); }

private:
    PgConnection m_connection;
};

// The copy's last refresh in local time, to the minute, for the offline notice.
QString copyAge(const ContactsCopy& copy) {
    return copy.refreshedAt().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

SharedContacts openSharedContacts(const ContactsStoreSetting& setting) {
    ContactsCopy copy(ContactsCopy::directoryFor(setting));
    std::unique_ptr<PgConnection> connection;
    try {
        connection = std::make_unique<PgConnection>(setting.server);
    } catch (const StoreUnreachableError& e) {
        // Without a copy there is nothing to answer from, so the unreachable error reaches the
        // caller. With a copy, the result carries only offlineCopy and the notice: no table, watch
        // or directory.
        if (!copy.exists()) {
            throw;
        }
        SharedContacts offline;
        offline.offlineCopy = copy.directory();
        offline.startNotice = e.text() + u" The contacts are read from this desk's copy of "_s + copyAge(copy) +
                              u"; changes wait until the server answers."_s;
        return offline;
    }
    try {
        // Reads no rows; it only makes the server resolve schema.contacts. A lost server is passed
        // on as such, and any other error becomes the missing-table message.
        connection->exec(u"SELECT 1 FROM "_s + quotedIdentifier(setting.schema) + u".contacts LIMIT 0"_s);
    } catch (const StoreUnreachableError&) {
        throw;
    } catch (const Error& e) {
        throw Error(u"The contacts server (%1) has no contacts table in the schema %2 (corvane-contacts "
                    u"setup-server makes it): %3"_s.arg(connection->describe(), setting.schema, e.text()));
    }
    auto server = std::make_shared<SharedServer>(SharedServer{std::move(connection), copy});
    SharedContacts shared;
    try {
        // A copy that cannot be refreshed does not stop the opening; it only sets startNotice. A
        // lost server here is still thrown, even though a copy exists.
        server->copy.refresh(*server->connection, setting.schema);
    } catch (const StoreUnreachableError&) {
        throw;
    } catch (const Error& e) {
        shared.startNotice = u"This desk's copy of the contacts could not be brought up to date: "_s + e.text();
    }
    shared.keepAlive = server;
    shared.table = std::make_unique<PgContactsTable>(*server->connection, setting.schema);
    shared.describe = server->connection->describe();
    const QString schema = setting.schema;
    // The directory lambda captures this raw pointer, not the shared_ptr, so every directory it
    // makes depends on keepAlive staying alive.
    SharedServer* raw = server.get();
    // notices is copied here and dereferenced only when a message is said. A handler installed
    // after this call is therefore still reached, and while none is set the message is dropped.
    const auto notices = shared.notices;
    // Captures only the server setting, so each call opens a new connection for its watch.
    shared.watch = [server = setting.server]() -> std::unique_ptr<ContactsChangeWatch> {
        return std::make_unique<PgChangeWatch>(server);
    };
    shared.directory = [raw, schema, notices] {
        return std::make_unique<PgContactsStore>(*raw->connection, schema, &raw->copy, [notices](const QString& text) {
            if (*notices) {
                (*notices)(text);
            }
        });
    };
    return shared;
}

// The schema is quoted once here: m_schema names the caseless collation in findName, and m_table
// prefixes every statement.
PgContactsTable::PgContactsTable(PgConnection& connection, const QString& schema)
    : m_connection(connection)
    , m_schema(quotedIdentifier(schema))
    , m_table(quotedIdentifier(schema) + u".contacts"_s) {}

QString PgContactsTable::changedText() {
    return u"Another desk changed this contact after it was shown here, so this change was not saved. The "
           u"contact is shown as it is now."_s;
}

QString PgContactsTable::removedText() {
    return u"Another desk deleted this contact after it was shown here, so this change was not saved."_s;
}

// Only the first row of the result is read, so callers add LIMIT 1. An empty result gives nullopt.
std::optional<ContactRow> PgContactsTable::one(const QString& sql, const QList<QVariant>& params) {
    const PgResult result = m_connection.exec(sql, params);
    if (result.rows() == 0) {
        return std::nullopt;
    }
    return rowOf(result, 0);
}

std::optional<ContactRow> PgContactsTable::first(const ContactView& view) {
    return one(u"SELECT "_s + selected() + u" FROM "_s + m_table + where({viewCondition(view)}) + orderBy(view) +
                   u" LIMIT 1"_s,
               {});
}

// Keyset step: "after" takes the smallest (folded name, row) greater than from's, in ascending
// order, and "before" takes the largest smaller one, in descending order. The parameter goes
// through nameOrderSql too, so both sides are folded alike. Example with (ann,5),(ann,9),(bob,2):
// after (ann,5) gives (ann,9), and before (bob,2) also gives (ann,9).
std::optional<ContactRow> PgContactsTable::beside(const ContactView& view, const ContactRow& from, bool after) {
    const QString op = after ? u">"_s : u"<"_s;
    if (view.nameOrder) {
        const QString key = u"("_s + nameOrderSql() + u", \"row\") "_s + op + u" ("_s + nameOrderSql(u"$1::text"_s) +
                            u", $2::bigint)"_s;
        return one(u"SELECT "_s + selected() + u" FROM "_s + m_table + where({viewCondition(view), key}) +
                       orderBy(view, !after) + u" LIMIT 1"_s,
                   {from.values[fName].toString(), from.rowid});
    }
    // Without name order the row number alone is the key.
    return one(u"SELECT "_s + selected() + u" FROM "_s + m_table +
                   where({viewCondition(view), u"\"row\" "_s + op + u" $1::bigint"_s}) + orderBy(view, !after) +
                   u" LIMIT 1"_s,
               {from.rowid});
}

// A row number that matches no row throws Error rather than returning nothing.
ContactRow PgContactsTable::load(qint64 rowid) {
    std::optional<ContactRow> row =
        one(u"SELECT "_s + selected() + u" FROM "_s + m_table + u" WHERE \"row\" = $1::bigint"_s, {rowid});
    if (!row) {
        throw Error(u"Record not found"_s);
    }
    return *row;
}

int PgContactsTable::count(const ContactView& view) {
    return m_connection.exec(u"SELECT count(*) FROM "_s + m_table + where({viewCondition(view)})).integer(0, 0);
}

bool PgContactsTable::inView(const ContactView& view, qint64 rowid) {
    return m_connection
               .exec(u"SELECT count(*) FROM "_s + m_table + where({viewCondition(view), u"\"row\" = $1::bigint"_s}),
                     {rowid})
               .integer(0, 0) > 0;
}

// Counts the view's rows that sort before row, which gives its 0-based place: in name order
// (ann,5),(ann,9),(bob,2), the row (bob,2) is at 2.
int PgContactsTable::position(const ContactView& view, const ContactRow& row) {
    if (view.nameOrder) {
        const QString key =
            u"("_s + nameOrderSql() + u", \"row\") < ("_s + nameOrderSql(u"$1::text"_s) + u", $2::bigint)"_s;
        return m_connection
            .exec(u"SELECT count(*) FROM "_s + m_table + where({viewCondition(view), key}),
                  {row.values[fName].toString(), row.rowid})
            .integer(0, 0);
    }
    return m_connection
        .exec(u"SELECT count(*) FROM "_s + m_table + where({viewCondition(view), u"\"row\" < $1::bigint"_s}),
              {row.rowid})
        .integer(0, 0);
}

std::optional<ContactRow> PgContactsTable::findName(const ContactView& view, const QString& name) {
    // The search the name order makes (A to Z folded), then one without regard to any letter's case.
    if (auto found = one(u"SELECT "_s + selected() + u" FROM "_s + m_table +
                             where({viewCondition(view), nameOrderSql() + u" = "_s + nameOrderSql(u"$1::text"_s)}) +
                             u" LIMIT 1"_s,
                         {name})) {
        return found;
    }
    // Compares with the schema's caseless collation, so it finds a name the first search missed
    // because it differs in the case of letters other than A to Z.
    return one(u"SELECT "_s + selected() + u" FROM "_s + m_table +
                   where({viewCondition(view), u"\"name\" = $1::text COLLATE "_s + m_schema + u".caseless"_s}) +
                   u" LIMIT 1"_s,
               {name});
}

// Explains the first search of findName, bound with an empty name, and returns the plan one row a
// line, joined by newlines.
QString PgContactsTable::findNameQueryPlan(const ContactView& view) {
    const PgResult plan = m_connection.exec(
        u"EXPLAIN SELECT "_s + selected() + u" FROM "_s + m_table +
            where({viewCondition(view), nameOrderSql() + u" = "_s + nameOrderSql(u"$1::text"_s)}) + u" LIMIT 1"_s,
        {QString()});
    QStringList lines;
    for (int i = 0; i < plan.rows(); ++i) {
        lines.append(plan.text(i, 0));
    }
    return lines.join(u'\n');
}

// values[i] is bound to $(i+1) and cast by its column's type. RETURNING hands back the row number
// the server assigned.
qint64 PgContactsTable::insert(const ContactValues& values) {
    QStringList columns;
    QStringList marks;
    for (int i = 0; i < contactFieldCount; ++i) {
        columns.append(quotedIdentifier(QString::fromLatin1(contactColumns[static_cast<std::size_t>(i)].name)));
        marks.append(u"$%1"_s.arg(i + 1) + (isTextColumn(i) ? u"::text"_s : u"::integer"_s));
    }
    return m_connection
        .exec(u"INSERT INTO "_s + m_table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) +
                  u") RETURNING \"row\""_s,
              parameters(values))
        .text(0, 0)
        .toLongLong();
}

// The values take $1 to $n, the row takes $n+1 and the version read takes $n+2. Every column is
// written, not only changed ones.
void PgContactsTable::update(const ContactRow& read, const ContactValues& values) {
    QStringList assignments;
    for (int i = 0; i < contactFieldCount; ++i) {
        assignments.append(quotedIdentifier(QString::fromLatin1(contactColumns[static_cast<std::size_t>(i)].name)) +
                           u" = $%1"_s.arg(i + 1) + (isTextColumn(i) ? u"::text"_s : u"::integer"_s));
    }
    QList<QVariant> params = parameters(values);
    params.append({read.rowid, read.version});
    const int changed =
        m_connection
            .exec(u"UPDATE "_s + m_table + u" SET "_s + assignments.join(u", "_s) +
                      u" WHERE \"row\" = $%1::bigint AND \"version\" = $%2::bigint"_s.arg(contactFieldCount + 1)
                          .arg(contactFieldCount + 2),
                  params)
            .affected();
    // Zero rows affected means the row is gone or no longer has the version read;
    // refuseChangedMeanwhile then throws.
    if (changed == 0) {
        refuseChangedMeanwhile(read);
    }
}

// Deletes only when both row and version still match what was read; otherwise the delete is
// refused, as in update.
void PgContactsTable::remove(const ContactRow& read) {
    const int removed =
        m_connection
            .exec(u"DELETE FROM "_s + m_table + u" WHERE \"row\" = $1::bigint AND \"version\" = $2::bigint"_s,
                  {read.rowid, read.version})
            .affected();
    if (removed == 0) {
        refuseChangedMeanwhile(read);
    }
}

// A second look picks the message: a row still there was changed by another desk, and a missing
// row was deleted. It always throws.
void PgContactsTable::refuseChangedMeanwhile(const ContactRow& read) {
    const bool stillThere =
        m_connection.exec(u"SELECT 1 FROM "_s + m_table + u" WHERE \"row\" = $1::bigint"_s, {read.rowid}).rows() > 0;
    throw ChangedMeanwhileError(stillThere ? changedText() : removedText());
}

// Always in name order, whatever the view's own order, but still limited to the view's group.
QStringList PgContactsTable::viewNames(const ContactView& view) {
    ContactView inNameOrder = view;
    inNameOrder.nameOrder = true;
    const PgResult all =
        m_connection.exec(u"SELECT \"name\" FROM "_s + m_table + where({viewCondition(view)}) + orderBy(inNameOrder));
    QStringList names;
    names.reserve(all.rows());
    for (int i = 0; i < all.rows(); ++i) {
        names.append(all.text(i, 0));
    }
    return names;
}

// Follows the view's own order. Both lists are cleared first and end with one entry per row, index
// matching index.
void PgContactsTable::readView(const ContactView& view, QStringList& names, QStringList& ids) {
    const PgResult all =
        m_connection.exec(u"SELECT \"name\", \"id\" FROM "_s + m_table + where({viewCondition(view)}) + orderBy(view));
    names.clear();
    ids.clear();
    names.reserve(all.rows());
    ids.reserve(all.rows());
    for (int i = 0; i < all.rows(); ++i) {
        names.append(all.text(i, 0));
        ids.append(all.text(i, 1));
    }
}

void PgContactsTable::beginChanges() {
    m_connection.exec(u"BEGIN"_s);
}

void PgContactsTable::commitChanges() {
    m_connection.exec(u"COMMIT"_s);
}

void PgContactsTable::rollbackChanges() {
    m_connection.exec(u"ROLLBACK"_s);
}

void PgContactsTable::savepoint() {
    // The savepoint name is fixed, so each savepoint() must be released or rolled back before the
    // next one is set.
    m_connection.exec(u"SAVEPOINT importLine"_s);
}

void PgContactsTable::releaseSavepoint() {
    m_connection.exec(u"RELEASE importLine"_s);
}

void PgContactsTable::rollbackToSavepoint() {
    // Rolling back to a savepoint keeps it open, so it is released too, leaving the transaction as
    // it was before savepoint().
    m_connection.exec(u"ROLLBACK TO importLine"_s);
    m_connection.exec(u"RELEASE importLine"_s);
}

// Returns false without starting anything while a transaction is open, so a caller ends only reads
// it began. Otherwise every following statement sees one read-only snapshot of the table.
bool PgContactsTable::beginReads() {
    if (m_connection.inTransaction()) {
        return false;
    }
    m_connection.exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s);
    return true;
}

// Ends the reads whatever happens: it runs as they go out of scope, also while an error is thrown
// (a lost server among them, which has ended the transaction itself).
void PgContactsTable::endReads() {
    // Any error from the commit is swallowed, so ending the reads never throws.
    try {
        if (m_connection.inTransaction()) {
            m_connection.exec(u"COMMIT"_s);
        }
    } catch (const Error&) {
    }
}

} // namespace corvane
