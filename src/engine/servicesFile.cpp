/*
 * Reads the services file into a ServiceTable. The whole file is read as text through the
 * user-file reader. Reader then parses each line into [ServiceN] sections and key = value pairs,
 * and checks and stores each value in that service's record as it meets it. Checks that need a
 * whole section run after the last line: page length against message length, and client
 * certificate against key. All of this works on a copy of the table, which replaces the caller's
 * table only after every line has passed and splitIPintoParts has run, so a ServicesFileError
 * leaves the caller's table as it was.
 */
#include "engine/servicesFile.h"

#include "engine/serviceTable.h"
#include "platform/userFile.h"
#include "settings/iniFile.h"
#include "transport/socketClient.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslKey>
#include <algorithm>
#include <map>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Length limit on a beforePage value, applied by text() in Reader::set.
constexpr int beforePageMaxLength = 120;

// Accepts only one to nine plain digits inside [low, high]. Signs, spaces and exponents fail the
// pattern, and nine digits keep toInt within int. For example "0443" gives 443, while "-1" or
// "1e3" gives nullopt.
std::optional<int> decimal(const QString& value, int low, int high) {
    static const QRegularExpression digits(u"^[0-9]{1,9}$"_s);
    if (!digits.match(value).hasMatch()) {
        return std::nullopt;
    }
    const int n = value.toInt();
    return n >= low && n <= high ? std::optional<int>(n) : std::nullopt;
}

// A line as a message may show it: the file can hold a login password after the host, and messages
// go to the desktop's message box, to standard error and from cron into mail.
QString shownLine(const QString& line) {
    // Everything after the first comma is masked: "host,user,secret" shows as "host,***".
    const qsizetype comma = line.indexOf(u',');
    return comma < 0 ? line : line.left(comma) + u",***"_s;
}

// A label is 1 to 63 letters, digits, '-' or '_', and may not start or end with '-'.
bool isHostNameLabel(QStringView label) {
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
               c == u'_';
    });
}

} // namespace

// Checks the text form only and resolves nothing. Any colon makes the text an IPv6 candidate.
// Anything else is split into dot-separated labels and checked either as IPv4 or as a host name.
bool isHostText(QStringView host) {
    if (host.isEmpty() || host.size() > 253) {
        return false;
    }
    if (host.contains(u':')) {
        // An IPv6 address literal.
        return host.count(u':') >= 2 && std::all_of(host.begin(), host.end(), [](QChar c) {
                   return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.';
               });
    }
    // One trailing dot is dropped before splitting, so "host." is checked as "host".
    QStringView name = host.endsWith(u'.') ? host.chopped(1) : host;
    const QList<QStringView> labels = name.split(u'.');
    // Numeric only when every label is non-empty and all digits. So "10.0.0" is numeric but fails
    // the four-label test, while "10.0.0.x" goes on to the name check.
    const bool numeric = std::all_of(labels.begin(), labels.end(), [](QStringView label) {
        return !label.isEmpty() && std::all_of(label.begin(), label.end(), [](QChar c) { return c.isDigit(); });
    });
    if (numeric) {
        // Digits only: an IPv4 address, four numbers of 0 to 255.
        return labels.size() == 4 && std::all_of(labels.begin(), labels.end(), [](QStringView label) {
                   return label.size() <= 3 && label.toInt() <= 255;
               });
    }
    // An empty label, as in "a..b", fails here.
    return std::all_of(labels.begin(), labels.end(), isHostNameLabel);
}

namespace {

// The keys of a section, as the file is documented to spell them; the file may spell them in any case.
const QStringList keyNames{u"name"_s,      u"address"_s,
                           u"alternate"_s, u"port"_s,
                           u"maxChars"_s,  u"splitChars"_s,
                           u"reverse"_s,   u"beforePage"_s,
                           u"tls"_s,       u"tlsTrust"_s,
                           u"tlsName"_s,   u"tlsCertificate"_s,
                           u"tlsKey"_s,    u"pagersPerTransaction"_s,
                           u"pipelining"_s};

// What read() notes of each section: the service number, the line of its header, and the line of
// each key the file gave. These give error positions and tell the section checks which values came
// from the file.
struct Section {
    int service = 0;
    int line = 0;
    std::map<QString, int> keys; // key as documented -> its line
};

// Fills m_table from the file's lines. Every problem throws through fail(), so the first one ends
// the read.
class Reader {
public:
    Reader(const QString& fileName, ServiceTable& table)
        : m_fileName(fileName)
        , m_table(table) {}

