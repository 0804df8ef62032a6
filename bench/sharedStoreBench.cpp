// The desktop program on 1,000,000 contacts, on the table beside the program (SQLite) and on the
// shared table of a PostgreSQL server this benchmark starts, in one run: start to a shown main
// window (the names list filled), the contacts window opened, one step in it (a click on a row),
// and a group of 10,000 paged from the main window through a scripted SNPP server on loopback.
// Run: build/bin/sharedStoreBench [contacts] [group size]
#include "benchSupport.h"
#include "contacts/contactsDatabase.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"
#include "desktopBenchSupport.h"
#include "postgresServer.h"
#include "scriptedSnppServer.h"
#include "ui/programWindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace corvane;

namespace {

double ms(const QElapsedTimer& t) {
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct Figures {
    double startUp = 0;
    double contactsOpen = 0;
    double contactsStep = 0;
    double group = 0;
    QString tally;
};

Figures measure(const QString& directory, int groupSize) {
    Figures f;
    bench::QuietDialogs dialogs;
    bench::QuietModal modal;
    QElapsedTimer timer;
    timer.start();
    ProgramWindows windows(dialogs, modal, directory, nullptr, directory + QStringLiteral("/no-services.ini"),
                           directory + QStringLiteral("/no-contacts.ini"));
    windows.Form1.show();
    QCoreApplication::processEvents();
    f.startUp = ms(timer);
    TcontactsGridForm& contacts = windows.contactsGridForm;
    timer.restart();
    contacts.FormShow();
    contacts.show();
    f.contactsOpen = ms(timer);
    auto* const grid = namedChild<QTableView>(contacts, QStringLiteral("DBGrid1"));
    const int rows = grid->model()->rowCount();
    timer.restart();
    contacts.selectRow(rows / 2);
    f.contactsStep = ms(timer);
    contacts.hide();
    test::ScriptedSnppServer gateway(nullptr, "220 ready\r\n");
    bench::prepareGroupSend(windows, gateway.port(), 1, QStringLiteral("Fire drill"));
    Q_UNUSED(groupSize);
    f.group = bench::sendUntilDone(windows.Form1);
    const QStringList lines = windows.sendingMemoForm.lines();
    f.tally = lines.value(lines.size() - 1);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int groupSize = argc > 2 ? std::atoi(argv[2]) : 10000;
    QTemporaryDir work;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(work.filePath(QStringLiteral("cache"))));
    const QString sqliteDir = work.filePath(QStringLiteral("sqlite"));
    const QString sharedDir = work.filePath(QStringLiteral("shared"));
    QDir().mkpath(sqliteDir);
    QDir().mkpath(sharedDir);
    // Every contact in group 2; the first groupSize also in group 1.
    {
        const QString file = sqliteDir + QStringLiteral("/contacts.nx1");
        createEmptyContactsTable(file);
        ContactsDatabase db(file);
        db.exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                               "INSERT INTO contacts (name, id, serviceNumber, memberGr1, memberGr2) "
                               "SELECT printf('Contact %07d', i), 5000000 + i, 1, i <= %2, 1 FROM k")
                    .arg(count)
                    .arg(groupSize));
    }
    test::PostgresServer server;
    if (!server.problem().isEmpty()) {
        std::fprintf(stderr, "sharedStoreBench: %s\n", qPrintable(server.problem()));
        return 1;
    }
    const QString connection = server.newDatabase();
    {
        PgConnection pg(connection);
        createContactsSchema(pg, QStringLiteral("corvane"));
        pg.exec(QStringLiteral("INSERT INTO corvane.contacts (\"name\", \"id\", \"serviceNumber\", \"memberGr1\", "
                               "\"memberGr2\") SELECT 'Contact ' || lpad(i::text, 7, '0'), 5000000 + i, 1, "
                               "(i <= %2)::int, 1 FROM generate_series(1, %1) AS i")
                    .arg(count)
                    .arg(groupSize));
        pg.exec(QStringLiteral("ANALYZE corvane.contacts"));
    }
    QFile ini(sharedDir + QStringLiteral("/contacts.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Contacts]\nserver=" + connection.toUtf8() + "\n");
    ini.close();
    // The first start on a server makes the desk's copy of its table; the figures are of a desk
    // that has one.
    QElapsedTimer copyTimer;
    copyTimer.start();
    { measure(sharedDir, groupSize); }
    const double firstStart = ms(copyTimer);

    const Figures sqlite = measure(sqliteDir, groupSize);
    const Figures shared = measure(sharedDir, groupSize);
    std::printf("%d contacts, a group of %d                SQLite          PostgreSQL   PostgreSQL / SQLite\n", count,
                groupSize);
    const auto row = [](const char* what, double a, double b) {
        std::printf("%-42s %10.1f ms %14.1f ms %10.2f\n", what, a, b, b / a);
    };
    row("start to a shown main window (names list)", sqlite.startUp, shared.startUp);
    row("contacts window, open", sqlite.contactsOpen, shared.contactsOpen);
    row("contacts window, one step (click a row)", sqlite.contactsStep, shared.contactsStep);
    row("the group paged from the main window", sqlite.group, shared.group);
    std::printf("tallies: \"%s\" / \"%s\"; the first start on the server, making the desk's copy: %.1f ms\n",
                qPrintable(sqlite.tally), qPrintable(shared.tally), firstStart);
    return 0;
}
