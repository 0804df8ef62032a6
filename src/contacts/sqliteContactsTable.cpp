/*
 * Carries out the same cursor operations on this desk's SQLite contacts table, through the data
 * module's ContactsDatabase and prepared statements. The column list and the insert and update
 * statements are built once from contactColumns, and each call adds the view's group condition and
 * order. Names are kept unique in two ways: the name index folds A to Z, and write checks
 * storedNameFoldedAs inside a transaction for all other letters. After each stored or removed name
 * the database is told of it. A non-empty m_readOnly refuses every change with its own text.
 */
#include "contacts/sqliteContactsTable.h"

#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/datamod.h"

#include <algorithm>
#include <sqlite3.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr int fName = 0;

// Binding by index below covers exactly the declared columns only while the two counts agree.
static_assert(contactColumns.size() == contactFieldCount);
const QStringList fieldNames = contactColumnNames();
// rowid comes first, so readRow finds it at column 0 and field i at column i+1.
const QString columns = u"rowid, "_s + fieldNames.join(u", "_s);

// "?1, ?2, ..." for the fields, and "name = ?1, id = ?2, ..." for the fields.
QString placeholders() {
    QStringList marks;
    for (int i = 1; i <= contactFieldCount; ++i) {
        marks.append(u'?' + QString::number(i));
    }
    return marks.join(u", "_s);
}
QString assignments() {
    QStringList pairs;
    for (int i = 0; i < contactFieldCount; ++i) {
        pairs.append(fieldNames[i] + u" = ?"_s + QString::number(i + 1));
    }
    return pairs.join(u", "_s);
}
// Field i is bound at ?(i+1), the same numbering as insert on the server.
const QString insertSql =
    u"INSERT INTO contacts ("_s + fieldNames.join(u", "_s) + u") VALUES ("_s + placeholders() + u')';
// With n fields, the rowid of the row to change is bound at ?(n+1).
const QString updateSql =
    u"UPDATE contacts SET "_s + assignments() + u" WHERE rowid = ?"_s + QString::number(contactFieldCount + 1);

// The group number comes from the cursor's fixed filter pattern, never from free text. A contact is
// shown as a member exactly when a group send reads its flag as true (ContactField::AsBoolean): a
// non-zero integer, or the text "True" in any case.
QString viewCondition(const ContactView& view) {
    if (!view.group) {
        return QString();
    }
    const QString flag = u"memberGr%1"_s.arg(*view.group);
    // Example for group 2: memberGr2 holding 1, -1 or 'true' is in the view, while 0, '0', 'yes'
    // or NULL is not.
    return u"((typeof(%1) = 'integer' AND %1 <> 0) OR (typeof(%1) = 'text' AND upper(%1) = 'TRUE'))"_s.arg(flag);
}

// The key condition is ANDed after the group condition, and LIMIT 1 is always added, for first and
// beside. rowid breaks ties between equal names.
QString selectSql(const ContactView& view, const QString& keyCondition, bool descending) {
    QStringList conditions;
    if (const QString inView = viewCondition(view); !inView.isEmpty()) {
        conditions.append(inView);
    }
    if (!keyCondition.isEmpty()) {
        conditions.append(keyCondition);
    }
    const QString direction = descending ? u" DESC"_s : QString();
    const QString order =
        view.nameOrder ? QString(u"name"_s + direction + u", rowid"_s + direction) : QString(u"rowid"_s + direction);
    return u"SELECT "_s + columns + u" FROM contacts"_s +
           (conditions.isEmpty() ? QString() : u" WHERE "_s + conditions.join(u" AND "_s)) + u" ORDER BY "_s + order +
           u" LIMIT 1"_s;
}

// No LIMIT is added, and an empty order gives no ORDER BY.
QString viewSql(const ContactView& view, const QString& columnsWanted, const QString& order) {
    const QString condition = viewCondition(view);
    return u"SELECT "_s + columnsWanted + u" FROM contacts"_s +
           (condition.isEmpty() ? QString() : u" WHERE "_s + condition) +
           (order.isEmpty() ? QString() : u" ORDER BY "_s + order);
}

