/*
 * Keeps a local SQLite copy of the server's contacts table and brings it forward by change number.
 * A copyState table in the copy holds the highest change number taken and when; exists and
 * refreshedAt read it. refresh reads one snapshot of the server's removals and changed rows past
 * that number and applies them in one local transaction. Server rows keep their row number as the
 * copy's rowid, so later removals and changes find them.
 */
#include "contacts/postgres/contactsCopy.h"

#include "contacts/contactsDatabase.h"
#include "contacts/contactsStoreSetting.h"
#include "contacts/datamod.h"
#include "contacts/postgres/pgConnection.h"
#include "contacts/postgres/pgContactsStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

QString copyFile(const QString& directory) {
    return directory + u'/' + QString::fromLatin1(TDataModule2::tableFileName);
}

const QString stateTable = u"CREATE TABLE IF NOT EXISTS copyState (changed INTEGER NOT NULL, refreshed TEXT)"_s;

bool isTextColumn(std::size_t index) {
    return QByteArrayView(contactColumns[index].type).startsWith("TEXT");
}

} // namespace

ContactsCopy::ContactsCopy(QString directory)
    : m_directory(std::move(directory)) {}

QString ContactsCopy::directoryFor(const ContactsStoreSetting& setting) {
    // The folder depends on server and schema only: the first 16 hex digits of the SHA-256 of the
    // two joined by a newline, so the same pair always finds the same copy.
    const QByteArray key = (setting.server + u'\n' + setting.schema).toUtf8();
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/corvane/contacts-"_s + hash;
}

bool ContactsCopy::exists() const {
    if (!QFileInfo::exists(copyFile(m_directory))) {
        return false;
    }
    try {
        ContactsDatabase copy(copyFile(m_directory));
        // Made when missing, so a file without the state table reads as a copy never brought up to
        // date rather than as an error.
        copy.exec(stateTable);
        const StatementUse state = copy.prepare(u"SELECT count(*) FROM copyState"_s);
        state->step();
        return state->columnInt64(0) > 0;
    } catch (const Error&) {
        return false;
    }
}

QDateTime ContactsCopy::refreshedAt() const {
    try {
        ContactsDatabase copy(copyFile(m_directory));
        copy.exec(stateTable);
        const StatementUse state = copy.prepare(u"SELECT refreshed FROM copyState"_s);
        if (state->step()) {
            return QDateTime::fromString(state->column(0).toString(), Qt::ISODate);
        }
    } catch (const Error&) {
    }
    return QDateTime();
}

void ContactsCopy::refresh(PgConnection& server, const QString& schema) {
    if (!QDir().mkpath(m_directory)) {
        throw Error(u"The copy of the contacts cannot be kept in %1: the folder cannot be made"_s.arg(m_directory));
    }
    QFile::setPermissions(m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = copyFile(m_directory);
    if (!QFileInfo::exists(file)) {
        createEmptyContactsTable(file);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ContactsDatabase copy(file);
    copy.exec(stateTable);
    // 0 when the copy has no state yet, so every row on the server counts as newer.
    qint64 upTo = 0;
    {
        const StatementUse state = copy.prepare(u"SELECT changed FROM copyState"_s);
        if (state->step()) {
            upTo = state->columnInt64(0);
        }
    }
    // What changed since, as one state of the server's table.
    const QString s = quotedIdentifier(schema);
    QStringList columns;
    for (const ContactColumn& column : contactColumns) {
        columns.append(quotedIdentifier(QString::fromLatin1(column.name)));
    }
    // One snapshot covers the sequence value and both reads, so a change made meanwhile is either
    // in all of them or in none and is taken next time.
    server.exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s);
    std::optional<PgResult> removed;
    std::optional<PgResult> changed;
    qint64 last = upTo;
    try {
        const PgResult now = server.exec(u"SELECT last_value, is_called FROM "_s + s + u".contacts_changes"_s);
        // is_called false means the sequence never handed out a number: 0. Example: the copy holds
        // 120 and the server says 80, so the table was made anew and the copy starts again from 0.
        last = now.text(0, 1) == u"t"_s ? now.text(0, 0).toLongLong() : 0;
        if (last < upTo) {
            upTo = 0; // the table was made anew: the copy is made anew too
        }
        removed.emplace(server.exec(u"SELECT \"row\" FROM "_s + s +
                                        u".contacts_removed WHERE \"changed\" > $1::bigint ORDER BY \"changed\""_s,
                                    {upTo}));
        changed.emplace(server.exec(u"SELECT \"row\", "_s + columns.join(u", "_s) + u" FROM "_s + s +
                                        u".contacts WHERE \"changed\" > $1::bigint ORDER BY \"changed\""_s,
                                    {upTo}));
        server.exec(u"COMMIT"_s);
    } catch (...) {
        // A failed ROLLBACK is swallowed so that the first exception is the one rethrown.
        try {
            server.exec(u"ROLLBACK"_s);
        } catch (const Error&) {
        }
        throw;
    }
    // The server is done with before the copy is written: a lost server leaves the copy untouched,
    // and a local failure rolls back all of it.
    copy.beginImmediate();
    try {
        // A full copy, or a removal of row 0 (the server's mark for an emptied table), clears the
        // copy first; the search stops at the first such mark.
        bool emptied = upTo == 0;
        for (int i = 0; i < removed->rows() && !emptied; ++i) {
            emptied = removed->text(i, 0) == u"0"_s;
        }
        if (emptied) {
            copy.exec(u"DELETE FROM contacts"_s);
        } else {
            const StatementUse drop = copy.prepare(u"DELETE FROM contacts WHERE rowid = ?1"_s);
            for (int i = 0; i < removed->rows(); ++i) {
                drop->reset();
                drop->bind(1, removed->text(i, 0).toLongLong());
                drop->step();
            }
        }
        // A row renamed to a name another row gave up in the same changes replaces it for a moment;
        // that row comes later in the changes with its own new name.
        QStringList marks;
        // One mark for the rowid and one per contact column: with 3 columns, ?1 to ?4.
        for (int i = 0; i <= static_cast<int>(contactColumns.size()); ++i) {
            marks.append(u'?' + QString::number(i + 1));
        }
        const StatementUse put =
            copy.prepare(u"INSERT OR REPLACE INTO contacts (rowid, "_s + contactColumnNames().join(u", "_s) +
                         u") VALUES ("_s + marks.join(u", "_s) + u')');
        for (int i = 0; i < changed->rows(); ++i) {
            put->reset();
            put->bind(1, changed->text(i, 0).toLongLong());
            for (std::size_t c = 0; c < contactColumns.size(); ++c) {
                const int column = static_cast<int>(c) + 1;
                QVariant value;
                // A NULL on the server stays NULL; other values become text or a 64-bit integer
                // after the column's declared type.
                if (!changed->isNull(i, column)) {
                    value = isTextColumn(c) ? QVariant(changed->text(i, column))
                                            : QVariant(changed->text(i, column).toLongLong());
                }
                // Result column 0 is the row, so contact column c is result column c+1 and
                // parameter c+2.
                put->bind(column + 1, value);
            }
            put->step();
        }
        copy.exec(u"DELETE FROM copyState"_s);
        const StatementUse state = copy.prepare(u"INSERT INTO copyState (changed, refreshed) VALUES (?1, ?2)"_s);
        // The state row is replaced in the same transaction as the rows, so the number and the
        // rows never disagree.
        state->bind(1, last);
        state->bind(2, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        state->step();
        copy.exec(u"COMMIT"_s);
    } catch (...) {
        copy.exec(u"ROLLBACK"_s);
        throw;
    }
}

} // namespace corvane
