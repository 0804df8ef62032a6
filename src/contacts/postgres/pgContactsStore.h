#pragma once

#include "engine/contactDirectory.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace corvane {

class ContactsCopy;
class ContactsStore;
class PgConnection;
class TDataModule2;
class contactsCursor;

// The contacts table on a PostgreSQL server, shared by several desks: the columns of the SQLite
// table, a row number and a version that every change raises (so that a desk can tell a row changed
// under it), one name per person whatever its case in any alphabet (a unique index with a
// case-blind collation), and the name order of the SQLite table (its letters A to Z folded, then
// byte order). Every change is announced on the channel contactsChannel, once a statement.
inline constexpr const char* contactsChannel = "corvane_contacts";

// The statements that create the schema and its table, for a site to read or run itself; schema is
// an SQL identifier. Nothing is dropped: a schema already there is refused by the server.
QString contactsSchemaSql(const QString& schema);
// The rights a desks' role needs and no more: to read and change the contacts.
QString contactsGrantSql(const QString& schema, const QString& role);
// Creates them, in one transaction.
void createContactsSchema(PgConnection& connection, const QString& schema);

// An SQL identifier in double quotes, a quote in it doubled.
QString quotedIdentifier(const QString& identifier);

// The expression the table is ordered and searched by: the name as SQLite's NOCASE compares it.
QString nameOrderSql(const QString& column = QStringLiteral("name"));

// The engine's view of the shared table. What a group read or a lookup found is kept and answers
// later lookups without a round trip; a change announced by any desk (or this one) drops all of it
// before the next lookup. A change another desk commits just before a lookup whose notice has not
// reached this desk yet is read as a change committed just after it would be: the same as on the
// single-desk table, where a change can always come a moment after the lookup.
//
// With a copy: every change announced brings this desk's copy up to date, and when the server cannot
// be reached (stopped, the network gone, in the middle of a job) the lookups and groups are answered
// from the copy; notice says so once, and once more when the server is back (it is tried again
// every retryMs, not at every lookup).
class PgContactsStore final : public ContactDirectory {
public:
    static constexpr int retryMs = 10000;

    PgContactsStore(PgConnection& connection, const QString& schema, ContactsCopy* copy = nullptr,
                    std::function<void(const QString&)> notice = {}, int retryAfterMs = retryMs);
    ~PgContactsStore() override;

    bool lookupContact(const QString& name, LookedUpContact& found) override;
    void readAllContacts(const std::function<void(const contactRecordType&)>& visit) override;
    void readGroupMembers(int group, const std::function<void(const contactRecordType&)>& visit) override;

    // Round trips this store has made to the server (statements run), for tests and benchmarks.
    int roundTrips() const { return m_roundTrips; }
    // The answers come from the copy.
    bool offline() const { return m_offline; }

private:
    // Drops what was kept when any change was announced since the last call.
    void forgetOnChange();
    void readContacts(const QString& condition, const QList<QVariant>& params,
                      const std::function<void(const contactRecordType&)>& visit);
    static QString lookupKey(const QString& name);
    // The server could not be reached: from now on the copy answers, or, without one, the error.
    ContactDirectory& goOffline(const QString& why);
    // While offline: tries the server again when it is time; true when it answers again.
    bool backOnline();
    void refreshCopy();
    void say(const QString& text) const;

    PgConnection& m_connection;
    QString m_schema;
    QString m_table; // schema.contacts, quoted
    QHash<QString, LookedUpContact> m_known;
    int m_roundTrips = 0;
    ContactsCopy* m_copy;
    std::function<void(const QString&)> m_notice;
    bool m_offline = false;
    bool m_copyFaultSaid = false;
    QDeadlineTimer m_retry;
    int m_retryAfterMs;
    // The copy, read as the table beside the program is read, while offline.
    std::unique_ptr<TDataModule2> m_copyModule;
    std::unique_ptr<contactsCursor> m_copyReader;
    std::unique_ptr<ContactsStore> m_copyStore;
};

} // namespace corvane
