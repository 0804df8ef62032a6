// A site's contacts on a PostgreSQL server, from the command line: the schema made by
// corvane-contacts, an existing table copied over, the commands against the shared table, and
// corvane-page paging a group read from it. A real server the test starts; the programs run in
// this process on captured streams.
#include "app/programs/programs.h"
#include "contacts/postgres/pgConnection.h"
#include "contactsFixture.h"
#include "postgresServer.h"
#include "programRun.h"
#include "scriptedSnppServer.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

test::PostgresServer& server() {
    return test::PostgresServer::forThisRun();
}

class SharedContacts : public test::ContactsFixture {
protected:
    void SetUp() override {
        // This desk's copy of the shared table goes to the user's cache: the test's own folder.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(u"cache"_s)));
        ASSERT_EQ(server().problem(), QString()) << "the test's PostgreSQL server";
        connection = server().newDatabase();
        ASSERT_FALSE(connection.isEmpty());
    }
    test::ProgramRun contacts(const QStringList& args, const QByteArray& input = {}) {
        return test::runInProcess(*contactsProgram, args, dir.path(), input);
    }
    test::ProgramRun page(const QStringList& args) { return test::runInProcess(*pageProgram, args, dir.path()); }
    QStringList onServer() { return contacts({u"list"_s, u"--contacts-server"_s, connection}).out; }

    QString connection;
    std::unique_ptr<cli::Program> contactsProgram = programs::contactsProgram();
    std::unique_ptr<cli::Program> pageProgram = programs::pageProgram();
};

