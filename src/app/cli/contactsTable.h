#pragma once

#include "contacts/contactsCursor.h"
#include "contacts/datamod.h"

#include <QString>

namespace corvane::cli {

// The contacts table beside the program, opened once for a run in name order and checked whole as
// the desktop program checks it; what keeps it from opening (no table, another program's lock, a
// column of the wrong kind) is thrown as corvane::Error with the same text in every program.
class ContactsTable {
public:
    explicit ContactsTable(const QString& programDirectory);
    ContactsTable(const ContactsTable&) = delete;
    ContactsTable& operator=(const ContactsTable&) = delete;

    TDataModule2& dataModule() { return m_dataModule; }
    contactsCursor& cursor() { return m_cursor; }

private:
    TDataModule2 m_dataModule;
    contactsCursor m_cursor;
};

} // namespace corvane::cli
