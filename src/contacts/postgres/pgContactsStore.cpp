/*
 * Serves contact lookups and lists from the shared PostgreSQL table, and falls back to this desk's
 * SQLite copy when the server is lost. Each call first checks backOnline, which after a failure
 * retries the connection no sooner than the retry interval. Online calls drain the server's
 * notifications through forgetOnChange, which empties the cache of looked-up names and brings the
 * copy forward. A StoreUnreachableError goes to goOffline, which opens the copy once and repeats
 * the call there. The schema, the grants and the name order expression are built here too.
 */
#include "contacts/postgres/pgContactsStore.h"

#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/contactsStore.h"
#include "contacts/datamod.h"
#include "contacts/postgres/contactsCopy.h"
#include "contacts/postgres/pgConnection.h"

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

QString quotedIdentifier(const QString& identifier) {
    QString text = identifier;
    // Doubles each double quote and wraps the whole: my"s becomes "my""s".
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
}

namespace {

QString quoted(const QString& identifier) {
    return quotedIdentifier(identifier);
}

// The columns of a contact, in the order of its fields, as the SQL names them.
QString columnList() {
    QStringList columns;
    for (const ContactColumn& column : contactColumns) {
        columns.append(quoted(QString::fromLatin1(column.name)));
    }
    return columns.join(u", "_s);
}

} // namespace

QString nameOrderSql(const QString& column) {
    // Folds ASCII A to Z only, then compares bytes; lookupKey folds the same way, and the schema's
    // name order index is built on this expression, so searches and ordering can use it.
    return u"(translate(%1, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE \"C\")"_s.arg(column);
}

QString contactsSchemaSql(const QString& schema) {
    const QString s = quoted(schema);
    QStringList columns;
    for (const ContactColumn& column : contactColumns) {
        const QString name = quoted(QString::fromLatin1(column.name));
        // An INTEGER column becomes integer and every other type text; name is the one column made
        // NOT NULL.
        const QString type = QByteArrayView(column.type) == QByteArrayView("INTEGER") ? u"integer"_s : u"text"_s;
        columns.append(name == u"\"name\""_s ? u"    \"name\" text NOT NULL"_s : u"    "_s + name + u' ' + type);
    }
    // %1 is the quoted schema, %2 the contact columns, %3 the name order expression and %4 the
    // notification channel. A TRUNCATE leaves row 0 in contacts_removed, which the copy takes as
    // the table emptied.
    return uR"(CREATE SCHEMA %1;
-- One name per person, whatever the case of its letters, in every alphabet.
CREATE COLLATION %1.caseless (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
-- Every change takes the next number of this sequence, so that a desk's copy of the table can
-- catch up with what changed since it was last brought up to date.
CREATE SEQUENCE %1.contacts_changes;
CREATE TABLE %1.contacts (
    "row" bigserial PRIMARY KEY,
    "version" bigint NOT NULL DEFAULT 1,
    "changed" bigint NOT NULL DEFAULT nextval('%1.contacts_changes'),
%2
);
CREATE UNIQUE INDEX contacts_name_unique ON %1.contacts (name COLLATE %1.caseless);
-- The order of the names list and the search by name: A to Z folded, then byte order.
CREATE INDEX contacts_name_order ON %1.contacts (%3, "row");
CREATE INDEX contacts_changed ON %1.contacts ("changed");
-- The rows deleted, with the number of their deletion (row 0: the whole table was emptied).
CREATE TABLE %1.contacts_removed (
    "row" bigint NOT NULL,
    "changed" bigint NOT NULL DEFAULT nextval('%1.contacts_changes')
);
CREATE INDEX contacts_removed_changed ON %1.contacts_removed ("changed");
-- Every change raises the row's version, so that a desk can tell that a row changed under it.
CREATE FUNCTION %1.contacts_versioned() RETURNS trigger LANGUAGE plpgsql
    SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    NEW."version" := OLD."version" + 1;
    NEW."changed" := nextval('%1.contacts_changes');
    RETURN NEW;
END $$;
CREATE TRIGGER contacts_versioned BEFORE UPDATE ON %1.contacts
    FOR EACH ROW EXECUTE FUNCTION %1.contacts_versioned();
CREATE FUNCTION %1.contacts_deleted() RETURNS trigger LANGUAGE plpgsql
    SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF TG_LEVEL = 'ROW' THEN
        INSERT INTO %1.contacts_removed ("row") VALUES (OLD."row");
    ELSE
        INSERT INTO %1.contacts_removed ("row") VALUES (0);
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER contacts_deleted AFTER DELETE ON %1.contacts
    FOR EACH ROW EXECUTE FUNCTION %1.contacts_deleted();
CREATE TRIGGER contacts_emptied AFTER TRUNCATE ON %1.contacts
    FOR EACH STATEMENT EXECUTE FUNCTION %1.contacts_deleted();
-- And every change is announced to every desk, once a statement.
CREATE FUNCTION %1.contacts_announced() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify('%4', '');
    RETURN NULL;
END $$;
CREATE TRIGGER contacts_announced AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1.contacts
    FOR EACH STATEMENT EXECUTE FUNCTION %1.contacts_announced();
)"_s.arg(s, columns.join(u",\n"_s), nameOrderSql(), QString::fromLatin1(contactsChannel));
}

