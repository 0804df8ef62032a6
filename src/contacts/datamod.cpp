/*
 * Decides where the contacts come from and holds the one connection and table the cursors share.
 * With a shared store's table it keeps that table and refuses a SQLite database. With only an
 * offline copy it points the folder at the copy and gives the table a reason it may not be
 * changed, so the copy is read as the file beside the program is. database() opens the file on
 * first use, and table() calls it first, so a missing file throws before any table object is made.
 */
#include "contacts/datamod.h"

#include "contacts/contactsDatabase.h"
#include "contacts/contactsStore.h"
#include "contacts/sqliteContactsTable.h"
#include "platform/error.h"

namespace corvane {

TDataModule2::TDataModule2(const QString& programDirectory)
    : m_aliasPath(programDirectory.endsWith(u'/') ? programDirectory : programDirectory + u'/') {}

TDataModule2::TDataModule2(const QString& programDirectory, SharedContacts shared)
    : TDataModule2(programDirectory) {
    if (!shared.table) {
        if (!shared.offlineCopy.isEmpty()) {
            m_aliasPath = shared.offlineCopy + u'/';
            m_readOnly = QStringLiteral("The contacts server cannot be reached, so nothing was changed; the change "
                                        "can be made once it answers");
            m_sharedContacts = std::move(shared);
        }
        return;
    }
    m_table = std::move(shared.table);
    m_sharedContacts = std::move(shared);
    m_shared = true;
}

std::unique_ptr<ContactsChangeWatch> TDataModule2::watchChanges() {
    return m_shared && m_sharedContacts.watch ? m_sharedContacts.watch() : nullptr;
}

std::unique_ptr<ContactDirectory> TDataModule2::directoryFor(contactsCursor& reader) {
    if (m_shared) {
        return m_sharedContacts.directory();
    }
    return std::make_unique<ContactsStore>(reader);
}

TDataModule2::~TDataModule2() = default;

QString TDataModule2::tableFilePath() const {
    return m_aliasPath + QString::fromLatin1(tableFileName);
}

ContactsDatabase& TDataModule2::database() {
    if (m_shared) {
        throw Error(QStringLiteral("The contacts are on a shared server, not in a table beside the program"));
    }
    if (!m_database) {
        m_database = std::make_unique<ContactsDatabase>(tableFilePath());
    }
    return *m_database;
}

ContactsTableAccess& TDataModule2::table() {
    if (m_shared) {
        return *m_table;
    }
    database();
    if (!m_table) {
        m_table = std::make_unique<SqliteContactsTable>(*this, m_readOnly);
    }
    return *m_table;
}

bool TDataModule2::reopenIfReplaced() {
    if (m_shared || !m_database || m_database->stillAtItsPath()) {
        return false;
    }
    // The new connection is made before the old one is dropped, so a file that cannot be opened
    // throws with the old connection still in place.
    auto reopened = std::make_unique<ContactsDatabase>(tableFilePath());
    m_database = std::move(reopened);
    return true;
}

} // namespace corvane