// One match is enough; the view's group is ANDed after the name test.
QString findNameSql(const ContactView& view) {
    const QString condition = viewCondition(view);
    return u"SELECT "_s + columns + u" FROM contacts WHERE name = ?1"_s +
           (condition.isEmpty() ? QString() : u" AND "_s + condition) + u" LIMIT 1"_s;
}

} // namespace

ContactsDatabase& SqliteContactsTable::db() {
    return m_dataModule.database();
}

// Reads only the rowid and the fields; version is left as the row's default.
ContactRow SqliteContactsTable::readRow(const Statement& statement) {
    ContactRow row;
    row.rowid = statement.columnInt64(0);
    for (int i = 0; i < contactFieldCount; ++i) {
        row.values[i] = statement.column(i + 1);
    }
    return row;
}

std::optional<ContactRow> SqliteContactsTable::first(const ContactView& view) {
    const StatementUse first = db().prepare(selectSql(view, QString(), false));
    if (!first->step()) {
        return std::nullopt;
    }
    return readRow(*first);
}

// In name order the key is the row value (name, rowid), and stepping back sorts descending so
// LIMIT 1 takes the nearest earlier row. In rowid order only ?2 appears in the SQL, so ?1 is left
// unbound.
std::optional<ContactRow> SqliteContactsTable::beside(const ContactView& view, const ContactRow& from, bool after) {
    const QString op = after ? u">"_s : u"<"_s;
    const QString key = view.nameOrder ? u"(name, rowid) "_s + op + u" (?1, ?2)"_s : u"rowid "_s + op + u" ?2"_s;
    const StatementUse beside = db().prepare(selectSql(view, key, !after));
    if (view.nameOrder) {
        beside->bind(1, from.values[fName].isNull() ? QVariant(QString()) : from.values[fName]);
    }
    beside->bind(2, from.rowid);
    if (!beside->step()) {
        return std::nullopt;
    }
    return readRow(*beside);
}

ContactRow SqliteContactsTable::load(qint64 rowid) {
    const StatementUse load = db().prepare(u"SELECT "_s + columns + u" FROM contacts WHERE rowid = ?1"_s);
    load->bind(1, rowid);
    if (!load->step()) {
        throw Error(u"Record not found"_s);
    }
    return readRow(*load);
}

// count(*) always returns one row, so a single step is enough.
int SqliteContactsTable::count(const ContactView& view) {
    const QString condition = viewCondition(view);
    const StatementUse count =
        db().prepare(u"SELECT count(*) FROM contacts"_s + (condition.isEmpty() ? QString() : u" WHERE "_s + condition));
    count->step();
    return static_cast<int>(count->columnInt64(0));
}

bool SqliteContactsTable::inView(const ContactView& view, qint64 rowid) {
    const QString condition = viewCondition(view);
    const StatementUse in = db().prepare(u"SELECT count(*) FROM contacts WHERE rowid = ?1"_s +
                                         (condition.isEmpty() ? QString() : u" AND "_s + condition));
    in->bind(1, rowid);
    in->step();
    return in->columnInt64(0) > 0;
}

// The rows sorting before this one give its 0-based place, as on the server.
int SqliteContactsTable::position(const ContactView& view, const ContactRow& row) {
    QStringList conditions{view.nameOrder ? u"(name, rowid) < (?1, ?2)"_s : u"rowid < ?2"_s};
    if (const QString condition = viewCondition(view); !condition.isEmpty()) {
        conditions.append(condition);
    }
    const StatementUse before = db().prepare(u"SELECT count(*) FROM contacts WHERE "_s + conditions.join(u" AND "_s));
    if (view.nameOrder) {
        before->bind(1, row.values[fName].isNull() ? QVariant(QString()) : row.values[fName]);
    }
    before->bind(2, row.rowid);
    before->step();
    return static_cast<int>(before->columnInt64(0));
}

