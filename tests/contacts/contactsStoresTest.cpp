// What the engine, the main window and the contacts window ask of a contacts store, asked of both
// stores: the SQLite table beside the program and the shared table on a real PostgreSQL server this
// test starts. One table of cases, run against each; a second connection plays another desk
// (another program on the SQLite file) that changes the table while the first reads it. Then what
// only the shared store promises: two desks that change the same contact.
#include "contacts/contactsCursor.h"
#include "contacts/contactsDatabase.h"
#include "contacts/contactsStore.h"
#include "contacts/datamod.h"
#include "contacts/postgres/contactsCopy.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"
#include "contacts/postgres/pgContactsTable.h"
#include "contactsFixture.h"
#include "namedRows.h"
#include "postgresServer.h"
#include "tempWorkingDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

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

test::PostgresServer& server() {
    return test::PostgresServer::forThisRun();
}

class PostgresDesk final : public Desk {
public:
    explicit PostgresDesk(const QString& database)
        : connection(database)
        , other(database)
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
    const QString connection;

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

// Two cursors over the same table, as two desks (or two programs) hold them.
class CursorDesks {
public:
    virtual ~CursorDesks() = default;
    virtual contactsCursor& mine() = 0;
    virtual contactsCursor& other() = 0;
};

class SqliteCursorDesks final : public CursorDesks {
public:
    SqliteCursorDesks() { createEmptyContactsTable(dir.filePath(u"contacts.nx1"_s)); }
    contactsCursor& mine() override { return m_mine; }
    contactsCursor& other() override { return m_other; }

private:
    test::TempWorkingDir dir;
    TDataModule2 mineModule{dir.path()};
    TDataModule2 otherModule{dir.path()};
    contactsCursor m_mine{mineModule};
    contactsCursor m_other{otherModule};
};

class PostgresCursorDesks final : public CursorDesks {
public:
    explicit PostgresCursorDesks(const QString& database)
        : mineConnection(database)
        , otherConnection((createContactsSchema(mineConnection, u"corvane"_s), database)) {}
    contactsCursor& mine() override { return m_mine; }
    contactsCursor& other() override { return m_other; }

private:
    test::TempWorkingDir dir;
    PgConnection mineConnection;
    PgConnection otherConnection;
    static SharedContacts on(PgConnection& connection) {
        SharedContacts shared;
        shared.table = std::make_unique<PgContactsTable>(connection, u"corvane"_s);
        return shared;
    }
    TDataModule2 mineModule{dir.path(), on(mineConnection)};
    TDataModule2 otherModule{dir.path(), on(otherConnection)};
    contactsCursor m_mine{mineModule};
    contactsCursor m_other{otherModule};
};

std::unique_ptr<CursorDesks> cursorDesks(bool postgres) {
    if (!postgres) {
        return std::make_unique<SqliteCursorDesks>();
    }
    if (!server().problem().isEmpty()) {
        ADD_FAILURE() << "the test's PostgreSQL server: " << server().problem().toStdString();
        return nullptr;
    }
    return std::make_unique<PostgresCursorDesks>(server().newDatabase());
}

class CursorContract : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        desks = cursorDesks(GetParam().postgres);
        ASSERT_TRUE(desks);
        desks->mine().Open();
        desks->other().Open();
    }
    QStringList view() {
        QStringList names;
        contactsCursor& c = desks->mine();
        for (c.First(); !c.Eof(); c.Next()) {
            names.append(c.FieldByName(u"name"_s).AsString());
        }
        return names;
    }
    std::unique_ptr<CursorDesks> desks;
};

