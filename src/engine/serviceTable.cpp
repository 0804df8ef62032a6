/*
 * Checks whether a service can be connected to, and fills the twelve-entry service table. Services
 * 1 and 2 come from builtinServices; the other entries keep default values. Address texts of the
 * form host,id,password are split into the derived realIP, userID and password fields and their
 * alternates. fillBuiltinServiceTable ends with splitIPintoParts, and any later change to ip or
 * AltIp needs another call to keep those fields in step.
 */
#include "engine/serviceTable.h"

#include "engine/builtinServices.h"

#include <QStringList>
#include <utility>

namespace corvane {

namespace {

struct AddressParts {
    QString host;
    QString first;
    QString second;
};

// The host keeps its spaces; the login parts lose all of theirs, so an id typed with spaces still
// logs in. A fourth comma-separated part is ignored.
AddressParts splitAddress(const QString& text) {
    AddressParts parts;
    // An empty text gives three empty parts, so a service with no AltIp gets an empty AltRealIP,
    // AltUserID and AltPassword.
    if (text.isEmpty()) {
        return parts;
    }
    const QStringList fields = text.split(u',');
    // value() gives an empty string for a missing field, so "host" alone leaves the id and
    // password empty. The text "host, a b ,x" gives the id "ab" and the password "x".
    parts.host = fields.value(0);
    auto withoutSpaces = [](QString s) { return s.remove(u' '); };
    parts.first = withoutSpaces(fields.value(1));
    parts.second = withoutSpaces(fields.value(2));
    return parts;
}

} // namespace

bool ServiceTable::isUsable(int serviceNumber) const {
    if (!contains(serviceNumber)) {
        return false;
    }
    const serviceRecordType& service = (*this)[serviceNumber];
    // A service needs a host, a positive port and a splitChars of at least 1; maxChars is not
    // checked here.
    return !service.realIP.isEmpty() && service.port > 0 && service.splitChars >= 1;
}

void fillBuiltinServiceTable(ServiceTable& table) {
    for (int n = ServiceTable::first; n <= ServiceTable::last; ++n) {
        // Every entry is reset first, so services 3 to 12 hold only default values.
        table[n] = serviceRecordType{};
    }
    for (const auto& [n, values] : {std::pair<int, const BuiltinService&>{1, builtinServices.service1},
                                    std::pair<int, const BuiltinService&>{2, builtinServices.service2}}) {
        serviceRecordType& service = table[n];
        service.name = QString::fromUtf16(values.name);
        service.ip = QString::fromUtf16(values.ip);
        service.AltIp = QString::fromUtf16(values.altIp);
        service.port = values.port;
        service.maxChars = values.maxChars;
        service.splitChars = values.splitChars;
        service.reverseOrder = values.reverseOrder;
        service.beforePage = QString::fromUtf16(values.beforePage);
        service.tls.enabled = values.tls;
        service.tls.trustFile = QString::fromUtf16(values.tlsTrust);
        service.tls.verifyName = QString::fromUtf16(values.tlsName);
        service.tls.certificateFile = QString::fromUtf16(values.tlsCertificate);
        service.tls.keyFile = QString::fromUtf16(values.tlsKey);
        service.pagersPerTransaction = values.pagersPerTransaction;
        service.pipelining = values.pipelining;
    }

    // Splitting covers all twelve entries, so the defaulted ones also get empty derived fields.
    splitIPintoParts(table);
}

void splitIPintoParts(ServiceTable& table) {
    for (int n = ServiceTable::first; n <= ServiceTable::last; ++n) {
        serviceRecordType& service = table[n];
        const AddressParts main = splitAddress(service.ip);
        service.realIP = main.host;
        service.userID = main.first;
        service.password = main.second;
        const AddressParts alt = splitAddress(service.AltIp);
        service.AltRealIP = alt.host;
        service.AltUserID = alt.first;
        service.AltPassword = alt.second;
    }
}

} // namespace corvane