    [[noreturn]] void fail(int line, const QString& key, const QString& problem) const {
        QString where = m_fileName;
        if (line > 0) {
            where += u", line "_s + QString::number(line);
        }
        if (!key.isEmpty()) {
            where += u", key "_s + key;
        }
        throw ServicesFileError(where + u": "_s + problem);
    }

    // Checks one value, then stores it in the service's record. The key always comes from keyNames
    // in its documented spelling, so these exact comparisons match whatever case the file used.
    void set(int line, int service, const QString& key, const QString& value) {
        serviceRecordType& s = m_table[service];
        // Applies only a length limit and returns the value unchanged.
        const auto text = [&](int limit) {
            if (value.size() > limit) {
                fail(line, key, u"at most %1 characters are allowed"_s.arg(limit));
            }
            return value;
        };
        // The value is quoted through shownLine, so anything after a comma stays masked even in a
        // numeric key.
        const auto number = [&](int low, int high, const QString& what) {
            const std::optional<int> n = decimal(value, low, high);
            if (!n) {
                fail(line, key, u"'%1' is not %2"_s.arg(shownLine(value), what));
            }
            return *n;
        };
        // The host comes first; a login and its password may follow it, after commas (the alternate
        // pages with the address's login, but a file that gives one there was always taken).
        const auto address = [&] {
            // The length limit covers the whole value, login and password included. Only the part
            // before the first comma must be a host.
            const QString checked = text(serviceRecordType::addressMaxLength);
            const QString host = checked.section(u',', 0, 0);
            if (!isHostText(host)) {
                fail(line, key,
                     u"'%1' is not a host name or an address (a comment goes on a line of its own, after ';')"_s.arg(
                         host));
            }
            return checked;
        };
        if (key == u"name"_s) {
            s.name = text(serviceRecordType::nameMaxLength);
        } else if (key == u"address"_s) {
            // An empty address is stored as it is, without the host check.
            s.ip = value.isEmpty() ? value : address(); // empty: the service is not used
        } else if (key == u"alternate"_s) {
            s.AltIp = value.isEmpty() ? value : address();
        } else if (key == u"port"_s) {
            s.port = number(1, 65535, u"a port number from 1 to 65535"_s);
        } else if (key == u"maxChars"_s) {
            s.maxChars = number(1, 999, u"a number from 1 to 999"_s);
        } else if (key == u"splitChars"_s) {
            s.splitChars = number(1, 999, u"a number from 1 to 999"_s);
        } else if (key == u"reverse"_s) {
            // Flags accept only the single digits 0 and 1.
            s.reverseOrder = number(0, 1, u"0 or 1"_s) == 1;
        } else if (key == u"beforePage"_s) {
            s.beforePage = text(beforePageMaxLength);
        } else if (key == u"tls"_s) {
            s.tls.enabled = number(0, 1, u"0 or 1"_s) == 1;
        } else if (key == u"pagersPerTransaction"_s) {
            s.pagersPerTransaction = number(1, serviceRecordType::pagersPerTransactionMax, u"a number from 1 to 999"_s);
        } else if (key == u"pipelining"_s) {
            s.pipelining = number(0, 1, u"0 or 1"_s) == 1;
        } else if (key == u"tlsName"_s) {
            // The whole value must be host text, so a comma-separated tail, allowed for address,
            // fails here.
            if (!isHostText(value)) {
                fail(line, key, u"'%1' is not a host name or an address"_s.arg(value));
            }
            s.tls.verifyName = value;
        } else if (key == u"tlsTrust"_s) {
            // The stored path is the absolute one that readableFile resolved.
            s.tls.trustFile = readableFile(line, key, value);
        } else if (key == u"tlsCertificate"_s) {
            s.tls.certificateFile = readableFile(line, key, value);
        } else if (key == u"tlsKey"_s) {
            s.tls.keyFile = readableFile(line, key, value);
            QString problem;
            // The key is parsed now as well. A null key from readTlsKey stops the read with the
            // problem text it filled in.
            if (readTlsKey(s.tls.keyFile, problem).isNull()) {
                fail(line, key, problem);
            }
        }
    }

