/*
 * Decides where contacts are stored. A non-empty command-line connection comes first; failing
 * that, a contacts.ini found through findSiteFile is used; failing that, a default setting with no
 * server is returned. The file is parsed line by line. Blank lines and lines starting with ; or #
 * are skipped, one [Contacts] section is allowed, and only the keys server and schema are
 * accepted, each at most once. Every problem ends the read through fail with one
 * ContactsStoreFileError.
 */
#include "contacts/contactsStoreSetting.h"

#include "platform/userFile.h"
#include "settings/iniFile.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

constexpr int serverMaxLength = 1000;

bool isSchemaName(const QString& name) {
    // A letter or underscore followed by up to 62 more characters, so "_x1" passes while "9x" and
    // the empty string fail.
    static const QRegularExpression identifier(u"^[A-Za-z_][A-Za-z0-9_]{0,62}$"_s);
    return identifier.match(name).hasMatch();
}

// A connection is one line of printable text: a control character in it would reach libpq and the
// messages that show it.
bool isConnectionText(const QString& text) {
    // Tab, CR and LF are all Other_Control, so a value with any of them is refused, as is an empty
    // one.
    return !text.isEmpty() && text.size() <= serverMaxLength &&
           std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

QString findContactsStoreFile(const QString& programDirectory, const QString& systemFile) {
    return findSiteFile(programDirectory, u"contacts.ini"_s, systemFile);
}

ContactsStoreSetting readContactsStoreFile(const QString& fileName) {
    UserText text;
    try {
        text = readUserTextFile(fileName, UserFileBound::contactsStore);
    } catch (const UserFileError& e) {
        // Callers need catch only ContactsStoreFileError, whether the file could not be read or
        // could not be parsed.
        throw ContactsStoreFileError(e.text());
    }
    // fail always throws, so nothing after a fail call runs for that line. A zero line or an empty
    // key is left out of the message, e.g. "contacts.ini, key server: missing…".
    const auto fail = [&](int line, const QString& key, const QString& problem) {
        QString where = fileName;
        if (line > 0) {
            where += u", line "_s + QString::number(line);
        }
        if (!key.isEmpty()) {
            where += u", key "_s + key;
        }
        throw ContactsStoreFileError(where + u": "_s + problem);
    };
    ContactsStoreSetting setting;
    setting.source = fileName;
    bool inSection = false;
    bool sectionSeen = false;
    int serverLine = 0;
    int schemaLine = 0;
    int number = 0;
    for (const QString& raw : text.lines) {
        ++number;
        const QString line = trimBlanks(raw);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            // Compared without regard to case, so "[contacts]" is accepted as well.
            if (line.compare(u"[Contacts]"_s, Qt::CaseInsensitive) != 0) {
                fail(number, QString(), u"unknown section %1 (the section is [Contacts])"_s.arg(line));
            }
            if (sectionSeen) {
                fail(number, QString(), u"[Contacts] again"_s);
            }
            inSection = sectionSeen = true;
            continue;
        }
        // Split at the first '=', so "server=service=corvane" gives key server and value
        // "service=corvane".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            fail(number, QString(), u"a line without '='"_s);
        }
        const QString key = trimBlanks(line.left(equals));
        const QString value = trimBlanks(line.mid(equals + 1));
        // inSection is never reset, so any key that comes before the section header fails here.
        if (!inSection) {
            fail(number, key, u"a key before the [Contacts] section"_s);
        }
        if (key.compare(u"server"_s, Qt::CaseInsensitive) == 0) {
            // Line numbers start at 1, so 0 can safely mean the key has not been given yet.
            if (serverLine != 0) {
                fail(number, u"server"_s, u"given again; line %1 gives it already"_s.arg(serverLine));
            }
            if (!isConnectionText(value)) {
                fail(number, u"server"_s,
                     u"a libpq connection is needed, such as service=corvane (one line, at most %1 characters)"_s.arg(
                         serverMaxLength));
            }
            serverLine = number;
            setting.server = value;
        } else if (key.compare(u"schema"_s, Qt::CaseInsensitive) == 0) {
            if (schemaLine != 0) {
                fail(number, u"schema"_s, u"given again; line %1 gives it already"_s.arg(schemaLine));
            }
            if (!isSchemaName(value)) {
                fail(number, u"schema"_s,
                     u"'%1' is not a schema name (letters, digits and _, not starting with a digit)"_s.arg(value));
            }
            schemaLine = number;
            setting.schema = value;
        } else {
            fail(number, key, u"no such key (server, schema)"_s);
        }
    }
    // Checked only after the whole file is read; a missing schema keeps its default "corvane".
    if (setting.server.isEmpty()) {
        fail(0, u"server"_s, u"missing: the file must name the server (server=service=corvane)"_s);
    }
    return setting;
}

ContactsStoreSetting contactsStoreSetting(const QString& programDirectory, const QString& systemFile,
                                          const QString& optionValue) {
    // When an option is given, no file is searched for or read, and the setting keeps the default
    // schema.
    if (!optionValue.isEmpty()) {
        if (!isConnectionText(optionValue)) {
            throw ContactsStoreFileError(u"--contacts-server: a libpq connection is needed, such as service=corvane"_s);
        }
        ContactsStoreSetting setting;
        setting.server = optionValue;
        setting.source = u"--contacts-server"_s;
        return setting;
    }
    const QString file = findContactsStoreFile(programDirectory, systemFile);
    // If no file is found, server is left empty, so shared() is false and the table beside the
    // program is used.
    return file.isEmpty() ? ContactsStoreSetting{} : readContactsStoreFile(file);
}

} // namespace corvane
