// corvane-page: pages from scripts, cron jobs and monitoring systems with the same engine, contacts
// table, built-in services, settings file and activity log as the desktop program.
#include "app/cli/contactsTable.h"
#include "app/cli/exitStatus.h"
#include "app/cli/outputFile.h"
#include "app/cli/program.h"
#include "app/cli/startUp.h"
#include "app/cli/terminal.h"
#include "app/programs/programs.h"
#include "contacts/contactsCursor.h"
#include "contacts/contactsStore.h"
#include "engine/engineOutputs.h"
#include "engine/eventLoopDeferredRequests.h"
#include "engine/pagingEngine.h"
#include "engine/recipientSelection.h"
#include "engine/servicesFile.h"
#include "engine/snppCommands.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/longTimeFormat.h"
#include "platform/operatorDialogs.h"
#include "platform/userFile.h"
#include "settings/activityLog.h"
#include "settings/settings.h"
#include "transport/guardedTcpEvents.h"
#include "transport/socketClient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace Qt::Literals::StringLiterals;

#ifndef CORVANE_SYSTEM_CONTACTS_FILE
#define CORVANE_SYSTEM_CONTACTS_FILE "/etc/corvane/contacts.ini"
#endif
#ifndef CORVANE_SYSTEM_SERVICES_FILE
#define CORVANE_SYSTEM_SERVICES_FILE "/etc/corvane/services.ini"
#endif

namespace corvane::programs {

namespace {

constexpr int exitPaged = cli::code(cli::ExitStatus::Done);
constexpr int exitNotPaged = cli::code(cli::ExitStatus::NotEveryone);
constexpr int exitUsage = cli::code(cli::ExitStatus::Usage);

using cli::printLine;

void printJson(FILE* out, const QJsonObject& object) {
    cli::printDataBytes(out, QJsonDocument(object).toJson(QJsonDocument::Compact));
    // A program reading the lines through a pipe learns of each recipient as it happens.
    std::fflush(out);
}

// ISO 8601 in local time with its offset from UTC, "+00:00" included (Qt writes "Z" for that).
QString localTimeWithOffset(const QDateTime& when) {
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return when.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + (offset < 0 ? u'-' : u'+') +
           QString::number(minutes / 60).rightJustified(2, u'0') + u':' +
           QString::number(minutes % 60).rightJustified(2, u'0');
}

// A pager ID typed in has no name of its own: the ID says who it was.
QString whoWasChosen(const RecipientOutcome& outcome) {
    return outcome.name == directIdEntryMarker ? outcome.pagerId : outcome.name;
}

// Results lines go to standard output as they come (or, for --json, one object per recipient);
// status texts and left-out recipients to standard error. The end of the job ends the event loop.
class ConsoleOutputs final : public EngineOutputs {
public:
    ConsoleOutputs(bool json, const cli::Streams& streams)
        : m_json(json)
        , m_out(streams.out)
        , m_err(streams.err)
        , m_messages(u"corvane-page"_s, streams.err) {}

    std::optional<JobReport> report;
    bool explained = false; // a reason for not paging someone is out already
    std::vector<RecipientOutcome> outcomes;

    void setStatusText(const QString& text) override {
        if (!text.isEmpty()) {
            explained = true;
            printLine(m_err, u"status: "_s + text);
        }
    }
    void setPhaseWord(const QString&) override {}
    void clearResults() override {}
    void appendResult(const QString& line) override {
        if (!m_json) {
            printLine(m_out, line);
        }
    }
    void showResults() override {}
    void setBanner(const QString&) override {}
    void recipientOutcome(const RecipientOutcome& outcome) override {
        outcomes.push_back(outcome);
        if (m_json) {
            QJsonObject line{{u"name"_s, whoWasChosen(outcome)},
                             {u"pager"_s, outcome.pagerId},
                             {u"service"_s, outcome.service},
                             {u"paged"_s, outcome.paged}};
            if (!outcome.paged) {
                line.insert(u"reason"_s, outcome.reason);
            }
            line.insert(u"time"_s, localTimeWithOffset(QDateTime::currentDateTime()));
            printJson(m_out, line);
        }
        if (outcome.paged) {
            return;
        }
        explained = true;
        m_messages.say(u"not paged: "_s + whoWasChosen(outcome) + u" ("_s + outcome.reason + u')');
    }
    void holdRefused(const QString& serviceName, const QString& reply) override {
        m_messages.say(u"hold refused by "_s + serviceName + u" ("_s + reply + u"); paged at once"_s);
    }
    void jobEnded(const JobReport& ended) override {
        report = ended;
        QCoreApplication::exit(0);
    }

