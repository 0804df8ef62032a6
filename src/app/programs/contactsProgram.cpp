// corvane-contacts: the contacts table from the command line, for hosts without a display and for
// scripts. It works on the table beside the program, with the rules of the contacts window: names
// unique without regard to case, a pager ID of one word, the table checked as a whole when opened,
// and another program's lock reported as the window reports it.
#include "app/cli/contactsTable.h"
#include "app/cli/program.h"
#include "app/cli/terminal.h"
#include "app/programs/programs.h"
#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/contactsStore.h"
#include "contacts/contactsStoreSetting.h"
#include "contacts/contactsTableAccess.h"
#include "contacts/datamod.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"
#include "platform/error.h"
#include "platform/userFile.h"
#include "settings/settings.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane::programs {

namespace {

// The name under which environment.messages labels every notice this program writes to standard
// error.
const QString programName = u"corvane-contacts"_s;

#ifndef CORVANE_SYSTEM_CONTACTS_FILE
// The path of the system-wide contacts setting file, unless the build defines another.
#define CORVANE_SYSTEM_CONTACTS_FILE "/etc/corvane/contacts.ini"
#endif

// Every command uses this to choose its table, local or on a server. The system file path is
// handed to cli::contactsStoreOf along with the program directory.
ContactsStoreSetting storeOf(const QCommandLineParser& parser, const cli::Environment& environment) {
    return cli::contactsStoreOf(parser, environment.programDirectory, QString::fromUtf8(CORVANE_SYSTEM_CONTACTS_FILE));
}

// Where the store's notices go: standard error, as every message of the program.
std::function<void(const QString&)> sayTo(const cli::Environment& environment) {
    // The Messages object is captured into the lambda, so the returned function stays usable after
    // this call returns.
    return [messages = environment.messages(programName)](const QString& text) { messages.say(text); };
}

// Every command that reads the table takes --contacts-server as well as its own options.
QList<QCommandLineOption> withStoreOption(QList<QCommandLineOption> options) {
    options.append(cli::contactsServerOption());
    return options;
}

// A field of the tab-separated form. A tab or a line end inside a value would split it, so those
// (and the backslash that escapes them) are written as \t, \r, \n and \\; reading undoes it.
QString escapeField(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        // The backslash is escaped too, so that a name holding the literal text \t is written as
        // \\t and reads back unchanged.
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        default:
            // Any other control character (an escape sequence stored by another tool) is shown as
            // its code, never sent to the terminal as it is.
            if (c.category() == QChar::Other_Control) {
                // The code is padded to at least two hex digits. ESC (0x1b) becomes \x1b and BEL
                // (0x7) becomes \x07.
                out += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
            } else {
                out += c;
            }
        }
    }
    return out;
}

