#include "app/cli/contactsTable.h"

using namespace Qt::Literals::StringLiterals;

namespace corvane::cli {

ContactsTable::ContactsTable(const QString& programDirectory)
    : m_dataModule(programDirectory)
    , m_cursor(m_dataModule) {
    m_cursor.setIndexName(u"nameindex"_s);
    m_cursor.Open();
}

} // namespace corvane::cli