    FILE* out() const { return m_out; }
    FILE* err() const { return m_err; }
    const cli::Messages& messages() const { return m_messages; }

private:
    bool m_json;
    FILE* m_out;
    FILE* m_err;
    cli::Messages m_messages;
};

// Nobody is there to click OK: messages go to standard error.
class ConsoleDialogs final : public OperatorDialogs {
public:
    explicit ConsoleDialogs(FILE* err)
        : m_err(err) {}
    void showMessage(const QString& text) override { printLine(m_err, text); }
    bool confirm(const QString&, const QString&) override { return false; }
    void beep() override {}

private:
    FILE* m_err;
};

// Reads the message from standard input, giving up as soon as it is longer than can be paged (an
// endless stream must not be read for ever). One trailing line end, as echo and editors add, is
// not part of the message.
std::optional<QString> readMessage(FILE* in, QString& error) {
    QStringDecoder decoder(QStringDecoder::System);
    QString text;
    char buffer[4096];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n > 0) {
            text += decoder.decode(QByteArrayView(buffer, static_cast<qsizetype>(n)));
        }
        if (text.size() > messageMaxLength + 2) {
            error = u"the message on standard input is longer than %1 characters; at most %1 can be paged"_s.arg(
                messageMaxLength);
            return std::nullopt;
        }
        if (n < sizeof buffer) {
            if (std::ferror(in)) {
                error = u"cannot read the message from standard input"_s;
                return std::nullopt;
            }
            if (std::feof(in)) {
                break;
            }
        }
    }
    if (text.endsWith(u'\n')) {
        text.chop(text.endsWith(u"\r\n"_s) ? 2 : 1);
    }
    return text;
}

// The names in their order, each once without regard to case.
QStringList withoutRepeats(const QStringList& names) {
    QStringList distinct;
    QSet<QString> seen;
    seen.reserve(names.size());
    for (const QString& name : names) {
        if (!seen.contains(name.toCaseFolded())) {
            seen.insert(name.toCaseFolded());
            distinct.append(name);
        }
    }
    return distinct;
}

struct Request {
    RecipientSelection selection;
    QString hold;
    QStringList names; // the contacts chosen by name (--to, --to-file), in the order given
};

// What the command line asks for, taken from the parser before any file is read.
struct PageOptions {
    QStringList to;
    std::optional<QString> toFile;
    std::optional<QString> group;
    std::optional<QString> id;
    std::optional<QString> hold;
    bool failedFile = false;
    QStringList positional;

    static PageOptions of(const QCommandLineParser& parser) {
        const auto given = [&](const QString& option) {
            return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
        };
        return {parser.values(u"to"_s),
                given(u"to-file"_s),
                given(u"group"_s),
                given(u"id"_s),
                given(u"hold"_s),
                parser.isSet(u"failed-file"_s),
                parser.positionalArguments()};
    }
    bool messageFromInput() const { return positional.isEmpty() || positional.first() == u"-"_s; }
};

// What the options name to be read: the names of a --to-file, and the message when it comes from
// standard input. Read once, before the request is made of them.
struct PageInputs {
    QStringList listedNames;
    QString message;
};

// The mistakes the options show by themselves, before anything is read (standard input waits for
// nobody who mistyped a group).
void checkOptions(const PageOptions& options) {
    const bool byName = !options.to.isEmpty() || options.toFile.has_value();
    if (int(byName) + int(options.group.has_value()) + int(options.id.has_value()) != 1) {
        throw cli::UsageError(u"choose the recipients one way: --to NAME (once or more) and --to-file FILE, --group "
                              u"N or --id PAGERID"_s);
    }
    if (options.id && options.failedFile) {
        throw cli::UsageError(u"--failed-file lists contacts by name; a pager ID given with --id has none"_s);
    }
    if (options.group) {
        bool ok = false;
        const int group = options.group->toInt(&ok);
        if (!ok || group < 1 || group > groupCount) {
            throw cli::UsageError(u"--group takes a group number from 1 to 10"_s);
        }
    }
    if (options.id) {
        if (options.id->size() > pagerIdMaxLength) {
            throw cli::UsageError(u"--id takes a pager ID of at most %1 characters"_s.arg(pagerIdMaxLength));
        }
        if (!isPagerId(*options.id)) {
            throw cli::UsageError(u"--id takes a pager ID as one word, without blanks or control characters: "_s +
                                  notAPagerIdReason(*options.id));
        }
    }
    if (options.hold) {
        static const QRegularExpression twelveDigits(u"^[0-9]{12}$"_s);
        if (!twelveDigits.match(*options.hold).hasMatch()) {
            throw cli::UsageError(u"--hold takes the delivery time as 12 digits, YYMMDDHHMMSS"_s);
        }
    }
    if (options.positional.size() > 1) {
        throw cli::UsageError(
            u"give the message as one argument (quote it), or \"-\" to read it from standard input"_s);
    }
}