QString unescapeField(const QString& field) {
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != u'\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const QChar next = field[++i];
        // This needs two characters after the x. If they are missing or not hex, the code falls
        // through and keeps the x alone, so \xzz reads as xzz and \x4 reads as x4.
        if (next == u'x' && i + 2 < field.size()) {
            bool hex = false;
            const ushort code = field.mid(i + 1, 2).toUShort(&hex, 16);
            if (hex) {
                out += QChar(code);
                // Skips the two hex digits; the loop's ++i then moves past the last one.
                i += 2;
                continue;
            }
        }
        out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

// The groups come out as numbers in rising order joined by commas. A member of groups 2 and 5
// gives "2,5", and a contact in no group gives an empty field.
QString groupsOf(const contactRecordType& contact) {
    QStringList groups;
    for (int g = 1; g <= groupCount; ++g) {
        if (contact.isMemberOf(g)) {
            groups.append(QString::number(g));
        }
    }
    return groups.join(u',');
}

// Always four fields. Only the name and ID need escaping, since the service and the groups hold
// only digits and commas. importTabSeparated reads this form back.
QString tabSeparated(const contactRecordType& contact) {
    return escapeField(contact.name) + u'\t' + escapeField(contact.id) + u'\t' +
           QString::number(contact.serviceNumber) + u'\t' + groupsOf(contact);
}

int groupNumber(const QString& text) {
    bool ok = false;
    const int group = text.toInt(&ok);
    // Non-numeric text, 0, or anything above groupCount is a usage error that quotes the text
    // given.
    if (!ok || group < 1 || group > groupCount) {
        throw cli::UsageError(u"--group takes a group number from 1 to 10, not '%1'"_s.arg(text));
    }
    return group;
}

QList<int> groupNumbers(const QStringList& texts) {
    QList<int> groups;
    for (const QString& text : texts) {
        // The first bad entry throws, so a list comes back only when every number in it is valid.
        groups.append(groupNumber(text));
    }
    return groups;
}

// What a contact to be added is made of.
struct NewContact {
    QString name;
    QString id;
    // The service is kept as text so that addContact can refuse a non-integer with the window's
    // message. It defaults to 1.
    QString service = u"1"_s;
    QList<int> groups;
};

// Saves a new contact by the window's rules; throws corvane::Error with the window's message.
void addContact(contactsCursor& cursor, const NewContact& contact) {
    // The name and ID rules are checked before anything is inserted.
    if (const std::optional<QString> refusal = contactSaveRefusal(contact.name, contact.id)) {
        throw Error(*refusal);
    }
    bool ok = false;
    // The service is converted before Insert, so an invalid number never leaves a pending row.
    const int service = contact.service.toInt(&ok);
    if (!ok) {
        throw Error(u"'%1' is not a valid integer value for field 'serviceNumber'"_s.arg(contact.service));
    }
    cursor.Insert();
    // Once Insert has begun a row, every failure cancels it before the error goes on. A key
    // violation from Post is taken to mean the name already exists and is reported with the
    // window's duplicate text.
    try {
        cursor.FieldByName(u"name"_s).setAsString(contact.name);
        cursor.FieldByName(u"id"_s).setAsString(contact.id);
        cursor.FieldByName(u"serviceNumber"_s).setAsInteger(service);
        for (int g : contact.groups) {
            cursor.FieldByName(u"memberGr"_s + QString::number(g)).setAsBoolean(true);
        }
        cursor.Post();
    } catch (const KeyViolationError&) {
        cursor.Cancel();
        throw Error(duplicateNameText);
    } catch (...) {
        cursor.Cancel();
        throw;
    }
}

cli::ExitStatus listContacts(contactsCursor& cursor, const std::optional<int>& group, FILE* out) {
    // The filter is set before the rows are read. With no group, every row is listed.
    if (group) {
        cursor.setFilter(u"memberGr%1=true"_s.arg(*group));
        cursor.setFiltered(true);
    }
    // Held for the whole loop, so it lasts until the last row has been printed.
    const ReadTogether together(cursor.dataModule().table());
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        contactRecordType contact;
        try {
            // A row that cannot be read stops the listing with an error that names the row. Lines
            // printed before it stay printed.
            contact = cursor.currentRecord();
        } catch (const Error& e) {
            // Name the row, so that whoever mends the table knows where to look.
            throw Error(u"Contact '%1': %2"_s.arg(cursor.FieldByName(u"name"_s).AsString(), e.text()));
        }
        cli::printDataLine(out, tabSeparated(contact));
    }
    return cli::ExitStatus::Done;
}

void reportSkipped(const cli::Messages& messages, const QString& fileName, const QList<SkippedNamesLine>& skipped) {
    for (const SkippedNamesLine& line : skipped) {
        // One notice per refused line, giving the file, the line number, the line's text and the
        // reason. The text goes through escapeField so control characters from the file never
        // reach the terminal.
        messages.say(u"%1, line %2 \"%3\": %4 (not imported)"_s.arg(fileName)
                         .arg(line.number)
                         .arg(escapeField(line.text), line.reason));
    }
}

// The tab-separated form of list and export: name, pager ID, and optionally the service and the
// groups. A refused line is reported and the rest are added.
NamesImportReport importTabSeparated(contactsCursor& cursor, const QStringList& lines) {
    return importLines(cursor.dataModule().table(), lines, [&](const QString& line) {
        const QStringList fields = line.split(u'\t');
        // Two to four tab fields are needed. "Ann\t123" takes service 1 and no groups, while
        // "Ann\t123\t\t3,4" keeps service 1 and joins groups 3 and 4. An empty third or fourth
        // field keeps the default.
        if (fields.size() < 2 || fields.size() > 4) {
            throw Error(u"not a name, a pager ID, a service and groups"_s);
        }
        NewContact contact;
        contact.name = unescapeField(fields[0]);
        contact.id = unescapeField(fields[1]);
        if (fields.size() > 2 && !fields[2].isEmpty()) {
            contact.service = fields[2];
        }
        if (fields.size() > 3 && !fields[3].isEmpty()) {
            contact.groups = groupNumbers(fields[3].split(u','));
        }
        addContact(cursor, contact);
    });
}

