// The desktop program on a shared contacts table, against a real PostgreSQL server this test
// starts: what another desk changes shows in the names list and the contacts window within a
// second, and what the operator has ticked, picked, typed or is editing stays as it was.
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"
#include "eventLoopWait.h"
#include "guiFixture.h"
#include "postgresServer.h"
#include "ui/toolkit/namedChild.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

test::PostgresServer& server() {
    return test::PostgresServer::forThisRun();
}

class SharedDesks : public test::GuiFixture {
protected:
    void SetUp() override {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(u"cache"_s)));
        ASSERT_EQ(server().problem(), QString()) << "the test's PostgreSQL server";
        connection = server().newDatabase();
        ASSERT_FALSE(connection.isEmpty());
        otherDesk = std::make_unique<PgConnection>(connection);
        createContactsSchema(*otherDesk, u"corvane"_s);
        for (const char* name : {"Ann", "Bob", "Cy"}) {
            add(QString::fromLatin1(name));
        }
        dir.write(u"contacts.ini"_s, "[Contacts]\nserver=" + connection.toUtf8() + "\n");
    }
    void add(const QString& name) {
        otherDesk->exec(u"INSERT INTO corvane.contacts (\"name\", \"id\", \"serviceNumber\") VALUES ($1, '555', 1)"_s,
                        {name});
    }
    QStringList names(CheckListBox& list) const {
        QStringList all;
        for (int i = 0; i < list.count(); ++i) {
            all.append(list.Items().item(i));
        }
        return all;
    }
    QString connection;
    std::unique_ptr<PgConnection> otherDesk;
};

TEST_F(SharedDesks, AnotherDesksChangeShowsAtOnceAndTheOperatorsChoicesStay) {
    TForm1& form = start();
    auto& list = *namedChild<CheckListBox>(form, u"namesListbox"_s);
    auto& typed = *namedChild<QLineEdit>(form, u"typeNameedit"_s);
    ASSERT_EQ(names(list), (QStringList{u"Ann"_s, u"Bob"_s, u"Cy"_s}));
    list.setState(1, Qt::Checked); // Bob
    typed.setText(u"Cy"_s);
    add(u"Dee"_s);
    otherDesk->exec(u"UPDATE corvane.contacts SET \"name\" = 'Abe' WHERE \"name\" = 'Ann'"_s);
    ASSERT_TRUE(test::waitUntil([&] { return names(list).contains(u"Dee"_s); }, 1000)) << "within a second";
    EXPECT_TRUE(test::waitUntil([&] { return names(list).contains(u"Abe"_s); }, 1000));
    EXPECT_EQ(names(list), (QStringList{u"Abe"_s, u"Bob"_s, u"Cy"_s, u"Dee"_s}));
    EXPECT_EQ(list.state(1), Qt::Checked) << "Bob is still ticked";
    EXPECT_EQ(list.stateCount(Qt::Checked), 1);
    EXPECT_EQ(typed.text(), u"Cy"_s);

    // The contacts window: followed while browsing, left alone while a contact is being edited.
    TcontactsGridForm& contacts = windows->contactsGridForm;
    contacts.FormShow();
    contacts.show();
    auto& grid = *namedChild<QTableView>(contacts, u"DBGrid1"_s);
    ASSERT_EQ(grid.model()->rowCount(), 4);
    add(u"Eve"_s);
    ASSERT_TRUE(test::waitUntil([&] { return grid.model()->rowCount() == 5; }, 1000));
    contacts.selectRow(2); // Cy
    auto& idEdit = *namedChild<QLineEdit>(contacts, u"idEdit"_s);
    idEdit.setText(u"5550003"_s);
    emit idEdit.textEdited(idEdit.text());
    add(u"Fay"_s);
    EXPECT_TRUE(test::waitUntil([&] { return names(list).contains(u"Fay"_s); }, 1000));
    EXPECT_EQ(idEdit.text(), u"5550003"_s) << "what the operator typed stays";
    EXPECT_EQ(grid.model()->rowCount(), 5) << "no reload under an edit";
    contacts.hide();
}

} // namespace
} // namespace corvane