// A site moving over: the schema, the table beside the program copied whole, and every command
// then working on the shared table.
TEST_F(SharedContacts, ASiteMovesItsTableToTheServerAndWorksOnIt) {
    {
        contactsCursor cursor(dataModule);
        cursor.Open();
        addContact(cursor, u"Cy"_s, u"103"_s, 2, {1, 3});
        addContact(cursor, u"ann lee"_s, u"101"_s, 1, {1});
        addContact(cursor, u"Bob"_s, u"102"_s, 1, {});
    }
    const test::ProgramRun made = contacts({u"setup-server"_s, u"--contacts-server"_s, connection});
    ASSERT_EQ(made.exitCode, 0) << made.err.join(u'\n').toStdString();
    const test::ProgramRun copied = contacts({u"copy-to-server"_s, u"--contacts-server"_s, connection});
    ASSERT_EQ(copied.exitCode, 0) << copied.err.join(u'\n').toStdString();
    EXPECT_EQ(copied.out, QStringList{u"3 contacts copied to the server"_s});
    EXPECT_EQ(onServer(), (QStringList{u"ann lee\t101\t1\t1"_s, u"Bob\t102\t1\t"_s, u"Cy\t103\t2\t1,3"_s}));
    const test::ProgramRun again = contacts({u"copy-to-server"_s, u"--contacts-server"_s, connection});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, QStringList{u"corvane-contacts: the server's table holds 3 contacts already; nothing was "
                                     u"copied"_s});

    EXPECT_EQ(
        contacts({u"add"_s, u"Dee"_s, u"104"_s, u"--group"_s, u"3"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    const test::ProgramRun twice = contacts({u"add"_s, u"ANN LEE"_s, u"9"_s, u"--contacts-server"_s, connection});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_EQ(twice.err, QStringList{u"corvane-contacts: Error: Duplicate Name"_s});
    EXPECT_EQ(contacts({u"remove"_s, u"bob"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    EXPECT_EQ(contacts({u"list"_s, u"--group"_s, u"3"_s, u"--contacts-server"_s, connection}).out,
              (QStringList{u"Cy\t103\t2\t1,3"_s, u"Dee\t104\t1\t3"_s}));
    EXPECT_EQ(onServer().size(), 3);
}

// corvane-page reads the group from the server named in contacts.ini, as every desk would.
TEST_F(SharedContacts, CorvanePagesAGroupReadFromTheServerThatContactsIniNames) {
    ASSERT_EQ(contacts({u"setup-server"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    dir.write(u"team.tsv"_s, "Ann\t5551111\t1\t2\nBob\t5552222\t1\t2\nCy\t5553333\t1\t\n");
    ASSERT_EQ(contacts({u"import"_s, u"--tsv"_s, u"team.tsv"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    dir.write(u"contacts.ini"_s, "[Contacts]\nserver=" + connection.toUtf8() + "\n");
    test::ScriptedSnppServer gateway(nullptr, "220 ready\r\n");
    dir.write(u"site.ini"_s, "[Service1]\naddress=127.0.0.1\nport=" + QByteArray::number(gateway.port()) + "\n");
    const test::ProgramRun paged = page({u"--services"_s, u"site.ini"_s, u"--group"_s, u"2"_s, u"Fire drill"_s});
    EXPECT_EQ(paged.exitCode, 0) << paged.err.join(u'\n').toStdString();
    EXPECT_EQ(gateway.lines(), (std::vector<std::string>{"PAGE 5551111", "MESS Fire drill", "SEND", "PAGE 5552222",
                                                         "MESS Fire drill", "SEND", "QUIT"}));
}

// The server away: paging goes on from this desk's copy, said once; changes are refused until it
// answers; and once it is back, the server is read again.
TEST_F(SharedContacts, WithTheServerAwayTheDeskPagesFromItsCopy) {
    ASSERT_EQ(contacts({u"setup-server"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    dir.write(u"team.tsv"_s, "Ann\t5551111\t1\t2\nBob\t5552222\t1\t2\nCy\t5553333\t1\t2\n");
    ASSERT_EQ(contacts({u"import"_s, u"--tsv"_s, u"team.tsv"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    dir.write(u"contacts.ini"_s, "[Contacts]\nserver=" + connection.toUtf8() + "\n");
    // The server stops while the first page goes out.
    bool stopped = false;
    test::ScriptedSnppServer gateway(
        [&](const std::string& line, int) {
            if (line.rfind("PAGE ", 0) == 0 && !std::exchange(stopped, true)) {
                server().stop();
            }
            return test::ScriptedSnppServer::standardReply(line);
        },
        "220 ready\r\n");
    dir.write(u"site.ini"_s, "[Service1]\naddress=127.0.0.1\nport=" + QByteArray::number(gateway.port()) + "\n");
    const QStringList group{u"--services"_s, u"site.ini"_s, u"--group"_s, u"2"_s, u"Fire drill"_s};
    const test::ProgramRun midJob = page(group);
    EXPECT_EQ(midJob.exitCode, 0) << midJob.err.join(u'\n').toStdString();
    EXPECT_EQ(midJob.out.filter(u"MESSAGE SENT OK"_s).size(), 3);
    ASSERT_EQ(midJob.err.filter(u"copy of"_s).size(), 1) << midJob.err.join(u'\n').toStdString();
    EXPECT_TRUE(midJob.err.filter(u"copy of"_s)[0].startsWith(u"corvane-page: The contacts server ("_s));

    // Away from the start: the copy answers, changes wait.
    const test::ProgramRun fromCopy = page(group);
    EXPECT_EQ(fromCopy.exitCode, 0) << fromCopy.err.join(u'\n').toStdString();
    EXPECT_EQ(fromCopy.err.filter(u"copy of"_s).size(), 1);
    const test::ProgramRun refused = contacts({u"add"_s, u"Dee"_s, u"5554444"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.last().contains(u"cannot be reached, so nothing was changed"_s))
        << refused.err.join(u'\n').toStdString();
    EXPECT_EQ(contacts({u"list"_s}).out.size(), 3) << "listed from the copy";

    // Back: what changed on the server is what the next job pages.
    ASSERT_TRUE(server().start());
    PgConnection other(connection);
    other.exec(u"UPDATE corvane.contacts SET \"id\" = '5559999' WHERE \"name\" = 'Bob'"_s);
    const test::ProgramRun back = page(group);
    EXPECT_EQ(back.exitCode, 0);
    EXPECT_TRUE(back.err.filter(u"copy of"_s).isEmpty()) << back.err.join(u'\n').toStdString();
    const std::vector<std::string> lines = gateway.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PAGE 5559999"), 1);
}

// What keeps a program from the shared table is said, and nothing is paged or changed.
TEST_F(SharedContacts, AFaultyStoreSettingOrAServerAwayIsSaid) {
    const struct {
        const char* what;
        QByteArray file;
        int exitCode;
        QString message;
    } cases[] = {
        {"no server named", "[Contacts]\nschema=corvane\n", 2,
         u"corvane-contacts: DIR/contacts.ini, key server: missing: the file must name the server "
         u"(server=service=corvane)"_s},
        {"an unknown key", "[Contacts]\nhost=db\n", 2,
         u"corvane-contacts: DIR/contacts.ini, line 2, key host: no such key (server, schema)"_s},
        {"a schema that is no name", "[Contacts]\nserver=service=x\nschema=a b\n", 2,
         u"corvane-contacts: DIR/contacts.ini, line 3, key schema: 'a b' is not a schema name (letters, digits and "
         u"_, not starting with a digit)"_s},
        {"a server that does not answer", "[Contacts]\nserver=host=/nonexistent port=5432 user=x dbname=x\n", 1,
         u"corvane-contacts: The contacts server (host=/nonexistent port=5432 user=x dbname=x) cannot be reached"_s},
        {"a server without the table", "[Contacts]\nserver=" + connection.toUtf8() + "\n", 1,
         u"corvane-contacts: The contacts server (SERVER) has no contacts table in the schema corvane"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write(u"contacts.ini"_s, c.file);
        const test::ProgramRun r = contacts({u"list"_s});
        EXPECT_EQ(r.exitCode, c.exitCode);
        ASSERT_EQ(r.err.size(), 1) << r.err.join(u'\n').toStdString();
        QString message = c.message;
        message.replace(u"DIR"_s, dir.path()).replace(u"SERVER"_s, connection);
        EXPECT_TRUE(r.err[0].startsWith(message)) << r.err[0].toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// The statements a site can read before it runs them, and the rights a desks' role gets.
TEST_F(SharedContacts, TheSchemaIsPrintedAndTheDesksGetOnlyTheRightsTheyNeed) {
    const test::ProgramRun printed = contacts({u"setup-server"_s, u"--print"_s, u"--desks"_s, u"desk"_s});
    ASSERT_EQ(printed.exitCode, 0);
    const QString sql = printed.out.join(u'\n');
    EXPECT_TRUE(sql.contains(u"CREATE TABLE \"corvane\".contacts"_s)) << sql.toStdString();
    EXPECT_TRUE(sql.contains(u"GRANT SELECT, INSERT, UPDATE, DELETE ON \"corvane\".contacts TO \"desk\";"_s));
    PgConnection admin(connection);
    admin.exec(u"CREATE ROLE desk LOGIN"_s);
    ASSERT_EQ(contacts({u"setup-server"_s, u"--desks"_s, u"desk"_s, u"--contacts-server"_s, connection}).exitCode, 0);
    const QString asDesk = connection + u" user=desk"_s;
    EXPECT_EQ(contacts({u"add"_s, u"Ann"_s, u"1"_s, u"--contacts-server"_s, asDesk}).exitCode, 0);
    EXPECT_EQ(contacts({u"list"_s, u"--contacts-server"_s, asDesk}).out, QStringList{u"Ann\t1\t1\t"_s});
    PgConnection desk(asDesk);
    EXPECT_THROW(desk.exec(u"DROP TABLE corvane.contacts"_s), Error) << "a desk cannot drop the table";
}

} // namespace
} // namespace corvane
