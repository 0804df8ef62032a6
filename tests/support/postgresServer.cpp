/*
 * Runs a private PostgreSQL cluster for the tests. The constructor finds the newest installed
 * server programs, hands the temporary folder to the user postgres when running as root, creates a
 * cluster with initdb and starts it. Every server command goes through run, which wraps it in
 * runuser under root and counts as success only on a normal zero exit within sixty seconds. Any
 * failure is kept in m_problem, and the destructor stops the server only when that is empty.
 */
#include "postgresServer.h"

#include <QDir>
#include <QProcess>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane::test {

namespace {

// The server's programs: the newest installed version's.
QString serverPrograms() {
    QStringList versions = QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorts by number, not text, so "16" comes after "9". For example, {"9","16","13"} becomes 9,
    // 13, 16, and the reverse walk tries 16 first.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto v = versions.rbegin(); v != versions.rend(); ++v) {
        const QString bin = u"/usr/lib/postgresql/"_s + *v + u"/bin"_s;
        // A version folder without initdb is skipped for the next older one.
        if (QFile::exists(bin + u"/initdb"_s)) {
            return bin;
        }
    }
    // Empty means none was found, and the constructor reports that as the problem.
    return QString();
}

bool asRoot() {
    return ::geteuid() == 0;
}

} // namespace

PostgresServer::PostgresServer()
    : m_bin(serverPrograms()) {
    if (m_bin.isEmpty()) {
        m_problem = u"no PostgreSQL server is installed (package postgresql)"_s;
        return;
    }
    // Under root, every command runs as postgres, so that user must own the folder to create data
    // and server.log in it.
    if (asRoot()) {
        const passwd* owner = ::getpwnam("postgres");
        if (owner == nullptr ||
            ::chown(QFile::encodeName(m_dir.path()).constData(), owner->pw_uid, owner->pw_gid) != 0) {
            m_problem = u"the user postgres is missing"_s;
            return;
        }
    }
    QString output;
    if (!run({m_bin + u"/initdb"_s, u"-D"_s, m_dir.filePath(u"data"_s), u"-U"_s, u"postgres"_s, u"--auth=trust"_s,
              u"-E"_s, u"UTF8"_s, u"--locale=C.UTF-8"_s},
             &output)) {
        m_problem = u"initdb failed: "_s + output;
        return;
    }
    // start records its own failure in m_problem.
    start();
}

PostgresServer& PostgresServer::forThisRun() {
    // A function-local static is built on the first call and destroyed at program exit, where the
    // destructor stops the server.
    static PostgresServer running;
    return running;
}

PostgresServer::~PostgresServer() {
    if (m_problem.isEmpty()) {
        stop();
    }
}

bool PostgresServer::run(const QStringList& command, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = command;
    QString program = args.takeFirst();
    // Turns, for example, "initdb -D …" into "runuser -u postgres -- initdb -D …".
    if (asRoot()) {
        args.prepend(program);
        args.prepend(u"--"_s);
        args.prepend(u"postgres"_s);
        args.prepend(u"-u"_s);
        program = u"runuser"_s;
    }
    process.setWorkingDirectory(m_dir.path());
    process.start(program, args);
    // A command still running after 60000 ms counts as a failure.
    const bool finished = process.waitForFinished(60000);
    if (output != nullptr) {
        *output = QString::fromLocal8Bit(process.readAll());
    }
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PostgresServer::start() {
    QString output;
    // -k puts the socket in the folder, the empty listen_addresses opens no TCP port, and -w waits
    // until the server accepts connections.
    const bool started =
        run({m_bin + u"/pg_ctl"_s, u"-D"_s, m_dir.filePath(u"data"_s), u"-l"_s, m_dir.filePath(u"server.log"_s),
             u"-o"_s, u"-k "_s + m_dir.path() + u" -c listen_addresses= -p 5432 -c fsync=off"_s, u"-w"_s, u"start"_s},
            &output);
    if (!started) {
        m_problem = u"the server did not start: "_s + output;
    }
    return started;
}

bool PostgresServer::stop() {
    // Immediate mode ends the server without a clean shutdown, and -w waits until it is gone.
    return run({m_bin + u"/pg_ctl"_s, u"-D"_s, m_dir.filePath(u"data"_s), u"-m"_s, u"immediate"_s, u"-w"_s, u"stop"_s});
}

QString PostgresServer::connection(const QString& database) const {
    // The folder path as host makes libpq connect over the Unix socket in that folder.
    return u"host=%1 port=5432 user=postgres dbname=%2"_s.arg(m_dir.path(), database);
}

QString PostgresServer::newDatabase() {
    // Yields desk1, desk2 and so on, unique for the one shared server of the run.
    const QString name = u"desk%1"_s.arg(++m_databases);
    PGconn* admin = PQconnectdb(connection().toUtf8().constData());
    const QByteArray create = "CREATE DATABASE " + name.toUtf8();
    PGresult* made = PQexec(admin, create.constData());
    const bool ok = PQresultStatus(made) == PGRES_COMMAND_OK;
    PQclear(made);
    PQfinish(admin);
    // An empty string tells the caller that CREATE DATABASE failed.
    return ok ? connection(name) : QString();
}

} // namespace corvane::test