// Reads what the options name: the --to-file as every user's file is read (UTF-8, or Windows-1252
// when it is not UTF-8), one name a line with blank lines left out; the message from standard input.
PageInputs readInputs(const PageOptions& options, FILE* in) {
    PageInputs inputs;
    if (options.toFile) {
        try {
            const UserText text = readUserTextFile(*options.toFile, UserFileBound::namesList);
            for (const QString& line : text.lines) {
                if (!line.trimmed().isEmpty()) {
                    inputs.listedNames.append(line);
                }
            }
        } catch (const UserFileError& e) {
            throw cli::UsageError(u"--to-file "_s + e.text());
        }
    }
    if (options.messageFromInput()) {
        QString error;
        const std::optional<QString> text = readMessage(in, error);
        if (!text) {
            throw cli::UsageError(error);
        }
        inputs.message = *text;
    } else {
        inputs.message = options.positional.first();
    }
    return inputs;
}

// The request the options and what they named make: the recipients as a selection made with the
// builders the desktop program uses. Nothing is read or written here.
Request requestOf(const PageOptions& options, const PageInputs& inputs) {
    if (inputs.message.size() > messageMaxLength) {
        throw cli::UsageError(u"the message is %1 characters long; at most %2 can be paged"_s.arg(inputs.message.size())
                                  .arg(messageMaxLength));
    }
    // A name listed twice (in any case: names are unique without regard to case) is paged once. A
    // set, so that a list of many thousands is read in a moment.
    const QStringList distinct = withoutRepeats(options.to + inputs.listedNames);
    Request request;
    request.names = distinct;
    if (options.group) {
        request.selection = RecipientSelection::ofGroup(options.group->toInt(), inputs.message);
    } else if (options.id) {
        request.selection = RecipientSelection::ofPagerId(*options.id, inputs.message);
    } else if (distinct.size() == 1) {
        request.selection = RecipientSelection::ofContact(distinct.first(), inputs.message);
    } else if (distinct.size() > 1) {
        request.selection = RecipientSelection::ofTickedNames(distinct, inputs.message);
    } else {
        request.selection.message = inputs.message;
    }
    request.hold = options.hold.value_or(QString());
    return request;
}

// The exit status of a job that ran: 0 only when every chosen recipient was paged.
int exitStatusOf(const JobReport& report) {
    return report.allPaged() ? exitPaged : exitNotPaged;
}

QString finalWord(const JobReport& report) {
    switch (report.outcome) {
    case JobReport::Outcome::Success:
        return u"SUCCESS"_s;
    case JobReport::Outcome::Cancel:
        return u"CANCEL"_s;
    case JobReport::Outcome::Tally:
        return u"DONE"_s;
    case JobReport::Outcome::Fail:
        break;
    }
    return u"FAIL"_s;
}

// A pager ID typed in names no contact: it is paged without the table, so that a missing, unreadable
// or busy table cannot keep it from going out.
class NoContacts final : public ContactDirectory {
public:
    bool lookupContact(const QString&, LookedUpContact&) override { return false; }
    void readAllContacts(const std::function<void(const contactRecordType&)>&) override {}
    void readGroupMembers(int, const std::function<void(const contactRecordType&)>&) override {}
};

// The contacts table, opened only when the selection names contacts.
struct ContactsAccess {
    std::optional<cli::ContactsTable> table;
    std::unique_ptr<ContactDirectory> store;
    NoContacts none;

    ContactsAccess(bool needed, const QString& programDirectory, const ContactsStoreSetting& setting,
                   const std::function<void(const QString&)>& say) {
        if (!needed) {
            return;
        }
        table.emplace(programDirectory, setting, say);
        store = table->dataModule().directoryFor(table->cursor());
    }
    ContactDirectory& directory() { return store ? static_cast<ContactDirectory&>(*store) : none; }
};

