// What the engine and the main window ask of a contacts store, asked of both stores: the SQLite
// table beside the program and the shared table on a real PostgreSQL server this test starts. One
// table of cases, run against each; a second connection plays another desk (another program on
// the SQLite file) that changes the table while the first reads it.
#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/contactsStore.h"
#include "contacts/datamod.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"
#include "contactsFixture.h"
#include "postgresServer.h"
#include "tempWorkingDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

// The store under test, and another desk's way to change the table under it.
class Desk {
public:
    virtual ~Desk() = default;
    virtual ContactDirectory& directory() = 0;
    virtual void add(const QString& name, const QString& id, int service, std::initializer_list<int> groups,
                     const QString& password = QString()) = 0;
    virtual void changeId(const QString& name, const QString& id) = 0;
    virtual void remove(const QString& name) = 0;
};

class SqliteDesk final : public Desk {
public:
    SqliteDesk() {
        createEmptyContactsTable(dir.filePath(u"contacts.nx1"_s));
        reader.Open();
        reader.setIndexName(u"nameindex"_s); // the names list's order
        other.Open();
    }
    ContactDirectory& directory() override { return store; }
    void add(const QString& name, const QString& id, int service, std::initializer_list<int> groups,
             const QString& password = QString()) override {
        test::seedContact(other, name, id, service, groups);
        if (!password.isEmpty()) {
            ASSERT_TRUE(other.findName(name));
            other.Edit();
            other.FieldByName(u"password"_s).setAsString(password);
            other.Post();
        }
    }
    void changeId(const QString& name, const QString& id) override {
        ASSERT_TRUE(other.findName(name));
        other.Edit();
        other.FieldByName(u"id"_s).setAsString(id);
        other.Post();
    }
    void remove(const QString& name) override {
        ASSERT_TRUE(other.findName(name));
        other.Delete();
    }

private:
    test::TempWorkingDir dir;
    TDataModule2 readerModule{dir.path()};
    contactsCursor reader{readerModule};
    ContactsStore store{reader};
    TDataModule2 otherModule{dir.path()};
    contactsCursor other{otherModule};
};

// One server for the whole run: starting one takes seconds. Each desk gets a database of its own.
test::PostgresServer& server() {
    static test::PostgresServer running;
    return running;
}

class PostgresDesk final : public Desk {
public:
    explicit PostgresDesk(const QString& database)
        : other(database)
        , mine((createContactsSchema(other, u"corvane"_s), database))
        , store(mine, u"corvane"_s) {}
    ContactDirectory& directory() override { return store; }
    void add(const QString& name, const QString& id, int service, std::initializer_list<int> groups,
             const QString& password = QString()) override {
        QString columns = u"\"name\", \"id\", \"serviceNumber\", \"password\""_s;
        QString values = u"$1, $2, $3, $4"_s;
        for (int g : groups) {
            columns += u", \"memberGr%1\""_s.arg(g);
            values += u", 1"_s;
        }
        other.exec(u"INSERT INTO corvane.contacts (%1) VALUES (%2)"_s.arg(columns, values),
                   {name, id, service, password});
    }
    void changeId(const QString& name, const QString& id) override {
        ASSERT_EQ(other.exec(u"UPDATE corvane.contacts SET \"id\" = $2 WHERE \"name\" = $1"_s, {name, id}).affected(),
                  1);
    }
    void remove(const QString& name) override {
        ASSERT_EQ(other.exec(u"DELETE FROM corvane.contacts WHERE \"name\" = $1"_s, {name}).affected(), 1);
    }
    PgContactsStore& pgStore() { return store; }
    PgConnection& otherDesk() { return other; }

private:
    PgConnection other;
    PgConnection mine;
    PgContactsStore store;
};

struct StoreKind {
    const char* what;
    bool postgres;
};

class StoreContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (!GetParam().postgres) {
            desk = std::make_unique<SqliteDesk>();
            return;
        }
        ASSERT_EQ(server().problem(), QString()) << "the test's PostgreSQL server";
        const QString database = server().newDatabase();
        ASSERT_FALSE(database.isEmpty());
        desk = std::make_unique<PostgresDesk>(database);
    }
    QStringList names(const std::function<void(const std::function<void(const contactRecordType&)>&)>& read) {
        QStringList seen;
        read([&](const contactRecordType& c) { seen.append(c.name + u'=' + c.id); });
        return seen;
    }
    std::unique_ptr<Desk> desk;
};