    // A file the service's TLS needs, named beside the services file or by its whole path; it must
    // be there and readable now, so that a mistyped name stops the program before anything is sent.
    QString readableFile(int line, const QString& key, const QString& value) const {
        if (value.isEmpty()) {
            fail(line, key, u"a file name is needed"_s);
        }
        // A relative name resolves against the services file's folder, not the working directory.
        // An absolute name is kept as it is.
        const QString path = QFileInfo(QFileInfo(m_fileName).absoluteDir(), value).absoluteFilePath();
        const QFileInfo info(path);
        if (!info.exists()) {
            fail(line, key, path + u": no such file"_s);
        }
        if (!info.isFile() || !info.isReadable()) {
            fail(line, key, path + u": not a file this program can read"_s);
        }
        return path;
    }

    // Walks the lines once, tracking the current section. Lines that start with ';' or '#' are
    // skipped whole, so a comment cannot follow a value on the same line. Each header may appear
    // once, and each key once per section.
    void read(const QStringList& lines) {
        // Accepts [Service1] to [Service12] in any case; [Service0] and [Service13] fail the
        // pattern.
        static const QRegularExpression sectionName(u"^\\[Service([1-9]|1[0-2])\\]$"_s,
                                                    QRegularExpression::CaseInsensitiveOption);
        std::map<int, Section> sections;
        Section* section = nullptr;
        int lineNumber = 0;
        for (const QString& raw : lines) {
            // Counted before any line is skipped, so reported lines match the file's own
            // numbering.
            ++lineNumber;
            const QString line = trimBlanks(raw);
            if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
                continue;
            }
            if (line.startsWith(u'[')) {
                const QRegularExpressionMatch m = sectionName.match(line);
                if (!m.hasMatch()) {
                    fail(lineNumber, QString(),
                         u"unknown section %1 (sections are [Service1] to [Service12])"_s.arg(shownLine(line)));
                }
                const int service = m.captured(1).toInt();
                if (const auto seen = sections.find(service); seen != sections.end()) {
                    fail(lineNumber, QString(),
                         u"[Service%1] again; it began at line %2 already"_s.arg(service).arg(seen->second.line));
                }
                // The pointer stays valid as later sections are inserted, since std::map does not
                // move its elements.
                section = &sections[service];
                section->service = service;
                section->line = lineNumber;
                serviceRecordType& s = m_table[service];
                // Only a record with neither address nor port gets these starting values. A record
                // the table already filled keeps its values, and keys that follow overwrite
                // either.
                if (s.ip.isEmpty() && s.port == 0) {
                    s.port = 444;
                    s.maxChars = 999;
                    s.splitChars = 999;
                }
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0) {
                fail(lineNumber, QString(), u"a line without '=': %1"_s.arg(shownLine(line)));
            }
            // The key is everything before the first '='; the value keeps any later '=' signs.
            const QString written = trimBlanks(line.left(equals));
            // Case-insensitive lookup. From here on, key refers to the documented spelling, so
            // "PORT" is recorded and set as "port".
            const auto known = std::find_if(keyNames.begin(), keyNames.end(), [&](const QString& k) {
                return k.compare(written, Qt::CaseInsensitive) == 0;
            });
            if (known == keyNames.end()) {
                fail(lineNumber, written,
                     u"no such key (name, address, alternate, port, maxChars, splitChars, reverse, "
                     u"beforePage, tls, tlsTrust, tlsName, tlsCertificate, tlsKey, pagersPerTransaction, "
                     u"pipelining)"_s);
            }
            const QString& key = *known;
            // The key is checked as known first, so a misspelt key before any section is reported
            // as unknown.
            if (section == nullptr) {
                fail(lineNumber, key, u"a key before the first [ServiceN] section"_s);
            }
            if (const auto seen = section->keys.find(key); seen != section->keys.end()) {
                fail(lineNumber, key, u"given again; line %1 gives it already"_s.arg(seen->second));
            }
            // Recorded before set() runs, so the section checks after the loop can tell which
            // values the file gave.
            section->keys.emplace(key, lineNumber);
            set(lineNumber, section->service, key, trimBlanks(line.mid(equals + 1)));
        }
        // These run after the last line because a section's keys may come in any order. Sections
        // go in ascending service number.
        for (const auto& [n, given] : sections) {
            checkChunkSize(given);
            checkClientCertificate(given);
        }
    }

private:
    // A page is never longer than the message it is cut from. Says which of the two values the file
    // gave and which it left to the build.
    void checkChunkSize(const Section& given) const {
        // Checks the final record, whatever mix of file and table values it holds. Example: a new
        // section gets splitChars 999 at its header, so a file that gives only maxChars 160 fails
        // at the maxChars line and is asked for splitChars too.
        const serviceRecordType& s = m_table[given.service];
        if (s.splitChars <= s.maxChars) {
            return;
        }
        const auto split = given.keys.find(u"splitChars"_s);
        const auto max = given.keys.find(u"maxChars"_s);
        // When the file gave both, the error is reported at the splitChars line.
        if (split != given.keys.end() && max != given.keys.end()) {
            fail(split->second, u"splitChars"_s,
                 u"splitChars (%1) must not be greater than maxChars (%2)"_s.arg(s.splitChars).arg(s.maxChars));
        }
        if (split == given.keys.end() && max == given.keys.end()) {
            return; // the build's own values, which the build has checked
        }
        if (max != given.keys.end()) {
            fail(max->second, u"maxChars"_s,
                 u"maxChars (%1) is less than the characters per page this service was built with (splitChars "
                 u"%2); give splitChars too, at most %1"_s.arg(s.maxChars)
                     .arg(s.splitChars));
        }
        // Only splitChars came from the file.
        fail(split->second, u"splitChars"_s,
             u"splitChars (%1) is greater than the message length this service was built with (maxChars %2); "
             u"give maxChars too, at least %1"_s.arg(s.splitChars)
                 .arg(s.maxChars));
    }