// Browsing: the table's order, name order, a group's view, counts and positions, one step a query.
TEST_P(CursorContract, BrowsesEveryViewInItsOrder) {
    contactsCursor& c = desks->mine();
    test::seedContact(c, u"bob"_s, u"2"_s, 1, {1});
    test::seedContact(c, u"Émile"_s, u"5"_s, 1, {1});
    test::seedContact(c, u"Ann"_s, u"1"_s, 1, {2});
    test::seedContact(c, u"cy"_s, u"3"_s, 2, {1});
    EXPECT_EQ(view(), (QStringList{u"bob"_s, u"Émile"_s, u"Ann"_s, u"cy"_s})) << "the order they were added in";
    c.setIndexName(u"nameindex"_s);
    EXPECT_EQ(view(), (QStringList{u"Ann"_s, u"bob"_s, u"cy"_s, u"Émile"_s}));
    c.setFilter(u"memberGr1=true"_s);
    c.setFiltered(true);
    EXPECT_EQ(view(), (QStringList{u"bob"_s, u"cy"_s, u"Émile"_s}));
    EXPECT_EQ(c.RecordCount(), 3);
    ASSERT_TRUE(c.findName(u"CY"_s));
    EXPECT_EQ(c.positionInView(), 1);
    EXPECT_TRUE(c.currentInView());
    EXPECT_EQ(c.FieldByName(u"serviceNumber"_s).AsInteger(), 2);
    EXPECT_FALSE(c.findName(u"Ann"_s)) << "not in the group shown";
    QStringList names;
    QStringList ids;
    c.readView(names, ids);
    EXPECT_EQ(names, (QStringList{u"bob"_s, u"cy"_s, u"Émile"_s}));
    EXPECT_EQ(ids, (QStringList{u"2"_s, u"3"_s, u"5"_s}));
    EXPECT_EQ(c.viewNames(), names);
}

// Saving: a name is one name whatever its case; a deleted contact leaves the cursor on the next.
TEST_P(CursorContract, KeepsOneNameAPersonAndMovesOnFromADeletedContact) {
    contactsCursor& c = desks->mine();
    c.setIndexName(u"nameindex"_s);
    test::seedContact(c, u"Émile Zola"_s, u"1"_s);
    test::seedContact(c, u"Fay"_s, u"2"_s);
    for (const QString& again : {u"émile zola"_s, u"ÉMILE ZOLA"_s}) {
        EXPECT_THROW(test::seedContact(c, again, u"3"_s), KeyViolationError) << again.toStdString();
        c.Cancel();
    }
    ASSERT_TRUE(c.findName(u"émile zola"_s)) << "found without regard to case";
    EXPECT_EQ(c.FieldByName(u"name"_s).AsString(), u"Émile Zola"_s);
    c.Edit();
    c.FieldByName(u"id"_s).setAsString(u"99"_s);
    c.Post();
    EXPECT_EQ(c.FieldByName(u"id"_s).AsString(), u"99"_s);
    c.Delete();
    EXPECT_EQ(c.FieldByName(u"name"_s).AsString(), u"Fay"_s);
    EXPECT_EQ(view(), QStringList{u"Fay"_s});
    // What one cursor saved, the other sees when it next goes to its first contact.
    desks->other().First();
    EXPECT_EQ(desks->other().FieldByName(u"name"_s).AsString(), u"Fay"_s);
}

INSTANTIATE_TEST_SUITE_P(Stores, CursorContract,
                         ::testing::Values(StoreKind{"sqlite", false}, StoreKind{"postgresql", true}),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.what); });

struct ConflictCase {
    const char* what;
    bool otherDeletes; // else the other desk changes the ID
    bool iDelete;      // else I change the ID
    QString refusal;
    QStringList namesAfter;
    QString shownAfter; // the name and ID the cursor shows after the refusal
};

class TwoDesks : public ::testing::TestWithParam<ConflictCase> {};