// The last line of standard output: the outcome word, or for --json an object with the tally.
void printEnd(bool json, const ConsoleOutputs& outputs) {
    const QString word = outputs.report ? finalWord(*outputs.report) : u"FAIL"_s;
    if (!json) {
        printLine(outputs.out(), word);
        return;
    }
    int paged = 0;
    for (const RecipientOutcome& outcome : outputs.outcomes) {
        paged += outcome.paged ? 1 : 0;
    }
    const int total =
        outputs.report ? outputs.report->total + outputs.report->skipped : static_cast<int>(outputs.outcomes.size());
    printJson(outputs.out(), QJsonObject{{u"paged"_s, outputs.report ? outputs.report->sentOk : paged},
                                         {u"total"_s, std::max(total, static_cast<int>(outputs.outcomes.size()))},
                                         {u"outcome"_s, word}});
}

// Everyone chosen by name who was not paged, for --failed-file: those the engine reported as not
// paged, and any chosen name it said nothing of (a selection refused before anything was sent).
QStringList notPaged(const Request& request, const std::vector<RecipientOutcome>& outcomes) {
    QStringList failed;
    QSet<QString> listed;
    QSet<QString> accounted;
    for (const RecipientOutcome& outcome : outcomes) {
        accounted.insert(outcome.name.toCaseFolded());
        if (!outcome.paged && !listed.contains(outcome.name.toCaseFolded())) {
            listed.insert(outcome.name.toCaseFolded());
            failed.append(outcome.name);
        }
    }
    for (const QString& name : request.names) {
        const QString key = name.toCaseFolded();
        if (!accounted.contains(key) && !listed.contains(key)) {
            listed.insert(key);
            failed.append(name);
        }
    }
    return failed;
}

// A list written in an editor may keep blanks at the end of a line: a name that names no contact
// as it stands is taken without them when that names one. Only such names cost a lookup more.
void dropTrailingBlanks(Request& request, ContactDirectory& contacts) {
    const auto resolved = [&](const QString& name) {
        qsizetype end = name.size();
        while (end > 0 && (name[end - 1] == u' ' || name[end - 1] == u'\t')) {
            --end;
        }
        LookedUpContact found;
        if (end == name.size() || end == 0 || contacts.lookupContact(name, found) ||
            !contacts.lookupContact(name.left(end), found)) {
            return name;
        }
        return name.left(end);
    };
    RecipientSelection& s = request.selection;
    if (!s.tickedNames.isEmpty()) {
        for (QString& name : s.tickedNames) {
            name = resolved(name);
        }
        s.tickedNames = withoutRepeats(s.tickedNames);
        request.names = s.tickedNames;
    } else if (request.names.size() == 1) {
        s.toMarker = resolved(s.toMarker);
        request.names = {s.toMarker};
    }
}

struct PageResult {
    int status = exitNotPaged;
    std::vector<RecipientOutcome> outcomes;
    // Everyone chosen is known, so the list of those not paged is whole: always for names given;
    // for a group only once it was read and the job came to its end.
    bool chosenKnown = false;
};

