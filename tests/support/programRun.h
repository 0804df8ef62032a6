#pragma once

#include "app/cli/program.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace corvane::test {

// What a command-line program printed and how it ended, run in this process.
struct ProgramRun {
    int exitCode = -1;
    QStringList out; // the lines of standard output
    QStringList err; // the lines of standard error
};

namespace detail {

inline QByteArray readBack(FILE* file) {
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
    std::fclose(file);
    return bytes;
}

} // namespace detail

// Runs the program with these arguments (without its name) on captured streams: standard input
// holds input, the table and services.ini are looked for in programDirectory.
inline ProgramRun runInProcess(cli::Program& program, const QStringList& arguments, const QString& programDirectory,
                               const QByteArray& input = {}) {
    cli::Environment environment;
    environment.streams.in = std::tmpfile();
    environment.streams.out = std::tmpfile();
    environment.streams.err = std::tmpfile();
    std::fwrite(input.constData(), 1, static_cast<std::size_t>(input.size()), environment.streams.in);
    std::rewind(environment.streams.in);
    environment.programDirectory = programDirectory;
    ProgramRun run;
    run.exitCode = cli::runProgram(program, arguments, environment);
    std::fclose(environment.streams.in);
    run.out = QString::fromLocal8Bit(detail::readBack(environment.streams.out)).split(u'\n', Qt::SkipEmptyParts);
    run.err = QString::fromLocal8Bit(detail::readBack(environment.streams.err)).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

} // namespace corvane::test
