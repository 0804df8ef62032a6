#pragma once

#include <QDateTime>
#include <QString>

namespace corvane {

class PgConnection;
struct ContactsStoreSetting;

// This desk's copy of the shared table, so that it can still page when the server cannot be
// reached: an SQLite table of the form of the one beside the program (contacts.nx1), in a folder of
// the user's cache, readable by the user alone (it holds pager passwords). Brought up to date with
// what changed on the server since the last time (each change carries the next number of the
// server's change sequence; deletions are kept as such), so that a desk with 1,000,000 contacts
// copies only what changed.
class ContactsCopy {
public:
    explicit ContactsCopy(QString directory);
    // The folder of the copy of this server's table: $XDG_CACHE_HOME/corvane/contacts-<hash>.
    static QString directoryFor(const ContactsStoreSetting& setting);

    const QString& directory() const { return m_directory; }
    // A copy was made before: the table and what it was brought up to.
    bool exists() const;
    // When it was last brought up to date, in UTC; invalid when never.
    QDateTime refreshedAt() const;
    // Brings the copy up to the server's table in one read of what changed. Throws corvane::Error
    // (StoreUnreachableError for a server that went away) and leaves the copy as it was.
    void refresh(PgConnection& server, const QString& schema);

private:
    QString m_directory;
};

} // namespace corvane
