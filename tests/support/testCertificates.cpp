/*
 * Builds a throwaway certificate authority with OpenSSL for TLS tests and writes its files as PEM
 * into a directory the caller picks. makeTestCertificates fixes every file path first, then makes
 * four fresh P-256 keys, then the certificates through makeCertificate (which adds each extension
 * through addExtension), then writes them with writeCertificate and writeKey, and last frees every
 * key and certificate. The certificates cover the cases a client must tell apart: the right
 * server, a wrong name, an expired one, a self-signed one, and one for a client. Only file paths
 * leave the function; every OpenSSL object is made and freed inside it.
 */
#include "testCertificates.h"

#include <QDir>
#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace corvane::test {

namespace {

// Throws on failure, so no later step ever signs with or writes a null key; the caller owns the
// key and must free it.
EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) {
        throw std::runtime_error("cannot make a key");
    }
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for commonName with the subject alternative names given (none for an authority),
// valid from notBeforeDays to notAfterDays from now, signed by issuerKey (issuer null: itself).
X509* makeCertificate(const char* commonName, const char* alternativeNames, EVP_PKEY* key, X509* issuer,
                      EVP_PKEY* issuerKey, long notBeforeDays, long notAfterDays, bool authority, long serial) {
    X509* certificate = X509_new();
    // A version value of 2 means X.509 v3, the only version that may carry extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // The bounds are offsets from now in seconds. For example, -1 and 30 days make a certificate
    // valid since yesterday for a month, and -400 and -365 make one that ended a year ago.
    X509_gmtime_adj(X509_getm_notBefore(certificate), notBeforeDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), notAfterDays * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // With no issuer, the issuer name is the certificate's own subject, which makes it
    // self-signed. The callers then pass the certificate's own key as issuerKey.
    X509_set_issuer_name(certificate, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer != nullptr ? issuer : certificate;
    // An authority gets CA:TRUE and a key usage for signing certificates and revocation lists, and
    // no alternative names. A leaf gets CA:FALSE and the alternative names that a client's
    // host-name check goes by.
    if (authority) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, signer, NID_basic_constraints, "CA:FALSE");
        if (alternativeNames != nullptr) {
            addExtension(certificate, signer, NID_subject_alt_name, alternativeNames);
        }
    }
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    // Signing has to come last, because the signature covers every field and extension set above.
    X509_sign(certificate, issuerKey, EVP_sha256());
    return certificate;
}

void writeCertificate(const QString& path, X509* certificate) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    PEM_write_X509(file, certificate);
    std::fclose(file);
}

void writeKey(const QString& path, EVP_PKEY* key) {
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
    // Narrows the key file to owner read and write once the key is in it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

// The file names are fixed, so a second call on the same directory overwrites the first call's
// files.
TestCertificates makeTestCertificates(const QString& directory) {
    const QDir dir(directory);
    TestCertificates made;
    made.caCertificate = dir.filePath(QStringLiteral("ca.pem"));
    made.serverCertificate = dir.filePath(QStringLiteral("server.pem"));
    made.serverKey = dir.filePath(QStringLiteral("server.key"));
    made.otherNameCertificate = dir.filePath(QStringLiteral("other-name.pem"));
    made.expiredCertificate = dir.filePath(QStringLiteral("expired.pem"));
    made.selfSignedCertificate = dir.filePath(QStringLiteral("self-signed.pem"));
    made.clientCertificate = dir.filePath(QStringLiteral("client.pem"));
    made.clientKey = dir.filePath(QStringLiteral("client.key"));
    made.otherKey = dir.filePath(QStringLiteral("other.key"));

    EVP_PKEY* caKey = newKey();
    EVP_PKEY* serverKey = newKey();
    EVP_PKEY* clientKey = newKey();
    EVP_PKEY* otherKey = newKey();
    // Each certificate gets its own serial, from 1 to 6. The authority's common name appears word
    // for word in an expected refusal text in the TLS tests.
    X509* ca = makeCertificate("Corvane Test Authority", nullptr, caKey, nullptr, caKey, -1, 30, true, 1);
    X509* server = makeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", serverKey, ca, caKey, -1, 30, false, 2);
    X509* otherName = makeCertificate("other.example", "DNS:other.example", otherKey, ca, caKey, -1, 30, false, 3);
    // The expired and self-signed certificates keep the server's names. The only fault in each is
    // its validity or its signer, so a client has to refuse it for that reason alone.
    X509* expired =
        makeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", otherKey, ca, caKey, -400, -365, false, 4);
    X509* selfSigned =
        makeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", otherKey, nullptr, otherKey, -1, 30, false, 5);
    X509* client = makeCertificate("desk1", "DNS:desk1", clientKey, ca, caKey, -1, 30, false, 6);
    writeCertificate(made.caCertificate, ca);
    writeCertificate(made.serverCertificate, server);
    writeCertificate(made.otherNameCertificate, otherName);
    writeCertificate(made.expiredCertificate, expired);
    writeCertificate(made.selfSignedCertificate, selfSigned);
    writeCertificate(made.clientCertificate, client);
    writeKey(made.serverKey, serverKey);
    writeKey(made.clientKey, clientKey);
    writeKey(made.otherKey, otherKey);
    // Everything has been written by now, so each certificate and each key is freed exactly once.
    for (X509* c : {ca, server, otherName, expired, selfSigned, client}) {
        X509_free(c);
    }
    for (EVP_PKEY* k : {caKey, serverKey, clientKey, otherKey}) {
        EVP_PKEY_free(k);
    }
    return made;
}

} // namespace corvane::test
