#pragma once

#include <QString>

namespace corvane::test {

// Certificates made for one test, in a directory of its own: an authority, and server
// certificates it signed (or not) for the cases a client must tell apart. Every file is PEM.
struct TestCertificates {
    QString caCertificate;     // the authority to trust
    QString serverCertificate; // for localhost and 127.0.0.1, signed by the authority
    QString serverKey;
    QString otherNameCertificate;  // for other.example only
    QString expiredCertificate;    // for localhost, ended a year ago
    QString selfSignedCertificate; // for localhost, signed by its own key
    QString clientCertificate;     // a client's, signed by the authority
    QString clientKey;
    QString otherKey; // the key of every certificate but the server's and the client's
};

// Writes the certificates into directory; every key file is readable by its owner only.
TestCertificates makeTestCertificates(const QString& directory);

} // namespace corvane::test
