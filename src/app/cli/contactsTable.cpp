/*
 * Opens the contacts table for a command-line run and turns the --contacts-server option into the
 * store setting it opens with. The constructor opens a shared store only when the setting names
 * one, passes the store's notices to say, and opens a cursor on the name index. contactsStoreOf
 * rejects an empty server value and rethrows a faulty store file as a usage error.
 */
#include "app/cli/contactsTable.h"

#include "app/cli/program.h"
#include "contacts/postgres/pgContactsTable.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane::cli {

ContactsTable::ContactsTable(const QString& programDirectory, const ContactsStoreSetting& store,
                             const std::function<void(const QString&)>& say)
    : m_dataModule(programDirectory, store.shared() ? openSharedContacts(store) : SharedContacts{})
    , m_cursor(m_dataModule) {
    if (say) {
        // A notice already given while the store opened is said here, before later ones go to say.
        if (!m_dataModule.storeNotice().isEmpty()) {
            say(m_dataModule.storeNotice());
        }
        m_dataModule.setStoreNotices(say);
    }
    // The index is named before Open, so the cursor reads the table in name order.
    m_cursor.setIndexName(u"nameindex"_s);
    m_cursor.Open();
}

QCommandLineOption contactsServerOption() {
    return {u"contacts-server"_s,
            u"Read the contacts from the shared table on the PostgreSQL server CONNECTION (for example "
            "service=corvane) instead of contacts.ini's or the table beside the program."_s,
            u"CONNECTION"_s};
}

ContactsStoreSetting contactsStoreOf(const QCommandLineParser& parser, const QString& programDirectory,
                                     const QString& systemFile) {
    // An empty value is a script's unset variable, not a wish for the table beside the program.
    if (parser.isSet(u"contacts-server"_s) && parser.value(u"contacts-server"_s).isEmpty()) {
        throw UsageError(u"--contacts-server needs a connection, such as service=corvane"_s);
    }
    try {
        return contactsStoreSetting(programDirectory, systemFile, parser.value(u"contacts-server"_s));
    } catch (const ContactsStoreFileError& e) {
        throw UsageError(e.text());
    }
}

} // namespace corvane::cli