TEST_P(StoreContract, LooksUpANameAsTheNameIndexSearches) {
    desk->add(u"Ann Lee"_s, u"101"_s, 2, {3}, u"0042"_s);
    const struct {
        const char* what;
        QString name;
        bool found;
    } cases[] = {
        {"the name as stored", u"Ann Lee"_s, true},
        {"A to Z in another case", u"aNN LEE"_s, true},
        {"another name", u"Ann"_s, false},
        {"the name with a blank after it", u"Ann Lee "_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LookedUpContact found{u"untouched"_s, 7, QString()};
        EXPECT_EQ(desk->directory().lookupContact(c.name, found), c.found);
        EXPECT_EQ(found.id, c.found ? u"101"_s : u"untouched"_s);
        EXPECT_EQ(found.serviceNumber, c.found ? 2 : 7);
        EXPECT_EQ(found.password, c.found ? u"0042"_s : QString());
    }
}

TEST_P(StoreContract, ReadsEveryoneAndAGroupInNameOrder) {
    desk->add(u"bob"_s, u"2"_s, 1, {1});
    desk->add(u"Émile"_s, u"5"_s, 1, {1, 2});
    desk->add(u"Ann"_s, u"1"_s, 1, {2});
    desk->add(u"cy"_s, u"3"_s, 1, {1});
    desk->add(u"Zed"_s, u"4"_s, 1, {});
    // A to Z folded, then the bytes of the rest: letters beyond Z come after it.
    EXPECT_EQ(names([&](auto visit) { desk->directory().readAllContacts(visit); }),
              (QStringList{u"Ann=1"_s, u"bob=2"_s, u"cy=3"_s, u"Zed=4"_s, u"Émile=5"_s}));
    EXPECT_EQ(names([&](auto visit) { desk->directory().readGroupMembers(1, visit); }),
              (QStringList{u"bob=2"_s, u"cy=3"_s, u"Émile=5"_s}));
    contactRecordType emile;
    desk->directory().readGroupMembers(2, [&](const contactRecordType& c) {
        if (c.name == u"Émile"_s) {
            emile = c;
        }
    });
    EXPECT_TRUE(emile.isMemberOf(1) && emile.isMemberOf(2) && !emile.isMemberOf(3));
}

// What another desk changed after a group was read is what the next lookup answers.
TEST_P(StoreContract, SeesWhatAnotherDeskChangedAfterAGroupWasRead) {
    desk->add(u"Ann"_s, u"101"_s, 1, {1});
    desk->add(u"Bob"_s, u"102"_s, 1, {1});
    desk->directory().readGroupMembers(1, [](const contactRecordType&) {});
    LookedUpContact found;
    ASSERT_TRUE(desk->directory().lookupContact(u"Bob"_s, found));
    desk->changeId(u"Bob"_s, u"999"_s);
    desk->remove(u"Ann"_s);
    // The other desk's notice travels a little: a lookup made once it has come sees the change (a
    // store that kept what it read would answer 102 for ever).
    for (int waited = 0; waited < 5000 && desk->directory().lookupContact(u"Bob"_s, found) && found.id != u"999"_s;
         waited += 20) {
        ::usleep(20 * 1000);
    }
    ASSERT_TRUE(desk->directory().lookupContact(u"Bob"_s, found));
    EXPECT_EQ(found.id, u"999"_s);
    EXPECT_FALSE(desk->directory().lookupContact(u"Ann"_s, found));
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         ::testing::Values(StoreKind{"sqlite", false}, StoreKind{"postgresql", true}),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.what); });

class SharedStore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(server().problem(), QString()) << "the test's PostgreSQL server";
        const QString database = server().newDatabase();
        ASSERT_FALSE(database.isEmpty());
        desk = std::make_unique<PostgresDesk>(database);
    }
    std::unique_ptr<PostgresDesk> desk;
};

// A group of 10,000 is read with one statement, and its members' lookups ask the server nothing.
TEST_F(SharedStore, AGroupOfTenThousandCostsOneRoundTrip) {
    desk->otherDesk().exec(u"INSERT INTO corvane.contacts (\"name\", \"id\", \"serviceNumber\", \"memberGr1\") "
                           u"SELECT 'Person ' || i, 5550000 + i, 1, 1 FROM generate_series(1, 10000) AS i"_s);
    ::usleep(100 * 1000); // the notice of the insert, before the read
    PgContactsStore& store = desk->pgStore();
    QStringList members;
    const int before = store.roundTrips();
    store.readGroupMembers(1, [&](const contactRecordType& c) { members.append(c.name); });
    for (const QString& name : members) {
        LookedUpContact found;
        ASSERT_TRUE(store.lookupContact(name, found)) << name.toStdString();
    }
    EXPECT_EQ(members.size(), 10000);
    EXPECT_EQ(store.roundTrips() - before, 1);
}

// One name per person whatever its case, in every alphabet: the table itself refuses a second one.
TEST_F(SharedStore, TheTableRefusesASecondContactOfTheSameNameInAnyCase) {
    desk->add(u"Émile Zola"_s, u"1"_s, 1, {});
    for (const QString& again : {u"émile zola"_s, u"ÉMILE ZOLA"_s}) {
        EXPECT_THROW(desk->add(again, u"2"_s, 1, {}), KeyViolationError) << again.toStdString();
    }
    EXPECT_NO_THROW(desk->add(u"Emile Zola"_s, u"3"_s, 1, {})) << "another letter is another name";
}

// A server that goes away is said as such, with the server named, not as a refused statement.
TEST_F(SharedStore, AServerThatStopsIsReportedUnreachable) {
    LookedUpContact found;
    desk->add(u"Ann"_s, u"1"_s, 1, {});
    ASSERT_TRUE(server().stop());
    EXPECT_THROW(desk->pgStore().lookupContact(u"Nobody"_s, found), StoreUnreachableError);
    ASSERT_TRUE(server().start());
    EXPECT_THROW(PgConnection(u"host=/nonexistent port=5432 user=postgres dbname=x connect_timeout=2"_s),
                 StoreUnreachableError);
}

} // namespace
} // namespace corvane
