// The command-line programs' shared layer, and the programs' command lines, in process.
#include "app/cli/exitStatus.h"
#include "app/cli/outputFile.h"
#include "app/cli/terminal.h"
#include "app/programs/programs.h"
#include "namedRows.h"
#include "printers.h"
#include "programRun.h"
#include "tempWorkingDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

// One printable case: `what` names the case for test::NamedByWhat, `text` is handed to
// cli::printable, and `shown` is the exact string it must return.
struct PrintableCase {
    const char* what;
    QString text;
    QString shown;
};

class Printable : public ::testing::TestWithParam<PrintableCase> {};

// What a server or a stored value holds reaches a terminal as text, never as a control sequence.
TEST_P(Printable, ShowsControlCharactersAsEscapes) {
    EXPECT_EQ(cli::printable(GetParam().text), GetParam().shown);
}

// The cases are set so that non-ASCII letters pass unchanged, while tab, CR and LF become
// backslash letters. ESC, DEL, the C1 control U+009B and NUL become \xHH with two hex digits. A
// single trailing CRLF is removed whole, so "250 OK\r\n" shows as "250 OK" and not "250 OK\r".
INSTANTIATE_TEST_SUITE_P(
    Texts, Printable,
    ::testing::Values(PrintableCase{"plain text and other letters", u"Zoë Ørsted, Женя"_s, u"Zoë Ørsted, Женя"_s},
                      PrintableCase{"a tab and line ends inside", u"a\tb\rc\nd"_s, u"a\\tb\\rc\\nd"_s},
                      PrintableCase{"an escape sequence", u"\x1b[2Jred"_s, u"\\x1b[2Jred"_s},
                      PrintableCase{"DEL and a C1 control", u"a\x7f\u009b"_s, u"a\\x7f\\x9b"_s},
                      PrintableCase{"one trailing line end is the line's own", u"250 OK\r\n"_s, u"250 OK"_s},
                      PrintableCase{"a NUL", QString(QChar(0)) + u"x"_s, u"\\x00x"_s}),
    test::NamedByWhat());

// Scripts tell outcomes apart by these numbers, so each status is pinned to its value: Done 0,
// NotEveryone 1, Usage 2.
TEST(ExitStatus, IsTheSameNumberInEveryProgram) {
    EXPECT_EQ(cli::code(cli::ExitStatus::Done), 0);
    EXPECT_EQ(cli::code(cli::ExitStatus::NotEveryone), 1);
    EXPECT_EQ(cli::code(cli::ExitStatus::Usage), 2);
}

// Each test gets a fresh temporary working directory, so relative names such as "list.txt" resolve
// inside it and no test sees another's files.
class OutputFileTest : public ::testing::Test {
protected:
    test::TempWorkingDir dir;
};