QString contactsGrantSql(const QString& schema, const QString& role) {
    const QString s = quoted(schema);
    const QString r = quoted(role);
    // contacts_row_seq is the sequence PostgreSQL names for the bigserial "row"; SELECT on
    // contacts_changes lets a desk read its last value when bringing its copy forward.
    return uR"(GRANT USAGE ON SCHEMA %1 TO %2;
GRANT SELECT, INSERT, UPDATE, DELETE ON %1.contacts TO %2;
GRANT SELECT ON %1.contacts_removed TO %2;
GRANT USAGE ON SEQUENCE %1.contacts_row_seq TO %2;
GRANT USAGE, SELECT ON SEQUENCE %1.contacts_changes TO %2;
)"_s.arg(s, r);
}

void createContactsSchema(PgConnection& connection, const QString& schema) {
    // The statements run in one explicit transaction, so nothing of a script that fails part-way
    // is committed.
    connection.execScript(u"BEGIN;\n"_s + contactsSchemaSql(schema) + u"COMMIT;\n"_s);
}

PgContactsStore::PgContactsStore(PgConnection& connection, const QString& schema, ContactsCopy* copy,
                                 std::function<void(const QString&)> notice, int retryAfterMs)
    : m_connection(connection)
    , m_schema(schema)
    , m_table(quoted(schema) + u".contacts"_s)
    , m_copy(copy)
    , m_notice(std::move(notice))
    , m_retryAfterMs(retryAfterMs) {
    // Listening from the start lets forgetOnChange see every change made after this point.
    m_connection.listen(QString::fromLatin1(contactsChannel));
    ++m_roundTrips;
}

PgContactsStore::~PgContactsStore() = default;

void PgContactsStore::say(const QString& text) const {
    if (m_notice) {
        m_notice(text);
    }
}

void PgContactsStore::refreshCopy() {
    if (m_copy == nullptr) {
        return;
    }
    try {
        m_copy->refresh(m_connection, m_schema);
        ++m_roundTrips;
    } catch (const StoreUnreachableError&) {
        throw;
    } catch (const Error& e) {
        // Paging goes on from the server; the copy stays as it was, and the site learns why once.
        if (!std::exchange(m_copyFaultSaid, true)) {
            say(u"This desk's copy of the contacts could not be brought up to date: "_s + e.text());
        }
    }
}

ContactDirectory& PgContactsStore::goOffline(const QString& why) {
    // With no copy, or one never brought up to date, there is nothing to fall back to.
    if (m_copy == nullptr || !m_copy->exists()) {
        throw StoreUnreachableError(why);
    }
    if (!m_offline) {
        // Opened once per outage: a module on the copy's folder, a reader in name order and a
        // store over it. Cached answers are dropped so that none from the server outlive its loss.
        m_offline = true;
        m_known.clear();
        m_copyModule = std::make_unique<TDataModule2>(m_copy->directory());
        m_copyReader = std::make_unique<contactsCursor>(*m_copyModule);
        m_copyReader->setIndexName(u"nameindex"_s);
        m_copyReader->Open();
        m_copyStore = std::make_unique<ContactsStore>(*m_copyReader);
        say(why + u" The contacts are read from this desk's copy of "_s +
            m_copy->refreshedAt().toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s) + u'.');
    }
    // Every failure puts the next try one interval away.
    m_retry.setRemainingTime(m_retryAfterMs);
    return *m_copyStore;
}

bool PgContactsStore::backOnline() {
    // Online gives true at once; offline before the interval is up gives false without touching
    // the network.
    if (!m_offline || !m_retry.hasExpired()) {
        return !m_offline;
    }
    if (!m_connection.reconnect()) {
        m_retry.setRemainingTime(m_retryAfterMs);
        return false;
    }
    // A reset connection loses its listens, so the channel is asked for again.
    m_connection.listen(QString::fromLatin1(contactsChannel));
    m_offline = false;
    // Dropped in reverse of their making: the store reads through the reader, which was made on
    // the module.
    m_copyStore.reset();
    m_copyReader.reset();
    m_copyModule.reset();
    // Changes made during the outage were never announced to this desk, so nothing cached is kept.
    m_known.clear();
    say(u"The contacts server answers again."_s);
    refreshCopy();
    return true;
}

