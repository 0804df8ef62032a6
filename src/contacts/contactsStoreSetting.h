#pragma once

#include "platform/error.h"

#include <QString>

namespace corvane {

// Where a site keeps its contacts: the SQLite table beside the program (the default), or a table
// on a PostgreSQL server shared by several desks, named by a libpq connection ("service=corvane"
// for the site's pg_service.conf, or "host=... dbname=..."; the password stays in ~/.pgpass or the
// service file, never here).
struct ContactsStoreSetting {
    QString server;                             // empty: the table beside the program
    QString schema = QStringLiteral("corvane"); // the schema that holds the table on the server
    QString source;                             // the file or option it came from, for messages

    bool shared() const { return !server.isEmpty(); }
};

// A contacts.ini that cannot be used; its text names the file, the line and the key.
class ContactsStoreFileError : public Error {
public:
    using Error::Error;
};

// contacts.ini beside the program, else systemFile; empty when neither is there.
QString findContactsStoreFile(const QString& programDirectory, const QString& systemFile);

// The [Contacts] section of the file: server=CONNECTION and, when the schema is not corvane,
// schema=NAME. Read through the one reader of users' files. Throws ContactsStoreFileError.
ContactsStoreSetting readContactsStoreFile(const QString& fileName);

// The store a program uses: the server named on its command line when one is (optionValue), else
// the file found, else the table beside the program.
ContactsStoreSetting contactsStoreSetting(const QString& programDirectory, const QString& systemFile,
                                          const QString& optionValue = QString());

} // namespace corvane