PageResult runJob(Request& request, const Settings& settings, const ServiceTable& services, bool json,
                  ConsoleOutputs& outputs, const QString& programDirectory, const ContactsStoreSetting& storeSetting) {
    ContactsAccess contacts(request.selection.toMarker != directIdEntryMarker, programDirectory, storeSetting,
                            [&outputs](const QString& text) { outputs.messages().say(text); });
    ContactDirectory& store = contacts.directory();
    if (!request.names.isEmpty()) {
        dropTrailingBlanks(request, store);
    }
    SocketClient client;
    EventLoopDeferredRequests deferred;
    SystemClock clock;
    const LongTimeFormat timeFormat = LongTimeFormat::fromLocale(QLocale::system());
    const ActivityLog log(settings, clock, timeFormat);
    PagingEngine engine(EngineWiring{client, outputs, store, deferred, settings, log, clock, timeFormat, nullptr});
    deferred.setEngine(&engine);
    std::optional<Error> failure;
    GuardedTcpEvents guarded(engine, [&](const Error& e) {
        failure = e;
        QCoreApplication::exit(0);
    });
    client.setEvents(&guarded);
    // Stopped mid-job (Ctrl-C, timeout, a service manager, a closed terminal), the job ends as a
    // Cancel of everything left: everyone is named, the tally printed, the list and the log written.
    const auto stop = cli::stopJobOnSignals(engine, nullptr);
    engine.serviceTable() = services;
    engine.prepareSendJob();
    engine.setHoldValue(request.hold);

    RecipientSelection selection = request.selection;
    selection.fromSendButton = false; // keeps the hold value
    engine.sendButtonClick(selection);
    if (engine.isIdle() && !outputs.report) {
        // Nothing was started: the Send command refused the selection (its text is out already),
        // or nobody in it could be paged.
        if (!outputs.explained) {
            outputs.messages().say(u"nobody in the selection can be paged"_s);
        }
        if (json) {
            printEnd(json, outputs);
        }
        return {exitUsage, outputs.outcomes, true};
    }

    QTimer timer;
    timer.callOnTimeout(&timer, [&] { engine.Timer1Timer(); });
    timer.start(333);
    if (!outputs.report) {
        QCoreApplication::exec();
    }
    if (failure) {
        throw *failure;
    }
    if (!outputs.report) {
        outputs.messages().say(u"the job ended without an outcome"_s);
        if (json) {
            printEnd(json, outputs);
        }
        return {exitNotPaged, outputs.outcomes};
    }
    printEnd(json, outputs);
    return {exitStatusOf(*outputs.report), outputs.outcomes, true};
}

// A table that cannot be read (a stored value of the wrong kind, a missing file) is reported with
// what the table engine says about it, never by ending the program abruptly; what was known of the
// recipients by then still counts.
PageResult pageFromCommandLine(Request& request, const Settings& settings, const ServiceTable& services, bool json,
                               const cli::Environment& environment, const ContactsStoreSetting& store) {
    ConsoleOutputs outputs(json, environment.streams);
    try {
        return runJob(request, settings, services, json, outputs, environment.programDirectory, store);
    } catch (const Error& e) {
        outputs.messages().say(e.text());
        if (json) {
            printEnd(json, outputs);
        }
        return {exitNotPaged, outputs.outcomes};
    }
}

class PageProgram final : public cli::Program {
public:
    QString name() const override { return u"corvane-page"_s; }
    QString description() const override {
        return u"Pages contacts of the Corvane contacts table, a group, or a pager ID, through the built-in paging "
               "services.\nThe message is the argument, or standard input when it is \"-\" or left out."_s;
    }
    QList<QCommandLineOption> options() const override {
        return {
            {u"to"_s, u"Page the contact NAME; give it more than once to page several."_s, u"NAME"_s},
            {u"group"_s, u"Page every member of group N (1 to 10)."_s, u"N"_s},
            {u"id"_s, u"Page PAGERID directly through service 1."_s, u"PAGERID"_s},
            {u"to-file"_s, u"Page the contacts named in FILE, one name a line (with --to, those too)."_s, u"FILE"_s},
            {u"hold"_s, u"Ask for delivery at YYMMDDHHMMSS."_s, u"YYMMDDHHMMSS"_s},
            {u"failed-file"_s,
             u"Write the names of the contacts that were not paged to FILE, one a line (empty when all were); "
             "--to-file FILE pages them again."_s,
             u"FILE"_s},
            {u"json"_s, u"Write JSON Lines instead of the results lines: an object for each recipient as it is known, "
                        "then one with the tally."_s},
            {u"services"_s,
             u"Read the paging services from FILE instead of services.ini beside the program or /etc/corvane."_s,
             u"FILE"_s},
            cli::contactsServerOption(),
            {u"C"_s,
             u"Run as if started in DIR: the settings file and the log folder are taken there, and a relative "
             "--to-file or --failed-file (for cron, which starts programs in /)."_s,
             u"DIR"_s},
        };
    }
    QList<cli::Positional> positionals() const override {
        return {{u"message"_s, u"The message, or \"-\" for standard input."_s, u"[MESSAGE | -]"_s}};
    }
    cli::ExitStatus run(const QCommandLineParser& parser, cli::Environment& environment) override {
        return static_cast<cli::ExitStatus>(page(parser, environment));
    }

private:
    static int page(const QCommandLineParser& parser, cli::Environment& environment);
};