// The arguments after the command's options: exactly as many as its usage line shows.
void expectArguments(const QCommandLineParser& parser, qsizetype count, const QString& usage) {
    // Exactly count arguments are allowed. Too few or too many is a usage error that shows the
    // command's synopsis.
    if (parser.positionalArguments().size() != count) {
        throw cli::UsageError(u"usage: corvane-contacts "_s + usage);
    }
}

class ListCommand final : public cli::Command {
public:
    QString name() const override { return u"list"_s; }
    QString synopsis() const override { return u"list [--group N]"_s; }
    QString description() const override {
        return u"name, pager ID, service and groups, tab-separated, in name order"_s;
    }
    QList<QCommandLineOption> options() const override {
        return withStoreOption({{u"group"_s, u"Only the members of group N (1 to 10)."_s, u"N"_s}});
    }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 0, synopsis());
        const QList<int> groups = groupNumbers(parser.values(u"group"_s));
        // --group can be repeated on the command line, so a second one is refused here rather than
        // quietly ignored.
        if (groups.size() > 1) {
            throw cli::UsageError(u"list shows one group at a time"_s);
        }
        // The table is opened only after the arguments have been checked, so a usage error never
        // touches it.
        cli::ContactsTable table(environment.programDirectory, storeOf(parser, environment), sayTo(environment));
        return listContacts(table.cursor(), groups.isEmpty() ? std::nullopt : std::optional<int>(groups.first()),
                            environment.streams.out);
    }
};

class ExportCommand final : public cli::Command {
public:
    QString name() const override { return u"export"_s; }
    QString synopsis() const override { return u"export"_s; }
    QString description() const override { return u"every contact, in the form of list (import --tsv reads it)"_s; }
    QList<QCommandLineOption> options() const override { return withStoreOption({}); }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 0, synopsis());
        cli::ContactsTable table(environment.programDirectory, storeOf(parser, environment), sayTo(environment));
        // The same listing as list, always without a group filter.
        return listContacts(table.cursor(), std::nullopt, environment.streams.out);
    }
};

class AddCommand final : public cli::Command {
public:
    QString name() const override { return u"add"_s; }
    QString synopsis() const override { return u"add NAME PAGERID [--service N] [--group N]..."_s; }
    QString description() const override { return u"a contact, with the rules of the contacts window"_s; }
    QList<QCommandLineOption> options() const override {
        return withStoreOption(
            {{u"service"_s, u"The contact's service number (1 when not given)."_s, u"N"_s},
             {u"group"_s, u"Add the contact to group N (1 to 10); give it more than once for several."_s, u"N"_s}});
    }
    QList<cli::Positional> positionals() const override {
        return {{u"name"_s, u"The contact's name."_s, u"NAME"_s}, {u"pagerid"_s, u"The pager ID."_s, u"PAGERID"_s}};
    }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 2, synopsis());
        NewContact contact;
        contact.name = parser.positionalArguments()[0];
        contact.id = parser.positionalArguments()[1];
        if (parser.isSet(u"service"_s)) {
            contact.service = parser.value(u"service"_s);
        }
        // Groups are parsed before the table is opened, so a bad --group changes nothing.
        contact.groups = groupNumbers(parser.values(u"group"_s));
        cli::ContactsTable table(environment.programDirectory, storeOf(parser, environment), sayTo(environment));
        addContact(table.cursor(), contact);
        return cli::ExitStatus::Done;
    }
};