// A regular file is replaced whole, with its permissions, and only at commit; withdrawn, the old
// list goes and nothing new is left.
TEST_F(OutputFileTest, ARegularFileIsReplacedWholeOrWithdrawn) {
    // The old list starts with owner read and write only, so the check after commit shows the
    // replacement kept those permissions rather than taking defaults.
    dir.write(u"list.txt"_s, "old\n");
    QFile::setPermissions(dir.filePath(u"list.txt"_s), QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    // prepare only gets the output ready; the next check proves the old content is still there
    // until commit.
    std::optional<cli::OutputFile> file = cli::OutputFile::prepare(u"list.txt"_s, error);
    ASSERT_TRUE(file) << error.toStdString();
    EXPECT_EQ(dir.read(u"list.txt"_s), "old\n") << "untouched until the list is whole";
    ASSERT_TRUE(file->commit("Bob\nCy\n", error)) << error.toStdString();
    EXPECT_EQ(dir.read(u"list.txt"_s), "Bob\nCy\n");
    // For a file the current user owns, QFile reports the User bits as well as the Owner bits, so
    // the expected set names both.
    EXPECT_EQ(QFile::permissions(dir.filePath(u"list.txt"_s)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    // QDir::Hidden is included so that a dot-named temporary file left over by the commit would
    // also be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"list.txt"_s}) << "no leftovers";

    // A second prepare on the committed file is withdrawn without any commit, and the directory
    // must then be empty.
    std::optional<cli::OutputFile> again = cli::OutputFile::prepare(u"list.txt"_s, error);
    ASSERT_TRUE(again);
    again->withdraw();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(OutputFileTest, AFolderOrAPipeNobodyReadsIsRefused) {
    QDir().mkdir(u"folder"_s);
    // A FIFO made with mode 0600 and never opened for reading gives prepare a pipe that nobody
    // reads.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    QString error;
    EXPECT_FALSE(cli::OutputFile::prepare(u"folder"_s, error));
    EXPECT_EQ(error, u"a folder, not a file"_s);
    EXPECT_FALSE(cli::OutputFile::prepare(u"pipe"_s, error));
    EXPECT_EQ(error, u"a pipe that nobody reads"_s);
}

enum class Which { Page, Contacts, Gateway };

// Maps a Which value to a fresh program. Gateway breaks out of the switch into the final return,
// so every enumerator yields a program and no path falls off the end of the function.
std::unique_ptr<cli::Program> programOf(Which which) {
    switch (which) {
    case Which::Page:
        return programs::pageProgram();
    case Which::Contacts:
        return programs::contactsProgram();
    case Which::Gateway:
        break;
    }
    return programs::gatewayProgram();
}

// One refused command line. An empty `input` means nothing arrives on standard input, and
// `message` is the single line standard error must hold.
struct UsageCase {
    const char* what;
    Which program;
    QStringList args;
    QByteArray input; // standard input
    QString message;  // the whole of standard error
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {
protected:
    // Every run writes its settings file and logs into this directory, so nothing lands in the
    // real working directory.
    test::TempWorkingDir dir; // the settings file and the logs of a run are made here
};

// A command line that is no request is refused with exit status 2 and one line on standard error
// after the program's name, before anything is sent, read from a table or listened on; and the
// line shows what the user typed as text, never as the control characters it held.
TEST_P(UsageErrors, EndWithStatusTwoAndOneLine) {
    const UsageCase& c = GetParam();
    // Each case builds its program anew with programOf and runs it in this process, with the
    // temporary directory as its working directory.
    const test::ProgramRun run = test::runInProcess(*programOf(c.program), c.args, dir.path(), c.input);
    EXPECT_EQ(run.exitCode, cli::code(cli::ExitStatus::Usage));
    // Comparing against a one-element list checks that standard error holds exactly that one line,
    // nothing before or after it.
    EXPECT_EQ(run.err, QStringList{c.message});
    // Standard output must stay empty, which shows the refusal came before any work that prints.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.join(u'\n').toStdString();
}

// The limits the cases test: "--group 11" with no message is refused even though the message would
// come from standard input. A 1200-byte standard input exceeds the 999-character limit. Port 70000
// is just past 65535. An escape sequence typed in a file name or command comes back as \x1b text.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UsageErrors,
    ::testing::Values(
        UsageCase{"page: no recipient",
                  Which::Page,
                  {u"Hi"_s},
                  {},
                  u"corvane-page: choose the recipients one way: --to NAME (once or more) and --to-file FILE, --group "
                  u"N or --id PAGERID"_s},
        UsageCase{"page: two ways",
                  Which::Page,
                  {u"--to"_s, u"Ann"_s, u"--group"_s, u"2"_s, u"Hi"_s},
                  {},
                  u"corvane-page: choose the recipients one way: --to NAME (once or more) and --to-file FILE, --group "
                  u"N or --id PAGERID"_s},
        UsageCase{"page: group 11, said before standard input is read",
                  Which::Page,
                  {u"--group"_s, u"11"_s},
                  {},
                  u"corvane-page: --group takes a group number from 1 to 10"_s},
        UsageCase{"page: a pager ID with a blank",
                  Which::Page,
                  {u"--id"_s, u"555 0100"_s, u"Hi"_s},
                  {},
                  u"corvane-page: --id takes a pager ID as one word, without blanks or control characters: pager "
                  u"ID \"555 0100\" is not one word"_s},
        UsageCase{"page: a hold of 5 digits",
                  Which::Page,
                  {u"--id"_s, u"5550100"_s, u"--hold"_s, u"12345"_s, u"Hi"_s},
                  {},
                  u"corvane-page: --hold takes the delivery time as 12 digits, YYMMDDHHMMSS"_s},
        UsageCase{"page: the message in two arguments",
                  Which::Page,
                  {u"--id"_s, u"5550100"_s, u"Hi"_s, u"there"_s},
                  {},
                  u"corvane-page: give the message as one argument (quote it), or \"-\" to read it from standard "
                  u"input"_s},
        UsageCase{"page: a failed list for a pager ID",
                  Which::Page,
                  {u"--id"_s, u"5550100"_s, u"--failed-file"_s, u"f"_s, u"Hi"_s},
                  {},
                  u"corvane-page: --failed-file lists contacts by name; a pager ID given with --id has none"_s},
        UsageCase{"page: a message on standard input too long",
                  Which::Page,
                  {u"--id"_s, u"5550100"_s},
                  QByteArray(1200, 'x'),
                  u"corvane-page: the message on standard input is longer than 999 characters; at most 999 can be "
                  u"paged"_s},
        UsageCase{"page: a names file that is not there, named as typed",
                  Which::Page,
                  {u"--to-file"_s, u"no\x1b[2Jfile"_s, u"Hi"_s},
                  {},
                  u"corvane-page: --to-file no\\x1b[2Jfile: no such file"_s},
        UsageCase{"page: an empty services file name",
                  Which::Page,
                  {u"--id"_s, u"5550100"_s, u"--services"_s, u""_s, u"Hi"_s},
                  {},
                  u"corvane-page: --services needs a file name"_s},
        UsageCase{"page: -C into nothing",
                  Which::Page,
                  {u"-C"_s, u"/nonexistent"_s, u"--id"_s, u"1"_s, u"Hi"_s},
                  {},
                  u"corvane-page: -C /nonexistent: no such directory"_s},
        UsageCase{"page: an unknown option",
                  Which::Page,
                  {u"--too"_s, u"Ann"_s},
                  {},
                  u"corvane-page: Unknown option 'too'."_s},
        UsageCase{"contacts: a command with an escape sequence",
                  Which::Contacts,
                  {u"\x1b[31mlist"_s},
                  {},
                  u"corvane-contacts: '\\x1b[31mlist' is not a command; the commands are list, add, remove, import, "
                  u"export, setup-server and copy-to-server"_s},
        UsageCase{"gateway: a port past 65535",
                  Which::Gateway,
                  {u"--port"_s, u"70000"_s},
                  {},
                  u"corvane-gateway: --port takes a whole number from 0 to 65535"_s},
        UsageCase{"gateway: a login without its password",
                  Which::Gateway,
                  {u"--login"_s, u"ops"_s},
                  {},
                  u"corvane-gateway: --login takes ID,PASSWORD"_s},
        UsageCase{"gateway: a login file that is not there",
                  Which::Gateway,
                  {u"--login-file"_s, u"none"_s},
                  {},
                  u"corvane-gateway: --login-file none: no such file"_s},
        UsageCase{"gateway: a certificate without its key",
                  Which::Gateway,
                  {u"--tls-cert"_s, u"cert.pem"_s},
                  {},
                  u"corvane-gateway: give --tls-cert and --tls-key together"_s},
        UsageCase{"gateway: a certificate file that holds none",
                  Which::Gateway,
                  {u"--tls-cert"_s, u"none.pem"_s, u"--tls-key"_s, u"none.key"_s},
                  {},
                  u"corvane-gateway: --tls-cert none.pem: no certificate can be read from it"_s},
        UsageCase{"gateway: an argument it does not take",
                  Which::Gateway,
                  {u"extra"_s},
                  {},
                  u"corvane-gateway: takes no arguments: extra"_s}),
    test::NamedByWhat());

// Every program answers --version and --help the same way, on standard output, with status 0.
TEST(Programs, AnswerVersionAndHelpAlike) {
    // The runs need a working directory of their own even though these answers read no table or
    // file.
    const test::TempWorkingDir dir;
    for (const Which which : {Which::Page, Which::Contacts, Which::Gateway}) {
        const std::unique_ptr<cli::Program> program = programOf(which);
        const test::ProgramRun version = test::runInProcess(*program, {u"--version"_s}, dir.path());
        EXPECT_EQ(version.exitCode, 0);
        // The version answer is one line: the program's own name, a space, then CORVANE_VERSION.
        EXPECT_EQ(version.out, QStringList{program->name() + u' ' + QStringLiteral(CORVANE_VERSION)});
        const test::ProgramRun help = test::runInProcess(*program, {u"--help"_s}, dir.path());
        EXPECT_EQ(help.exitCode, 0);
        // value(0) gives an empty string when nothing was printed, so a missing help text fails
        // this check instead of indexing past the list.
        EXPECT_TRUE(help.out.value(0).startsWith(u"Usage: "_s + program->name() + u" [options]"_s))
            << help.out.value(0).toStdString();
        // Help goes to standard output only; anything on standard error would make a script treat
        // it as a failure.
        EXPECT_TRUE(help.err.isEmpty());
    }
}

} // namespace
} // namespace corvane