// A change or removal of a contact that another desk changed or removed since it was read is
// refused: the other desk's change stands, and the cursor shows the table as it is now.
TEST_P(TwoDesks, AContactChangedUnderADeskIsNeverWrittenOver) {
    const ConflictCase& c = GetParam();
    std::unique_ptr<CursorDesks> desks = cursorDesks(true);
    ASSERT_TRUE(desks);
    contactsCursor& mine = desks->mine();
    contactsCursor& other = desks->other();
    mine.Open();
    other.Open();
    mine.setIndexName(u"nameindex"_s);
    test::seedContact(other, u"Ann"_s, u"101"_s);
    test::seedContact(other, u"Bob"_s, u"102"_s);
    test::seedContact(other, u"Cy"_s, u"103"_s);
    ASSERT_TRUE(mine.findName(u"Bob"_s));
    ASSERT_TRUE(other.findName(u"Bob"_s));
    if (c.otherDeletes) {
        other.Delete();
    } else {
        other.Edit();
        other.FieldByName(u"id"_s).setAsString(u"222"_s);
        other.Post();
    }
    try {
        if (c.iDelete) {
            mine.Delete();
        } else {
            mine.Edit();
            mine.FieldByName(u"id"_s).setAsString(u"333"_s);
            mine.Post();
        }
        ADD_FAILURE() << "taken";
    } catch (const ChangedMeanwhileError& e) {
        EXPECT_EQ(e.text(), c.refusal);
    }
    EXPECT_EQ(mine.State(), dsBrowse);
    EXPECT_EQ(mine.FieldByName(u"name"_s).AsString() + u'=' + mine.FieldByName(u"id"_s).AsString(), c.shownAfter);
    QStringList names;
    for (mine.First(); !mine.Eof(); mine.Next()) {
        names.append(mine.FieldByName(u"name"_s).AsString() + u'=' + mine.FieldByName(u"id"_s).AsString());
    }
    EXPECT_EQ(names, c.namesAfter);
}

INSTANTIATE_TEST_SUITE_P(Conflicts, TwoDesks,
                         ::testing::Values(ConflictCase{"an update of a contact the other desk changed",
                                                        false,
                                                        false,
                                                        PgContactsTable::changedText(),
                                                        {u"Ann=101"_s, u"Bob=222"_s, u"Cy=103"_s},
                                                        u"Bob=222"_s},
                                           ConflictCase{"a delete of a contact the other desk changed",
                                                        false,
                                                        true,
                                                        PgContactsTable::changedText(),
                                                        {u"Ann=101"_s, u"Bob=222"_s, u"Cy=103"_s},
                                                        u"Bob=222"_s},
                                           ConflictCase{"an update of a contact the other desk deleted",
                                                        true,
                                                        false,
                                                        PgContactsTable::removedText(),
                                                        {u"Ann=101"_s, u"Cy=103"_s},
                                                        u"Cy=103"_s},
                                           ConflictCase{"a delete of a contact the other desk deleted",
                                                        true,
                                                        true,
                                                        PgContactsTable::removedText(),
                                                        {u"Ann=101"_s, u"Cy=103"_s},
                                                        u"Cy=103"_s}),
                         test::NamedByWhat());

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

// With a copy, a server lost in the middle of the work is no end of it: the copy answers, that is
// said once, and once the server answers again (tried again after the wait) it is read again and
// that is said too.
TEST_F(SharedStore, TheCopyAnswersWhileTheServerIsAwayAndTheServerWhenItIsBack) {
    test::TempWorkingDir cache;
    desk->add(u"Ann"_s, u"101"_s, 1, {1});
    desk->add(u"Bob"_s, u"102"_s, 1, {1});
    PgConnection& mine = desk->otherDesk();
    ContactsCopy copy(cache.filePath(u"copy"_s));
    copy.refresh(mine, u"corvane"_s);
    QStringList said;
    PgContactsStore store(
        mine, u"corvane"_s, &copy, [&](const QString& text) { said.append(text); }, 0);
    LookedUpContact found;
    ASSERT_TRUE(store.lookupContact(u"Bob"_s, found));
    ASSERT_TRUE(server().stop());
    QStringList members;
    store.readGroupMembers(1, [&](const contactRecordType& c) { members.append(c.name + u'=' + c.id); });
    EXPECT_EQ(members, (QStringList{u"Ann=101"_s, u"Bob=102"_s}));
    EXPECT_TRUE(store.offline());
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(u"this desk's copy of"_s)) << said[0].toStdString();
    ASSERT_TRUE(server().start());
    {
        PgConnection another(desk->connection);
        another.exec(u"UPDATE corvane.contacts SET \"id\" = '999' WHERE \"name\" = 'Bob'"_s);
    }
    ASSERT_TRUE(store.lookupContact(u"Bob"_s, found));
    EXPECT_FALSE(store.offline());
    EXPECT_EQ(found.id, u"999"_s) << "read from the server again";
    ASSERT_EQ(said.size(), 2);
    EXPECT_EQ(said[1], u"The contacts server answers again."_s);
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