std::optional<ContactRow> SqliteContactsTable::findStoredName(const ContactView& view, const QString& name) {
    const StatementUse find = db().prepare(findNameSql(view));
    find->bind(1, name);
    if (!find->step()) {
        return std::nullopt;
    }
    return readRow(*find);
}

// storedNameFoldedAs gives the spelling actually stored for a name that folds the same. It is then
// searched within the view, so a match outside the group still gives nullopt.
std::optional<ContactRow> SqliteContactsTable::findName(const ContactView& view, const QString& name) {
    if (auto found = findStoredName(view, name)) {
        return found;
    }
    // The name as stored may differ in the case of letters the name index does not fold.
    const std::optional<QString> stored = db().storedNameFoldedAs(name);
    return stored ? findStoredName(view, *stored) : std::nullopt;
}

QString SqliteContactsTable::findNameQueryPlan(const ContactView& view) {
    return db().queryPlan(findNameSql(view));
}

// The text of m_readOnly is the reason given to the caller.
void SqliteContactsTable::refuseChanges() const {
    if (!m_readOnly.isEmpty()) {
        throw Error(m_readOnly);
    }
}

qint64 SqliteContactsTable::insert(const ContactValues& values) {
    refuseChanges();
    return write(values, nullptr);
}

void SqliteContactsTable::update(const ContactRow& read, const ContactValues& values) {
    refuseChanges();
    write(values, &read);
}

// The name index keeps names unique with A to Z folded; a name the same but for the case of other
// letters is looked for here, with the table held for writing from the look to the write (unless
// the caller holds it already, as an import does).
qint64 SqliteContactsTable::write(const ContactValues& values, const ContactRow* read) {
    ContactsDatabase& database = db();
    const QString name = values[fName].toString();
    // A non-zero autocommit means no transaction is open. Only then does write begin and end its
    // own, so inside an import the caller's transaction and savepoint decide what is kept.
    const bool ownTransaction = sqlite3_get_autocommit(database.handle()) != 0;
    if (ownTransaction) {
        database.beginImmediate();
    }
    qint64 rowid = 0;
    try {
        // An update passes its own rowid so its current name is not counted against it; an insert
        // passes 0.
        if (database.storedNameFoldedAs(name, read != nullptr ? read->rowid : 0)) {
            throw KeyViolationError();
        }
        const StatementUse write = read == nullptr ? database.prepare(insertSql) : database.prepare(updateSql);
        for (int i = 0; i < contactFieldCount; ++i) {
            write->bind(i + 1, values[i]);
        }
        if (read != nullptr) {
            write->bind(contactFieldCount + 1, read->rowid);
        }
        try {
            write->step();
        } catch (const Error&) {
            const int code = write->lastErrorCode();
            if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
                throw KeyViolationError();
            }
            throw;
        }
        // An update keeps the rowid it read; an insert takes the one SQLite just assigned.
        rowid = read == nullptr ? sqlite3_last_insert_rowid(database.handle()) : read->rowid;
        if (ownTransaction) {
            database.exec(u"COMMIT"_s);
        }
    } catch (...) {
        // Rolls back only a transaction this call opened and that is still open.
        if (ownTransaction && sqlite3_get_autocommit(database.handle()) == 0) {
            database.exec(u"ROLLBACK"_s);
        }
        throw;
    }
    // Runs only after the write succeeded, and after COMMIT when write opened the transaction. An
    // update also passes the name it read; an insert passes an empty QString.
    database.noteNameStored(rowid, name, read != nullptr ? read->values[fName].toString() : QString());
    return rowid;
}

void SqliteContactsTable::remove(const ContactRow& read) {
    refuseChanges();
    // Deletes by rowid alone, with no version to compare.
    const StatementUse remove = db().prepare(u"DELETE FROM contacts WHERE rowid = ?1"_s);
    remove->bind(1, read.rowid);
    remove->step();
    db().noteNameRemoved(read.rowid, read.values[fName].toString());
}

