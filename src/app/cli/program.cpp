/*
 * Parses a program's command line with QCommandLineParser, answers help and version, and turns the
 * outcome into an exit status. runMain prepares the process and the Qt application, then
 * runProgram parses the program's own options. A CommandsProgram leaves everything after its first
 * positional argument untouched, finds the command by name and parses the rest with a second
 * parser of its own. UsageError gives the usage status and any other Error gives NotEveryone, both
 * said on standard error after the program's name.
 */
#include "app/cli/program.h"

#include "app/cli/startUp.h"

#include <QCoreApplication>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace corvane::cli {

namespace {

// "a, b or c" and "a, b and c".
QString spokenList(const QStringList& words, const QString& last) {
    // An empty list gives an empty string, and one word comes back alone; {"list", "add",
    // "remove"} with "or" gives "list, add or remove".
    if (words.size() < 2) {
        return words.join(QString());
    }
    return words.mid(0, words.size() - 1).join(u", "_s) + u' ' + last + u' ' + words.last();
}

// The parser's help names the executable it was started as; the program's own name is shown,
// also for a run inside another process.
QString helpFor(const QCommandLineParser& parser, const QString& shownName) {
    // The pattern is compiled once and replaces only the first word after "Usage: " at the start
    // of the help, where the parser names the executable.
    static const QRegularExpression usage(u"^Usage: \\S+"_s);
    return parser.helpText().replace(usage, u"Usage: "_s + shownName);
}

void describe(QCommandLineParser& parser, const QList<QCommandLineOption>& options,
              const QList<Positional>& positionals) {
    parser.addOptions(options);
    for (const Positional& p : positionals) {
        parser.addPositionalArgument(p.name, p.description, p.syntax);
    }
}

} // namespace

QList<Positional> CommandsProgram::positionals() const {
    QStringList names;
    for (const auto& command : m_commands) {
        names.append(command->name());
    }
    return {{u"command"_s, spokenList(names, u"or"_s) + u", and its arguments."_s, u"COMMAND [ARGUMENT...]"_s}};
}

QString CommandsProgram::commandsText(const QString& introduction) const {
    QString text = introduction + u"\n"_s;
    for (const auto& command : m_commands) {
        // Synopses are padded to 46 characters so that the descriptions form a column; a longer
        // synopsis is not cut and pushes its description further right.
        text += u"\n  "_s + command->synopsis().leftJustified(46) + u' ' + command->description();
    }
    return text;
}

ExitStatus CommandsProgram::run(const QCommandLineParser& parser, Environment& environment) {
    QStringList names;
    for (const auto& command : m_commands) {
        names.append(command->name());
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) {
        throw UsageError(u"say what to do: "_s + spokenList(names, u"or"_s));
    }
    const auto found = std::find_if(m_commands.begin(), m_commands.end(),
                                    [&](const auto& command) { return command->name() == arguments.first(); });
    if (found == m_commands.end()) {
        throw UsageError(
            u"'%1' is not a command; the commands are %2"_s.arg(arguments.first(), spokenList(names, u"and"_s)));
    }
    Command& command = **found;
    // For example "corvane-contacts remove": it stands as the command parser's first argument and
    // is what the command's help shows.
    const QString shownName = name() + u' ' + command.name();
    QCommandLineParser commandParser;
    commandParser.setApplicationDescription(command.description());
    const QCommandLineOption help = commandParser.addHelpOption();
    describe(commandParser, command.options(), command.positionals());
    // The command gets every argument after its name. Because the program's parser left options
    // after the command as positionals, the command's own options reach this parser.
    if (!commandParser.parse(QStringList{shownName} + arguments.mid(1))) {
        throw UsageError(command.name() + u": "_s + commandParser.errorText());
    }
    // --help-all is looked up by name because the only option object held is the one addHelpOption
    // returned.
    if (commandParser.isSet(help) || commandParser.isSet(u"help-all"_s)) {
        printText(environment.streams.out, helpFor(commandParser, shownName));
        return ExitStatus::Done;
    }
    return command.run(commandParser, environment);
}

int runProgram(Program& program, const QStringList& arguments, Environment& environment) {
    const Messages messages = environment.messages(program.name());
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    describe(parser, program.options(), program.positionals());
    if (program.takesCommands()) {
        // Without this, options after the command name would be parsed here and rejected as
        // unknown instead of being left to the command.
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    }
    if (!parser.parse(QStringList{program.name()} + arguments)) {
        messages.say(parser.errorText());
        return code(ExitStatus::Usage);
    }
    if (parser.isSet(help) || parser.isSet(u"help-all"_s)) {
        printText(environment.streams.out, helpFor(parser, program.name()));
        return code(ExitStatus::Done);
    }
    if (parser.isSet(version)) {
        printText(environment.streams.out, program.name() + u' ' + QStringLiteral(CORVANE_VERSION) + u'\n');
        return code(ExitStatus::Done);
    }
    try {
        return code(program.run(parser, environment));
    } catch (const UsageError& e) {
        messages.say(e.text());
        return code(ExitStatus::Usage);
    } catch (const Error& e) {
        messages.say(e.text());
        return code(ExitStatus::NotEveryone);
    }
}

int runMain(int argc, char** argv, Program& program) {
    prepareProcess();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(program.name());
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    Environment environment;
    environment.programDirectory = QCoreApplication::applicationDirPath();
    const int status = runProgram(program, QCoreApplication::arguments().mid(1), environment);
    std::fflush(stdout);
    return status;
}

} // namespace corvane::cli
