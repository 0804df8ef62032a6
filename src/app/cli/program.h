#pragma once

#include "app/cli/exitStatus.h"
#include "app/cli/terminal.h"
#include "platform/error.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <vector>

namespace corvane::cli {

// Where a program's text goes and comes from: the process's own streams, or a test's files.
struct Streams {
    FILE* in = stdin;
    FILE* out = stdout;
    FILE* err = stderr;
};

// What a run of a program is given besides its arguments.
struct Environment {
    Streams streams;
    // The directory of the program: the contacts table, services.ini.
    QString programDirectory;

    // The program's messages on its standard error ("corvane-page: ...").
    Messages messages(const QString& program) const { return Messages(program, streams.err); }
};

// A mistake in the command line, found before anything was done: the message, then exit status 2.
class UsageError : public Error {
public:
    using Error::Error;
};

// An argument a program or a command takes without an option: its name, its help text and how the
// usage line shows it.
struct Positional {
    QString name;
    QString description;
    QString syntax;
};

// One command-line program: what it takes, and what it does with it. Its run throws UsageError for
// a usage mistake (exit status 2) and corvane::Error for anything else that stops it (1); both
// are said on standard error after the program's name.
class Program {
public:
    virtual ~Program() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QList<QCommandLineOption> options() const { return {}; }
    virtual QList<Positional> positionals() const { return {}; }
    // True when everything after the first argument that is not an option is left to that argument
    // (a command of its own, with its own options).
    virtual bool takesCommands() const { return false; }
    virtual ExitStatus run(const QCommandLineParser& parser, Environment& environment) = 0;
};

// One verb of a program of commands (corvane-contacts list, add, ...): its own options and
// arguments, parsed after the verb.
class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    // The command as its usage line shows it: "remove NAME".
    virtual QString synopsis() const = 0;
    virtual QString description() const = 0;
    virtual QList<QCommandLineOption> options() const { return {}; }
    virtual QList<Positional> positionals() const { return {}; }
    virtual ExitStatus run(const QCommandLineParser& parser, Environment& environment) = 0;
};

// A program whose first argument names one of its commands.
class CommandsProgram : public Program {
public:
    QList<Positional> positionals() const override;
    bool takesCommands() const final { return true; }
    ExitStatus run(const QCommandLineParser& parser, Environment& environment) final;

protected:
    void addCommand(std::unique_ptr<Command> command) { m_commands.push_back(std::move(command)); }
    const std::vector<std::unique_ptr<Command>>& commands() const { return m_commands; }
    // The introduction followed by one line for each command, for the program's description.
    QString commandsText(const QString& introduction) const;

private:
    std::vector<std::unique_ptr<Command>> m_commands;
};

// Runs a program with the arguments after its name: --help, --help-all and --version answered on
// standard output, a usage error said with the way to the help, and the exit status returned. The
// application's name and version must be set (startProgram does it).
int runProgram(Program& program, const QStringList& arguments, Environment& environment);

// What every program's main() does: prepares the process (descriptors 0 to 2, SIGPIPE), creates the
// application with the program's name and version, and runs it on the process's streams.
int runMain(int argc, char** argv, Program& program);

} // namespace corvane::cli