class RemoveCommand final : public cli::Command {
public:
    QString name() const override { return u"remove"_s; }
    QString synopsis() const override { return u"remove NAME"_s; }
    QString description() const override { return u"the contact NAME, found without regard to case"_s; }
    QList<QCommandLineOption> options() const override { return withStoreOption({}); }
    QList<cli::Positional> positionals() const override { return {{u"name"_s, u"The contact's name."_s, u"NAME"_s}}; }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 1, synopsis());
        const QString name = parser.positionalArguments()[0];
        cli::ContactsTable table(environment.programDirectory, storeOf(parser, environment), sayTo(environment));
        // The name is looked up without regard to case. Delete then removes the row that findName
        // found.
        if (!table.cursor().findName(name)) {
            throw Error(u"no contact is named '%1'"_s.arg(name));
        }
        table.cursor().Delete();
        return cli::ExitStatus::Done;
    }
};

class ImportCommand final : public cli::Command {
public:
    QString name() const override { return u"import"_s; }
    QString synopsis() const override { return u"import [--tsv] FILE"_s; }
    QString description() const override {
        return u"the lines \"name,digits\" of a names.txt, or with --tsv those of an export"_s;
    }
    QList<QCommandLineOption> options() const override {
        return withStoreOption({{u"tsv"_s, u"Import the tab-separated form that list and export write."_s}});
    }
    QList<cli::Positional> positionals() const override { return {{u"file"_s, u"The file to import."_s, u"FILE"_s}}; }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 1, synopsis());
        const QString fileName = parser.positionalArguments()[0];
        const bool tabSeparatedForm = parser.isSet(u"tsv"_s);
        // The file is read before the table is opened: a file that cannot be read changes nothing.
        const UserText text =
            readUserTextFile(fileName, tabSeparatedForm ? UserFileBound::contactsImport : UserFileBound::namesList);
        cli::ContactsTable table(environment.programDirectory, storeOf(parser, environment), sayTo(environment));
        contactsCursor& cursor = table.cursor();
        // Without --tsv, the names.txt lines go to importNamesText, which also needs the data
        // module.
        const NamesImportReport report = tabSeparatedForm ? importTabSeparated(cursor, text.lines)
                                                          : importNamesText(cursor, table.dataModule(), text.lines);
        reportSkipped(environment.messages(programName), fileName, report.skipped);
        cli::printDataLine(environment.streams.out,
                           u"%1 contacts imported from %2"_s.arg(report.imported).arg(escapeField(fileName)));
        // A single skipped line makes the status NotEveryone, even though every other line was
        // imported.
        return report.skipped.isEmpty() ? cli::ExitStatus::Done : cli::ExitStatus::NotEveryone;
    }
};

// The server a command that works on the server itself names: --contacts-server, else contacts.ini's.
ContactsStoreSetting serverOf(const QCommandLineParser& parser, const cli::Environment& environment) {
    const ContactsStoreSetting setting = storeOf(parser, environment);
    // A setting that is not shared is a usage error, so the server commands never work on the
    // table beside the program.
    if (!setting.shared()) {
        throw cli::UsageError(u"name the server with --contacts-server CONNECTION (or in contacts.ini)"_s);
    }
    return setting;
}

class SetupServerCommand final : public cli::Command {
public:
    QString name() const override { return u"setup-server"_s; }
    QString synopsis() const override { return u"setup-server [--desks ROLE] [--print]"_s; }
    QString description() const override {
        return u"the schema and the shared contacts table on the server, owned by the role that runs it"_s;
    }
    QList<QCommandLineOption> options() const override {
        return withStoreOption(
            {{u"desks"_s, u"Let ROLE (the desks' role) read and change the contacts, and nothing more."_s, u"ROLE"_s},
             {u"print"_s, u"Print the statements instead of running them."_s}});
    }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 0, synopsis());
        const QString desks = parser.value(u"desks"_s);
        // A letter or underscore, then up to 62 more letters, digits or underscores, for 63
        // characters at most. It is checked before any SQL is built.
        static const QRegularExpression role(u"^[A-Za-z_][A-Za-z0-9_]{0,62}$"_s);
        if (parser.isSet(u"desks"_s) && !role.match(desks).hasMatch()) {
            throw cli::UsageError(u"--desks takes a role name (letters, digits and _), not '%1'"_s.arg(desks));
        }
        ContactsStoreSetting setting =
            parser.isSet(u"print"_s) ? storeOf(parser, environment) : serverOf(parser, environment);
        QString sql = contactsSchemaSql(setting.schema);
        // Grants are added only when --desks was given, because an empty --desks has already
        // failed the role check.
        if (!desks.isEmpty()) {
            sql += contactsGrantSql(setting.schema, desks);
        }
        if (parser.isSet(u"print"_s)) {
            cli::printText(environment.streams.out, sql);
            return cli::ExitStatus::Done;
        }
        PgConnection server(setting.server);
        // Wrapped in BEGIN and COMMIT so that the schema and the grants take effect together.
        server.execScript(u"BEGIN;\n"_s + sql + u"COMMIT;\n"_s);
        cli::printDataLine(environment.streams.out, u"the contacts table is ready in the schema %1 of %2"_s.arg(
                                                        setting.schema, server.describe()));
        return cli::ExitStatus::Done;
    }
};

