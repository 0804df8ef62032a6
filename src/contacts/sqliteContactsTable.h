#pragma once

#include "contacts/contactsTableAccess.h"

namespace corvane {

class ContactsDatabase;
class Statement;
class TDataModule2;

// The contacts table in the SQLite file beside the program. Moving goes from a contact's key with
// one indexed query a step, so it costs the same over ten contacts or a hundred thousand.
class SqliteContactsTable final : public ContactsTableAccess {
public:
    // readOnly: why no change may be made (a copy of a shared table); empty: changes may be made.
    explicit SqliteContactsTable(TDataModule2& dataModule, QString readOnly = QString())
        : m_dataModule(dataModule)
        , m_readOnly(std::move(readOnly)) {}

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

private:
    // The file may be opened anew (a table renamed over it): asked for at each use.
    ContactsDatabase& db();
    qint64 write(const ContactValues& values, const ContactRow* read);
    std::optional<ContactRow> findStoredName(const ContactView& view, const QString& name);
    static ContactRow readRow(const Statement& statement);

    void refuseChanges() const;

    TDataModule2& m_dataModule;
    QString m_readOnly;
};

} // namespace corvane
