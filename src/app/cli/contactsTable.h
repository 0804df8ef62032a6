#pragma once

#include "contacts/contactsCursor.h"
#include "contacts/contactsStoreSetting.h"
#include "contacts/datamod.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <functional>

namespace corvane::cli {

// The contacts table, opened once for a run in name order: the one beside the program, checked whole
// as the desktop program checks it, or the shared one the store setting names. What keeps it from
// opening (no table, another program's lock, a column of the wrong kind, a server away) is thrown as
// corvane::Error with the same text in every program.
class ContactsTable {
public:
    // say: where the store's notices go (a server away, and so the desk's copy read instead).
    ContactsTable(const QString& programDirectory, const ContactsStoreSetting& store,
                  const std::function<void(const QString&)>& say = {});
    ContactsTable(const ContactsTable&) = delete;
    ContactsTable& operator=(const ContactsTable&) = delete;

    TDataModule2& dataModule() { return m_dataModule; }
    contactsCursor& cursor() { return m_cursor; }

private:
    TDataModule2 m_dataModule;
    contactsCursor m_cursor;
};

// --contacts-server CONNECTION, for every program that reads the contacts.
QCommandLineOption contactsServerOption();
// The store the program uses: --contacts-server, else contacts.ini beside the program, else
// systemFile, else the table beside the program. A faulty file or value is a usage error.
ContactsStoreSetting contactsStoreOf(const QCommandLineParser& parser, const QString& programDirectory,
                                     const QString& systemFile);

} // namespace corvane::cli
