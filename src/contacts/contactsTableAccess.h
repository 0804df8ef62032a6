#pragma once

#include "platform/error.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>

namespace corvane {

// The values of one contact, in the order of the table's columns (contactColumns).
inline constexpr int contactFieldCount = 14;
using ContactValues = std::array<QVariant, contactFieldCount>;

// A contact as a cursor holds it: its row, the version it had when read, and its values.
struct ContactRow {
    qint64 rowid = 0;
    qint64 version = 0; // 0 where the table keeps no versions
    ContactValues values;
};

// Which contacts a cursor shows, and in which order: the table's own (the row number) or name
// order (A to Z folded, then the row number); all of them, or the members of one group.
struct ContactView {
    bool nameOrder = false;
    std::optional<int> group;
};

// A change refused because another desk changed or deleted the contact since this one read it.
class ChangedMeanwhileError : public Error {
public:
    using Error::Error;
};

// What a cursor asks of the table that holds the contacts, whichever store that is. Every call is
// a statement or two of its own; a cursor keeps no statement open between calls.
class ContactsTableAccess {
public:
    virtual ~ContactsTableAccess() = default;

    virtual std::optional<ContactRow> first(const ContactView& view) = 0;
    // The contact right after (or before) the given one in the view's order, found from its key.
    virtual std::optional<ContactRow> beside(const ContactView& view, const ContactRow& from, bool after) = 0;
    // The contact of that row as it is now; throws corvane::Error "Record not found" when it is gone.
    virtual ContactRow load(qint64 rowid) = 0;
    virtual int count(const ContactView& view) = 0;
    virtual bool inView(const ContactView& view, qint64 rowid) = 0;
    // How many contacts of the view come before the row in its order.
    virtual int position(const ContactView& view, const ContactRow& row) = 0;
    // The contact of that name (A to Z folded, and then without regard to the case of other letters)
    // in the view.
    virtual std::optional<ContactRow> findName(const ContactView& view, const QString& name) = 0;
    // Stores a new contact and returns its row. Throws KeyViolationError for a name the table has
    // already (whatever its case).
    virtual qint64 insert(const ContactValues& values) = 0;
    // Stores the values in the row read. Throws KeyViolationError as insert does, and
    // ChangedMeanwhileError when the row is no longer what was read (on a store that can tell).
    virtual void update(const ContactRow& read, const ContactValues& values) = 0;
    virtual void remove(const ContactRow& read) = 0;
    // Every name of the view in name order, and the names and IDs in the view's order, each with one
    // statement (a list of 100,000 names).
    virtual QStringList viewNames(const ContactView& view) = 0;
    virtual void readView(const ContactView& view, QStringList& names, QStringList& ids) = 0;
    // The database's plan for the search by name in the view, for a test to see the index used.
    virtual QString findNameQueryPlan(const ContactView& view) = 0;

    // Changes made from beginChanges to commitChanges are kept all or none; the table is taken for
    // writing at beginChanges, so a table another program is writing is refused there, once.
    virtual void beginChanges() = 0;
    virtual void commitChanges() = 0;
    virtual void rollbackChanges() = 0;
    // A point inside the changes to go back to: one line of an import.
    virtual void savepoint() = 0;
    virtual void releaseSavepoint() = 0;
    virtual void rollbackToSavepoint() = 0;
    // Reads that see one state of the table, until endReads. Nothing when changes or reads are
    // under way already; then false, and endReads is not to be called.
    virtual bool beginReads() = 0;
    // Never throws.
    virtual void endReads() = 0;
};

// Many reads made inside one call of the program (filling a list, listing the table) see one state
// of the table and, on the SQLite file, lock it once for the call instead of once per row.
class ReadTogether {
public:
    explicit ReadTogether(ContactsTableAccess& table)
        : m_table(table)
        , m_began(table.beginReads()) {}
    ~ReadTogether() {
        if (m_began) {
            m_table.endReads();
        }
    }
    ReadTogether(const ReadTogether&) = delete;
    ReadTogether& operator=(const ReadTogether&) = delete;

private:
    ContactsTableAccess& m_table;
    bool m_began;
};

} // namespace corvane
