/*
 * Presents the contacts table as a dataset-style cursor reached through TDataModule2, with a
 * current row, a working copy of values while editing or inserting, and a view (name order plus an
 * optional group filter) that every table call receives. ContactField pairs the cursor with a
 * column index and converts values between text, integer and boolean according to the column's
 * kind. Navigation, searches and view changes first settle a pending edit through CheckBrowseMode,
 * which posts when something was set and cancels otherwise. State changes go through setState,
 * which fires OnStateChange only on a real change. Post and Delete catch ChangedMeanwhileError,
 * reposition with showAsItIsNow, then rethrow.
 */
#include "contacts/contactsCursor.h"

#include "contacts/contactsDatabase.h"
#include "contacts/contactsTableAccess.h"
#include "contacts/datamod.h"
#include "platform/error.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace corvane {

namespace {

// Column order: name, id, service number, password, then one column per group from index 4 onward.
enum FieldIndex { fName = 0, fId = 1, fServiceNumber = 2, fPassword = 3, fFirstGroup = 4 };

// These asserts tie the column list to the cursor's field count, so indexing fieldNames and row
// values by a field index stays in range.
static_assert(contactColumns.size() == contactsCursor::fieldCount);
static_assert(contactFieldCount == contactsCursor::fieldCount);
const QStringList fieldNames = contactColumnNames();

bool isGroupField(int index) {
    return index >= fFirstGroup;
}
bool isTextField(int index) {
    return index == fName || index == fId || index == fPassword;
}

Error notEditing() {
    return Error(u"Dataset not in edit or insert mode"_s);
}

} // namespace

// ---- ContactField ----

QString ContactField::FieldName() const {
    return fieldNames[m_index];
}

bool ContactField::IsNull() const {
    return m_cursor.value(m_index).isNull();
}

QString ContactField::AsString() const {
    const QVariant& v = m_cursor.value(m_index);
    if (v.isNull()) {
        return QString();
    }
    if (isGroupField(m_index)) {
        // Group columns hold integers; any nonzero value reads as "True".
        return v.toLongLong() != 0 ? u"True"_s : u"False"_s;
    }
    return v.toString();
}