class CopyToServerCommand final : public cli::Command {
public:
    QString name() const override { return u"copy-to-server"_s; }
    QString synopsis() const override { return u"copy-to-server --contacts-server CONNECTION"_s; }
    QString description() const override {
        return u"every contact of the table beside the program into the server's empty table, all or none"_s;
    }
    QList<QCommandLineOption> options() const override { return withStoreOption({}); }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        expectArguments(parser, 0, synopsis());
        const ContactsStoreSetting server = serverOf(parser, environment);
        // The source is always the local table, built from a default setting and given no notice
        // function.
        cli::ContactsTable from(environment.programDirectory, ContactsStoreSetting{});
        cli::ContactsTable to(environment.programDirectory, server, sayTo(environment));
        // A table that already holds rows is refused, so contacts are never merged or duplicated.
        if (const int there = to.cursor().RecordCount(); there > 0) {
            throw Error(u"the server's table holds %1 contacts already; nothing was copied"_s.arg(there));
        }
        ContactsTableAccess& table = to.dataModule().table();
        int copied = 0;
        // Every insert falls between beginChanges and commitChanges. Any throw, including an
        // unreadable source row, rolls back, so the server table is left empty.
        table.beginChanges();
        try {
            const ReadTogether together(from.dataModule().table());
            contactsCursor& source = from.cursor();
            for (source.First(); !source.Eof(); source.Next()) {
                contactRecordType contact;
                try {
                    contact = source.currentRecord();
                } catch (const Error& e) {
                    throw Error(u"Contact '%1': %2"_s.arg(source.FieldByName(u"name"_s).AsString(), e.text()));
                }
                contactsCursor& target = to.cursor();
                target.Insert();
                target.FieldByName(u"name"_s).setAsString(contact.name);
                target.FieldByName(u"id"_s).setAsString(contact.id);
                target.FieldByName(u"serviceNumber"_s).setAsInteger(contact.serviceNumber);
                // Unlike add, this copies the password and every group flag, true or false.
                target.FieldByName(u"password"_s).setAsString(contact.password);
                for (int g = 1; g <= groupCount; ++g) {
                    target.FieldByName(u"memberGr"_s + QString::number(g)).setAsBoolean(contact.isMemberOf(g));
                }
                target.Post();
                ++copied;
            }
            table.commitChanges();
        } catch (...) {
            table.rollbackChanges();
            throw;
        }
        cli::printDataLine(environment.streams.out, u"%1 contacts copied to the server"_s.arg(copied));
        return cli::ExitStatus::Done;
    }
};

class ContactsProgram final : public cli::CommandsProgram {
public:
    ContactsProgram() {
        // Each command added here becomes one subcommand of corvane-contacts under the name its
        // name() returns.
        addCommand(std::make_unique<ListCommand>());
        addCommand(std::make_unique<AddCommand>());
        addCommand(std::make_unique<RemoveCommand>());
        addCommand(std::make_unique<ImportCommand>());
        addCommand(std::make_unique<ExportCommand>());
        addCommand(std::make_unique<SetupServerCommand>());
        addCommand(std::make_unique<CopyToServerCommand>());
    }
    QString name() const override { return programName; }
    QString description() const override {
        return commandsText(u"Lists and changes the Corvane contacts table beside the program (or the shared one "
                            "on a PostgreSQL server), with the rules of the contacts window. Each command takes "
                            "--help."_s);
    }
};

} // namespace

std::unique_ptr<cli::Program> contactsProgram() {
    // Each call builds a new program object that the caller owns.
    return std::make_unique<ContactsProgram>();
}

} // namespace corvane::programs