    // A client certificate is shown with its key, or not at all.
    void checkClientCertificate(const Section& given) const {
        const TlsSettings& tls = m_table[given.service].tls;
        // Passes when both are empty or both are set; only a lone certificate or a lone key fails.
        if (tls.certificateFile.isEmpty() == tls.keyFile.isEmpty()) {
            return;
        }
        const bool certificateGiven = !tls.certificateFile.isEmpty();
        const auto at = given.keys.find(certificateGiven ? u"tlsCertificate"_s : u"tlsKey"_s);
        // Reports at the line that gave the lone file. When that value did not come from this
        // section, it falls back to the section's header line.
        fail(at != given.keys.end() ? at->second : given.line, certificateGiven ? u"tlsCertificate"_s : u"tlsKey"_s,
             certificateGiven ? u"a client certificate needs its key (tlsKey)"_s
                              : u"a key needs its client certificate (tlsCertificate)"_s);
    }

    QString m_fileName;
    ServiceTable& m_table;
};

} // namespace

// Prefers services.ini beside the program, then the system file. An empty result means neither is
// present.
QString findServicesFile(const QString& programDirectory, const QString& systemFile) {
    return findSiteFile(programDirectory, u"services.ini"_s, systemFile);
}

// A UserFileError is rethrown as a ServicesFileError with the same text.
void readServicesFile(const QString& fileName, ServiceTable& table) {
    UserText text;
    try {
        text = readUserTextFile(fileName, UserFileBound::services);
    } catch (const UserFileError& e) {
        throw ServicesFileError(e.text());
    }
    // Parsing starts from the table's current values, which the file only overrides. A failure
    // part way through leaves the caller's table untouched.
    ServiceTable updated = table;
    Reader(fileName, updated).read(text.lines);
    // Runs on the finished copy, once every address and alternate has passed its check.
    splitIPintoParts(updated);
    table = updated;
}

} // namespace corvane
