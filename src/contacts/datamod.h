#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace corvane {

class ContactDirectory;
class ContactsDatabase;
class ContactsTableAccess;
class contactsCursor;

// Tells a window that another desk changed the shared table: its socket becomes readable when a
// notice may have come, and takeChanges says whether one did.
class ContactsChangeWatch {
public:
    virtual ~ContactsChangeWatch() = default;
    virtual int socket() const = 0;
    // Throws corvane::Error when the server was lost.
    virtual bool takeChanges() = 0;
};

// The contacts of a shared store, as the data module holds them: the table the cursors move over,
// and how the engine's view of it is made; keepAlive holds what both use (the connection).
struct SharedContacts {
    std::shared_ptr<void> keepAlive;
    std::unique_ptr<ContactsTableAccess> table;
    std::function<std::unique_ptr<ContactDirectory>()> directory;
    QString describe; // the server, for messages
    // The server could not be reached at the start: the folder of this desk's copy, read as the
    // table beside the program is, and never changed.
    QString offlineCopy;
    QString startNotice; // what the program says once at the start (the server away, the copy's age)
    // Where the store says what happens to it later (the server lost or back); set by the program.
    std::shared_ptr<std::function<void(const QString&)>> notices =
        std::make_shared<std::function<void(const QString&)>>();
    // A watch on the server's notices of its own, so that the windows can follow other desks'
    // changes without taking the notices the engine's view needs.
    std::function<std::unique_ptr<ContactsChangeWatch>()> watch;
};

// Points the contacts table at the program's directory and holds the one database connection that
// both cursors share. The connection is opened at the first cursor Open, so a missing table shows
// up where a window opens its cursor and can say so.
class TDataModule2 {
public:
    static constexpr auto tableFileName = "contacts.nx1";

    // programDirectory: the folder of the program file; a trailing "/" is added when missing.
    explicit TDataModule2(const QString& programDirectory);
    // The contacts of a shared store instead of the file beside the program: the cursors move over
    // its table, and there is no SQLite database (database() refuses). Without a table in shared,
    // the file beside the program, as the one-argument form.
    TDataModule2(const QString& programDirectory, SharedContacts shared);
    ~TDataModule2();

    const QString& AliasPath() const { return m_aliasPath; }
    QString tableFilePath() const;
    // Throws corvane::Error when the table file is missing or unreadable, or the contacts are on a
    // shared store.
    ContactsDatabase& database();
    bool shared() const { return m_shared; }
    // The engine's view of the contacts, read through the reader cursor on the file beside the
    // program, or through the shared store's own.
    std::unique_ptr<ContactDirectory> directoryFor(contactsCursor& reader);
    // What the store says once at the start; empty when nothing.
    const QString& storeNotice() const { return m_sharedContacts.startNotice; }
    // A watch on other desks' changes; nothing for the table beside the program.
    std::unique_ptr<ContactsChangeWatch> watchChanges();
    // Where the store says what happens to it later.
    void setStoreNotices(std::function<void(const QString&)> say) { *m_sharedContacts.notices = std::move(say); }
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
    QString m_readOnly; // why the table may not be changed; empty: it may
    SharedContacts m_sharedContacts;
};

} // namespace corvane