QString PgContactsStore::lookupKey(const QString& name) {
    // The search folds A to Z only, as the name order does.
    QString key = name;
    for (QChar& c : key) {
        if (c >= u'A' && c <= u'Z') {
            // Example: "McKay" becomes "mckay", while "É" stays as it is, matching translate in
            // nameOrderSql.
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return key;
}

void PgContactsStore::forgetOnChange() {
    if (!m_connection.takeNotifications().isEmpty()) {
        m_known.clear();
        refreshCopy();
    }
}

bool PgContactsStore::lookupContact(const QString& name, LookedUpContact& found) {
    if (!backOnline()) {
        return m_copyStore->lookupContact(name, found);
    }
    try {
        forgetOnChange();
    } catch (const StoreUnreachableError& e) {
        return goOffline(e.text()).lookupContact(name, found);
    }
    // The cache is keyed by the folded name, so "MCKAY" finds what "McKay" stored.
    if (const auto kept = m_known.constFind(lookupKey(name)); kept != m_known.constEnd()) {
        found = *kept;
        return true;
    }
    ++m_roundTrips;
    std::optional<PgResult> answer;
    try {
        // Both sides are folded by the same expression as the index, with the name sent as a
        // parameter.
        answer.emplace(m_connection.exec(u"SELECT \"name\", \"id\", \"serviceNumber\", \"password\" FROM "_s + m_table +
                                             u" WHERE "_s + nameOrderSql() + u" = "_s + nameOrderSql(u"$1::text"_s) +
                                             u" LIMIT 1"_s,
                                         {name}));
    } catch (const StoreUnreachableError& e) {
        return goOffline(e.text()).lookupContact(name, found);
    }
    const PgResult& result = *answer;
    // A miss is not cached, so each lookup of an unknown name goes to the server.
    if (result.rows() == 0) {
        return false;
    }
    found.id = result.text(0, 1);
    found.serviceNumber = result.integer(0, 2);
    found.password = result.text(0, 3);
    // Keyed by the stored name, which folds to the same key as the name asked for.
    m_known.insert(lookupKey(result.text(0, 0)), found);
    return true;
}

void PgContactsStore::readContacts(const QString& condition, const QList<QVariant>& params,
                                   const std::function<void(const contactRecordType&)>& visit) {
    // Not caught here: a StoreUnreachableError goes to the caller, which repeats the read on the
    // copy.
    forgetOnChange();
    ++m_roundTrips;
    // Everything is read before the first visit: a server lost part-way is never half a group.
    const PgResult result = m_connection.exec(
        u"SELECT "_s + columnList() + u" FROM "_s + m_table + condition + u" ORDER BY "_s + nameOrderSql(), params);
    for (int row = 0; row < result.rows(); ++row) {
        contactRecordType record;
        record.name = result.text(row, 0);
        record.id = result.text(row, 1);
        record.serviceNumber = result.integer(row, 2);
        record.password = result.text(row, 3);
        // Columns 0 to 3 are name, id, service number and password; group g is column 3+g, so
        // group 1 is column 4. Each row also fills the lookup cache.
        for (int g = 1; g <= groupCount; ++g) {
            record.memberGr[g] = result.integer(row, 3 + g) != 0;
        }
        m_known.insert(lookupKey(record.name), LookedUpContact{record.id, record.serviceNumber, record.password});
        visit(record);
    }
}

void PgContactsStore::readAllContacts(const std::function<void(const contactRecordType&)>& visit) {
    if (!backOnline()) {
        m_copyStore->readAllContacts(visit);
        return;
    }
    try {
        readContacts(QString(), {}, visit);
    } catch (const StoreUnreachableError& e) {
        // The server's answer is read whole before any visit, so a loss there sends the whole list
        // to the copy.
        goOffline(e.text()).readAllContacts(visit);
    }
}

void PgContactsStore::readGroupMembers(int group, const std::function<void(const contactRecordType&)>& visit) {
    // A group outside 1 to groupCount lists nothing and asks nothing of the server.
    if (group < 1 || group > groupCount) {
        return;
    }
    if (!backOnline()) {
        m_copyStore->readGroupMembers(group, visit);
        return;
    }
    try {
        // The group number goes into the column name as digits: group 3 reads memberGr3.
        readContacts(u" WHERE \"memberGr%1\" <> 0"_s.arg(group), {}, visit);
    } catch (const StoreUnreachableError& e) {
        goOffline(e.text()).readGroupMembers(group, visit);
    }
}

} // namespace corvane
