#pragma once

#include "contacts/contactsTableAccess.h"

namespace corvane {

class PgConnection;
struct ContactsStoreSetting;
struct SharedContacts;

// Connects to the server the setting names and checks that its schema holds the contacts table;
// the data module's shared contacts. Throws StoreUnreachableError, or corvane::Error when the
// server has no such table.
SharedContacts openSharedContacts(const ContactsStoreSetting& setting);

// The shared contacts table as the cursors move over it: the same views and orders as the SQLite
// table, found from a contact's key with one indexed statement a step (1,000,000 contacts browse
// as 100 do). A change or removal names the version it read: one that another desk changed or
// removed since is refused (ChangedMeanwhileError), never written over.
class PgContactsTable final : public ContactsTableAccess {
public:
    PgContactsTable(PgConnection& connection, const QString& schema);

    std::optional<ContactRow> first(const ContactView& view) override;
    std::optional<ContactRow> beside(const ContactView& view, const ContactRow& from, bool after) override;
    ContactRow load(qint64 rowid) override;
    int count(const ContactView& view) override;
    bool inView(const ContactView& view, qint64 rowid) override;
    int position(const ContactView& view, const ContactRow& row) override;
    std::optional<ContactRow> findName(const ContactView& view, const QString& name) override;
    qint64 insert(const ContactValues& values) override;
    void update(const ContactRow& read, const ContactValues& values) override;
    void remove(const ContactRow& read) override;
    QStringList viewNames(const ContactView& view) override;
    void readView(const ContactView& view, QStringList& names, QStringList& ids) override;
    QString findNameQueryPlan(const ContactView& view) override;
    void beginChanges() override;
    void commitChanges() override;
    void rollbackChanges() override;
    void savepoint() override;
    void releaseSavepoint() override;
    void rollbackToSavepoint() override;
    bool beginReads() override;
    void endReads() override;

    // What a refused change or removal says.
    static QString changedText();
    static QString removedText();

private:
    std::optional<ContactRow> one(const QString& sql, const QList<QVariant>& params);
    // Why the row read can no longer be written: changed, or gone.
    [[noreturn]] void refuseChangedMeanwhile(const ContactRow& read);

    PgConnection& m_connection;
    QString m_schema; // quoted
    QString m_table;  // schema.contacts, quoted
};

} // namespace corvane
