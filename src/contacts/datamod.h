#pragma once

#include <QString>
#include <memory>

namespace corvane {

class ContactsDatabase;
class ContactsTableAccess;

// Points the contacts table at the program's directory and holds the one database connection that
// both cursors share. The connection is opened at the first cursor Open, so a missing table shows
// up where a window opens its cursor and can say so.
class TDataModule2 {
public:
    static constexpr auto tableFileName = "contacts.nx1";

    // programDirectory: the folder of the program file; a trailing "/" is added when missing.
    explicit TDataModule2(const QString& programDirectory);
    // The contacts of a shared store instead of the file beside the program: the cursors move over
    // sharedTable, and there is no SQLite database (database() refuses).
    TDataModule2(const QString& programDirectory, std::unique_ptr<ContactsTableAccess> sharedTable);
    ~TDataModule2();

    const QString& AliasPath() const { return m_aliasPath; }
    QString tableFilePath() const;
    // Throws corvane::Error when the table file is missing or unreadable, or the contacts are on a
    // shared store.
    ContactsDatabase& database();
    bool shared() const { return m_shared; }
    // The table the cursors move over. Throws as database() does.
    ContactsTableAccess& table();
    // Opens the table anew when its path now names another file (one renamed over it); true when it
    // did. No reference to the old connection may be held across this call. Throws corvane::Error
    // when the new file cannot be opened as the table; the old connection is kept then.
    bool reopenIfReplaced();

private:
    QString m_aliasPath;
    std::unique_ptr<ContactsDatabase> m_database;
    std::unique_ptr<ContactsTableAccess> m_table;
    bool m_shared = false;
};

} // namespace corvane