// Before anything is read: every relative path (settings, logs) is then DIR's, and nothing is
// created where the program was really started.
void enterDirectory(const QString& directory) {
    const QFileInfo info(directory);
    const QString problem = !info.exists()                               ? u"no such directory"_s
                            : !info.isDir()                              ? u"not a directory"_s
                            : !info.isReadable() || !info.isExecutable() ? u"cannot be read"_s
                            : !QDir::setCurrent(directory)               ? u"cannot be entered"_s
                                                                         : QString();
    if (!problem.isEmpty()) {
        throw cli::UsageError(u"-C "_s + directory + u": "_s + problem);
    }
}

// The services are settled before anything is sent: a faulty file stops the program whole.
ServiceTable readServices(const QCommandLineParser& parser, const QString& programDirectory) {
    // An empty value is a script's unset variable, not a wish for the built-in services.
    if (parser.isSet(u"services"_s) && parser.value(u"services"_s).isEmpty()) {
        throw cli::UsageError(u"--services needs a file name"_s);
    }
    ServiceTable services;
    fillBuiltinServiceTable(services);
    const QString servicesFile =
        parser.isSet(u"services"_s)
            ? parser.value(u"services"_s)
            : findServicesFile(programDirectory, QString::fromUtf8(CORVANE_SYSTEM_SERVICES_FILE));
    if (!servicesFile.isEmpty()) {
        try {
            readServicesFile(servicesFile, services);
        } catch (const Error& e) {
            throw cli::UsageError(e.text());
        }
    }
    return services;
}

int PageProgram::page(const QCommandLineParser& parser, cli::Environment& environment) {
    const cli::Messages messages = environment.messages(u"corvane-page"_s);
    if (parser.isSet(u"C"_s)) {
        enterDirectory(parser.value(u"C"_s));
    }
    const PageOptions options = PageOptions::of(parser);
    checkOptions(options);
    ConsoleDialogs dialogs(environment.streams.err);
    Settings settings;
    readSettings(settings, dialogs); // a settings file that cannot be read is an Error: exit status 1
    Request request = requestOf(options, readInputs(options, environment.streams.in));
    const ServiceTable services = readServices(parser, environment.programDirectory);
    const ContactsStoreSetting store =
        cli::contactsStoreOf(parser, environment.programDirectory, QString::fromUtf8(CORVANE_SYSTEM_CONTACTS_FILE));
    // The list of those not paged must be writable before anyone is paged: a script that pages
    // them again relies on it. It replaces the old list only when it is complete.
    const bool json = parser.isSet(u"json"_s);
    std::optional<cli::OutputFile> failedFile;
    if (options.failedFile) {
        QString problem;
        failedFile = cli::OutputFile::prepare(parser.value(u"failed-file"_s), problem);
        if (!failedFile) {
            throw cli::UsageError(u"--failed-file "_s + parser.value(u"failed-file"_s) + u": "_s + problem);
        }
    }
    PageResult result;
    if (request.names.isEmpty() && request.selection.toMarker.isEmpty()) {
        // A --to-file that names nobody (the list of a run that paged everyone): nothing to do.
        messages.say(u"--to-file "_s + parser.value(u"to-file"_s) + u" names nobody; nothing to page"_s);
        result.status = exitPaged;
        if (json) {
            printJson(environment.streams.out,
                      QJsonObject{{u"paged"_s, 0}, {u"total"_s, 0}, {u"outcome"_s, u"DONE"_s}});
        }
    } else {
        result = pageFromCommandLine(request, settings, services, json, environment, store);
    }
    if (!failedFile) {
        return result.status;
    }
    if (!result.chosenKnown && request.names.isEmpty()) {
        // Who the group holds was never read whole: any list would say more than is known, and
        // an empty one would say that everyone was paged.
        failedFile->withdraw();
        messages.say(u"--failed-file "_s + failedFile->path() +
                     u" not written (and any old one removed): who was chosen is not known"_s);
        return result.status == exitPaged ? exitNotPaged : result.status;
    }
    QByteArray listed;
    for (const QString& name : notPaged(request, result.outcomes)) {
        listed += name.toUtf8() + '\n';
    }
    QString problem;
    if (!failedFile->commit(listed, problem)) {
        messages.say(u"--failed-file "_s + failedFile->path() + u": "_s + problem);
        return result.status == exitPaged ? exitNotPaged : result.status;
    }
    return result.status;
}

} // namespace

std::unique_ptr<cli::Program> pageProgram() {
    return std::make_unique<PageProgram>();
}

} // namespace corvane::programs