QStringList SqliteContactsTable::viewNames(const ContactView& view) {
    // The name index holds every name in name order: read alone, it is read without the table.
    const StatementUse all = db().prepare(viewSql(view, u"name"_s, u"name, rowid"_s));
    QStringList names;
    while (all->step()) {
        names.append(QString::fromUtf8(all->columnUtf8(0)));
    }
    return names;
}

void SqliteContactsTable::readView(const ContactView& view, QStringList& names, QStringList& ids) {
    names.clear();
    ids.clear();
    ContactsDatabase& database = db();
    // Following the name index to the table for each ID costs a seek a contact. The index alone
    // gives the names and rows in name order, one pass over the table gives every row's ID in row
    // order, and the two are matched here. Both reads share one read transaction, so they see the
    // same table.
    const ReadTransaction together(database);
    // Filled in rowid order, so it is sorted, and lower_bound can binary-search it for each row of
    // the ordered read.
    std::vector<std::pair<qint64, QString>> idOfRow;
    {
        const StatementUse all = database.prepare(viewSql(view, u"rowid, id"_s, u"rowid"_s));
        while (all->step()) {
            QString id;
            // An ID stored as text or integer is taken as its UTF-8 text, any other non-NULL value
            // through QVariant::toString, and NULL stays empty.
            if (all->columnIsTextOrInteger(1)) {
                id = QString::fromUtf8(all->columnUtf8(1));
            } else if (const QVariant other = all->column(1); !other.isNull()) {
                id = other.toString();
            }
            idOfRow.emplace_back(all->columnInt64(0), std::move(id));
        }
    }
    names.reserve(static_cast<qsizetype>(idOfRow.size()));
    ids.reserve(static_cast<qsizetype>(idOfRow.size()));
    const StatementUse ordered =
        database.prepare(viewSql(view, u"rowid, name"_s, view.nameOrder ? u"name, rowid"_s : u"rowid"_s));
    while (ordered->step()) {
        const qint64 rowid = ordered->columnInt64(0);
        const auto found = std::lower_bound(idOfRow.begin(), idOfRow.end(), rowid,
                                            [](const auto& entry, qint64 key) { return entry.first < key; });
        names.append(QString::fromUtf8(ordered->columnUtf8(1)));
        // Each ID is moved out, since each rowid comes once. Example: idOfRow {(2,"a"),(5,"b")}
        // with rows read in order 5, 2 gives ids b, a; a rowid not found gives an empty ID.
        ids.append(found != idOfRow.end() && found->first == rowid ? std::move(found->second) : QString());
    }
}

void SqliteContactsTable::beginChanges() {
    // Refused before any lock is taken; the immediate transaction then holds the table for writing
    // until commit or rollback.
    refuseChanges();
    db().beginImmediate();
}

void SqliteContactsTable::commitChanges() {
    db().exec(u"COMMIT"_s);
}

void SqliteContactsTable::rollbackChanges() {
    db().exec(u"ROLLBACK"_s);
}

void SqliteContactsTable::savepoint() {
    db().exec(u"SAVEPOINT importLine"_s);
}

void SqliteContactsTable::releaseSavepoint() {
    db().exec(u"RELEASE importLine"_s);
}

void SqliteContactsTable::rollbackToSavepoint() {
    // Rolling back to a savepoint keeps it open, so it is released as well.
    db().exec(u"ROLLBACK TO importLine"_s);
    db().exec(u"RELEASE importLine"_s);
}

bool SqliteContactsTable::beginReads() {
    sqlite3* handle = db().handle();
    // Begins only when no transaction is open, and reports whether it did. A plain BEGIN is
    // deferred, so the read lock is taken at the first read.
    return sqlite3_get_autocommit(handle) != 0 && sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Ends the reads whatever happens: it runs as they go out of scope, also while an error is thrown.
void SqliteContactsTable::endReads() {
    sqlite3* handle = db().handle();
    // Errors come back only as return codes here, so nothing throws. A failed COMMIT is followed
    // by ROLLBACK.
    if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

} // namespace corvane