int ContactField::AsInteger() const {
    const QVariant& v = m_cursor.value(m_index);
    if (v.isNull()) {
        return 0;
    }
    if (v.typeId() != QMetaType::QString) {
        // A stored number beyond 32 bits is held at the nearest end of the range, so it can never
        // come out as a small number (such as a service number) that it is not.
        return static_cast<int>(
            std::clamp<qlonglong>(v.toLongLong(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    // A string value must parse whole as an int: "42" gives 42, "4a" throws instead of yielding 0.
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    if (!ok) {
        throw Error(u"'%1' is not a valid integer value for field '%2'"_s.arg(v.toString(), FieldName()));
    }
    return n;
}

bool ContactField::AsBoolean() const {
    const QVariant& v = m_cursor.value(m_index);
    if (v.isNull()) {
        return false;
    }
    // A stored number counts as true when nonzero.
    if (v.typeId() != QMetaType::QString) {
        return v.toLongLong() != 0;
    }
    const QString text = v.toString();
    // Only the words true and false, in any case, are accepted; "yes" or "1" stored as text
    // throws.
    if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0) {
        return false;
    }
    throw Error(u"'%1' is not a valid boolean value for field '%2'"_s.arg(text, FieldName()));
}

void ContactField::setAsString(const QString& value) {
    // Text columns take the string as given, so an empty name stays an empty string rather than
    // NULL.
    if (isTextField(m_index)) {
        m_cursor.setValue(m_index, value);
        return;
    }
    // For number and group columns an empty string clears the field to NULL.
    if (value.isEmpty()) {
        m_cursor.setValue(m_index, QVariant());
        return;
    }
    if (isGroupField(m_index)) {
        // A group column accepts only the words: "true" stores 1 through setAsBoolean, while "1"
        // throws here.
        if (value.compare(u"True"_s, Qt::CaseInsensitive) == 0 || value.compare(u"False"_s, Qt::CaseInsensitive) == 0) {
            setAsBoolean(value.compare(u"True"_s, Qt::CaseInsensitive) == 0);
            return;
        }
        throw Error(u"'%1' is not a valid boolean value for field '%2'"_s.arg(value, FieldName()));
    }
    // What remains is the service number, which needs an integer: "12" stores 12, "twelve" throws.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok) {
        throw Error(u"'%1' is not a valid integer value for field '%2'"_s.arg(value, FieldName()));
    }
    setAsInteger(n);
}

void ContactField::setAsInteger(int value) {
    if (isTextField(m_index)) {
        m_cursor.setValue(m_index, QString::number(value));
    } else if (isGroupField(m_index)) {
        // Group values are normalised, so 5 is stored as 1.
        m_cursor.setValue(m_index, qlonglong(value != 0 ? 1 : 0));
    } else {
        m_cursor.setValue(m_index, qlonglong(value));
    }
}

void ContactField::setAsBoolean(bool value) {
    if (isTextField(m_index)) {
        // A text column stores the words "True" or "False".
        m_cursor.setValue(m_index, value ? u"True"_s : u"False"_s);
    } else {
        m_cursor.setValue(m_index, qlonglong(value ? 1 : 0));
    }
}

void ContactField::Clear() {
    m_cursor.setValue(m_index, QVariant());
}

// ---- contactsCursor ----

contactsCursor::contactsCursor(TDataModule2& dataModule)
    : m_dataModule(dataModule) {}

contactsCursor::~contactsCursor() = default;

void contactsCursor::setState(DataSetState state) {
    // Repeating the current state does not notify listeners.
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (OnStateChange) {
        OnStateChange(*this);
    }
}

void contactsCursor::requireActive() const {
    if (m_state == dsInactive) {
        throw Error(u"Cannot perform this operation on a closed dataset"_s);
    }
}

void contactsCursor::Open() {
    if (m_state != dsInactive) {
        return;
    }
    table(); // throws when the table cannot be opened; the cursor stays closed
    // The cursor starts on the first row of the current view; an empty view leaves no row and sets
    // eof.
    m_current = fetchFirst();
    m_eof = !m_current;
    m_modified = false;
    setState(dsBrowse);
}

void contactsCursor::Close() {
    if (m_state == dsInactive) {
        return;
    }
    m_current.reset();
    m_working = {};
    m_modified = false;
    m_eof = true;
    setState(dsInactive);
}

void contactsCursor::First() {
    requireActive();
    // Settling the edit may Post, which can throw and leave the cursor where it was.
    CheckBrowseMode();
    m_current = fetchFirst();
    m_eof = !m_current;
}

void contactsCursor::Next() {
    requireActive();
    CheckBrowseMode();
    if (!m_current) {
        m_eof = true;
        return;
    }
    // beside with true gives the row after the current one in the view's order; at the end the
    // cursor stays on the last row and only eof is set.
    if (auto next = table().beside(view(), *m_current, true)) {
        m_current = std::move(next);
        m_eof = false;
    } else {
        m_eof = true;
    }
}

int contactsCursor::RecordCount() {
    // A closed cursor reports 0 instead of throwing.
    if (m_state == dsInactive) {
        return 0;
    }
    return table().count(view());
}

bool contactsCursor::currentInView() {
    if (m_state == dsInactive || !m_current) {
        return false;
    }
    // Checked by rowid, so a row that no longer matches the view's filter reports false.
    return table().inView(view(), m_current->rowid);
}

int contactsCursor::positionInView() {
    if (m_state == dsInactive || !m_current) {
        return -1;
    }
    return table().position(view(), *m_current);
}

ContactField contactsCursor::FieldByName(const QString& fieldName) {
    for (int i = 0; i < fieldCount; ++i) {
        // Names match case-insensitively, so "NAME" finds column 0.
        if (fieldNames[i].compare(fieldName, Qt::CaseInsensitive) == 0) {
            return ContactField(*this, i);
        }
    }
    throw Error(u"Field '%1' not found"_s.arg(fieldName));
}

const QVariant& contactsCursor::value(int index) const {
    // A static null lets callers keep the returned reference when there is no current row.
    static const QVariant null;
    // While editing or inserting, reads come from the working copy, so a field read after a set
    // sees the new value.
    if (m_state == dsEdit || m_state == dsInsert) {
        return m_working[index];
    }
    return m_current ? m_current->values[index] : null;
}

void contactsCursor::setValue(int index, const QVariant& value) {
    if (m_state != dsEdit && m_state != dsInsert) {
        throw notEditing();
    }
    // m_modified makes CheckBrowseMode post instead of cancel.
    m_working[index] = value;
    m_modified = true;
}

void contactsCursor::Insert() {
    requireActive();
    CheckBrowseMode();
    // An insert starts from blank values; m_current is kept so Cancel returns to it.
    m_working = {};
    m_modified = false;
    setState(dsInsert);
}

void contactsCursor::Edit() {
    requireActive();
    // Already editing: the working copy is kept as it is.
    if (m_state == dsEdit || m_state == dsInsert) {
        return;
    }
    if (!m_current) {
        Insert(); // nothing to change in an empty view: compose a new contact instead
        return;
    }
    m_working = m_current->values;
    m_modified = false;
    setState(dsEdit);
}

void contactsCursor::Post() {
    if (m_state != dsEdit && m_state != dsInsert) {
        throw notEditing();
    }
    // BeforePost runs before the values are copied, so it can still set fields or throw to abort
    // with the state unchanged.
    if (BeforePost) {
        BeforePost(*this);
    }
    Values values = m_working;
    if (values[fName].isNull()) {
        values[fName] = QString(); // a name is never NULL, so name order and uniqueness hold for every row
    }
    // An insert gets a new rowid; an update passes the row as it was read, so the table can detect
    // a change made meanwhile.
    const bool inserting = m_state == dsInsert;
    qint64 rowid = 0;
    if (inserting) {
        rowid = table().insert(values);
    } else {
        try {
            table().update(*m_current, values);
        } catch (const ChangedMeanwhileError&) {
            showAsItIsNow();
            throw;
        }
        rowid = m_current->rowid;
    }
    // Reloading makes the current row show exactly what the table stored.
    m_current = table().load(rowid);
    m_eof = false;
    m_working = {};
    m_modified = false;
    setState(dsBrowse);
}

// Another desk changed or removed the current contact since it was read: the edit is dropped and the
// cursor shows the contact as it is now, or, when it is gone, the one after it (or before it).
void contactsCursor::showAsItIsNow() {
    // Copied because m_current is reassigned below.
    const ContactRow read = *m_current;
    try {
        m_current = table().load(read.rowid);
    } catch (const ChangedMeanwhileError&) {
        throw;
    } catch (const Error&) {
        m_current = table().beside(view(), read, true);
        if (!m_current) {
            m_current = table().beside(view(), read, false);
        }
    }
    m_eof = !m_current;
    m_working = {};
    m_modified = false;
    setState(dsBrowse);
}

void contactsCursor::Cancel() {
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    m_working = {};
    m_modified = false;
    setState(dsBrowse);
}

void contactsCursor::Delete() {
    requireActive();
    // Deleting during an insert only discards the unsaved record.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!m_current) {
        throw Error(u"Cannot perform this operation on an empty dataset"_s);
    }
    // Kept so neighbours can still be found once the row is removed.
    const ContactRow removed = *m_current;
    try {
        table().remove(removed);
    } catch (const ChangedMeanwhileError&) {
        showAsItIsNow();
        throw;
    }
    m_working = {};
    m_modified = false;
    // Moves to the next contact, or to the previous one when the last was deleted; an emptied view
    // leaves no row and sets eof.
    m_current = table().beside(view(), removed, true);
    if (!m_current) {
        m_current = table().beside(view(), removed, false);
    }
    m_eof = !m_current;
    setState(dsBrowse);
}

void contactsCursor::CheckBrowseMode() {
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    // An Edit with no field set writes nothing.
    if (m_modified) {
        Post();
    } else {
        Cancel();
    }
}

void contactsCursor::setIndexName(const QString& indexName) {
    bool nameOrder = false;
    // Only "nameindex", in any case, or an empty name for the default order is accepted.
    if (indexName.compare(u"nameindex"_s, Qt::CaseInsensitive) == 0) {
        nameOrder = true;
    } else if (!indexName.isEmpty()) {
        throw Error(u"Index '%1' not found"_s.arg(indexName));
    }
    if (nameOrder == m_nameOrder) {
        return;
    }
    // A pending edit is settled before the order changes; a closed cursor just records the order.
    if (m_state != dsInactive) {
        CheckBrowseMode();
    }
    m_nameOrder = nameOrder; // the cursor stays on its contact, now in the other order
}

bool contactsCursor::findName(const QString& name) {
    requireActive();
    CheckBrowseMode();
    // The search runs within the view; on a miss the cursor stays put and false is returned.
    std::optional<ContactRow> found = table().findName(view(), name);
    if (!found) {
        return false;
    }
    m_current = std::move(found);
    m_eof = false;
    return true;
}

QString contactsCursor::findNameQueryPlan() {
    return table().findNameQueryPlan(view());
}

void contactsCursor::setFilter(const QString& filter) {
    if (filter == m_filter) {
        return;
    }
    // While unfiltered the text is stored unchecked; setFiltered(true) checks it later.
    if (m_filtered) {
        parseGroupFilter(filter); // refuse a filter it cannot apply before changing anything
    }
    changeView([&] { m_filter = filter; });
}

void contactsCursor::setFiltered(bool filtered) {
    if (filtered == m_filtered) {
        return;
    }
    if (filtered) {
        // Parsing throws on a bad filter before anything is changed.
        parseGroupFilter(m_filter);
    }
    changeView([&] { m_filtered = filtered; });
}

// A pending edit is completed first (when that fails, nothing changes); then the cursor goes to
// the first contact of the new view.
void contactsCursor::changeView(const std::function<void()>& change) {
    if (m_state != dsInactive) {
        CheckBrowseMode();
    }
    change();
    if (m_state != dsInactive) {
        m_current = fetchFirst();
        m_eof = !m_current;
    }
}

// The one filter the program uses: "memberGr" + group number + "=true". An empty text filters nothing.
std::optional<int> contactsCursor::parseGroupFilter(const QString& filter) {
    if (filter.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Group numbers 1 to 10 only: " MemberGr3 = TRUE " gives 3, while "memberGr0=true" or
    // "memberGr11=true" throws.
    static const QRegularExpression pattern(u"^\\s*memberGr([1-9]|10)\\s*=\\s*true\\s*$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(filter);
    if (!match.hasMatch()) {
        throw Error(u"Filter expression incorrect: "_s + filter);
    }
    return match.captured(1).toInt();
}

std::optional<int> contactsCursor::groupFilter() const {
    // The filter text takes effect only while filtering is on.
    return m_filtered ? parseGroupFilter(m_filter) : std::nullopt;
}

ContactView contactsCursor::view() const {
    // The view is rebuilt from the order and filter on every call, so changes apply at once.
    return ContactView{m_nameOrder, groupFilter()};
}

ContactsTableAccess& contactsCursor::table() {
    return m_dataModule.table();
}

QStringList contactsCursor::viewNames() {
    requireActive();
    CheckBrowseMode();
    return table().viewNames(view());
}

void contactsCursor::readView(QStringList& names, QStringList& ids) {
    requireActive();
    CheckBrowseMode();
    table().readView(view(), names, ids);
}

std::optional<ContactRow> contactsCursor::fetchFirst() {
    return table().first(view());
}

contactRecordType contactsCursor::currentRecord() {
    contactRecordType record;
    record.name = ContactField(*this, fName).AsString();
    record.id = ContactField(*this, fId).AsString();
    // A NULL service number comes out as 0, and one beyond int range is clamped.
    record.serviceNumber = ContactField(*this, fServiceNumber).AsInteger();
    record.password = ContactField(*this, fPassword).AsString();
    // Groups are numbered from 1, and group g is column fFirstGroup + g - 1, so group 1 is column
    // 4.
    for (int g = 1; g <= groupCount; ++g) {
        record.memberGr[g] = ContactField(*this, fFirstGroup + g - 1).AsBoolean();
    }
    return record;
}

} // namespace corvane
