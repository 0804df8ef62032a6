// The services file: a site's own gateways without rebuilding. Read into a table filled with the
// built-in values, on real files in a test directory.
#include "engine/servicesFile.h"

#include "engine/serviceTable.h"
#include "namedRows.h"
#include "printers.h"
#include "tempWorkingDir.h"
#include "testCertificates.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace corvane {
namespace {

using test::PrintTo;

// The table starts with the built-in values and read writes the given text to services.ini in the
// test directory before reading it in, so each test sees the built-ins overlaid by the file.
class ServicesFile : public ::testing::Test {
protected:
    ServicesFile() { fillBuiltinServiceTable(table); }
    void read(const QByteArray& content) {
        dir.write(u"services.ini"_s, content);
        readServicesFile(u"services.ini"_s, table);
    }
    test::TempWorkingDir dir;
    ServiceTable table;
};

// "name = SITE" shows spaces around '=' are dropped, and "snpp.example.org,pager ops,se cret"
// shows the address splits at commas into host, user ID "pagerops" and password "secret" with
// inner spaces removed. Service 5 names only name and address, so it keeps port 444, maxChars 999
// and one pager a transaction.
TEST_F(ServicesFile, SectionsReplaceTheirEntriesAndAbsentKeysKeepTheBuiltInValues) {
    // A copy taken before reading, to show that a service the file does not name keeps every
    // field.
    const serviceRecordType builtTwo = table[2];
    read("; the site's gateways\r\n"
         "[Service1]\r\n"
         "name = SITE\r\n"
         "address=snpp.example.org,pager ops,se cret\r\n"
         "alternate=snpp2.example.org\r\n"
         "port=1444\r\n"
         "maxChars=300\r\n"
         "splitChars=128\r\n"
         "reverse=1\r\n"
         "beforePage=SITE JQUEUE YES\r\n"
         "pagersPerTransaction=32\r\n"
         "pipelining=1\r\n"
         "\r\n"
         "[Service5]\r\n"
         "name=Night -ENCRY\r\n"
         "address=10.0.0.5\r\n");
    EXPECT_EQ(table[1].name, u"SITE"_s);
    EXPECT_EQ(table[1].realIP, u"snpp.example.org"_s);
    EXPECT_EQ(table[1].userID, u"pagerops"_s);
    EXPECT_EQ(table[1].password, u"secret"_s);
    EXPECT_EQ(table[1].AltRealIP, u"snpp2.example.org"_s);
    EXPECT_EQ(table[1].port, 1444);
    EXPECT_EQ(table[1].maxChars, 300);
    EXPECT_EQ(table[1].splitChars, 128);
    EXPECT_TRUE(table[1].reverseOrder);
    EXPECT_EQ(table[1].beforePage, u"SITE JQUEUE YES"_s);
    EXPECT_EQ(table[1].pagersPerTransaction, 32);
    EXPECT_TRUE(table[1].pipelining);
    EXPECT_EQ(table[2].name, builtTwo.name);
    EXPECT_EQ(table[5].pagersPerTransaction, 1) << "one pager a transaction, unless a site asks";
    EXPECT_FALSE(table[5].pipelining);
    EXPECT_EQ(table[2].ip, builtTwo.ip);
    EXPECT_EQ(table[2].port, builtTwo.port);
    EXPECT_TRUE(table.isUsable(5)) << "a service the build left empty is created";
    EXPECT_EQ(table[5].port, 444);
    EXPECT_EQ(table[5].maxChars, 999);
    EXPECT_FALSE(table.isUsable(6));
}

struct MalformedCase {
    const char* what;
    QByteArray content;
    QString error;
};

class MalformedServicesFile : public ServicesFile, public ::testing::WithParamInterface<MalformedCase> {};

// Every case must throw ServicesFileError with exactly the expected text, and record 1 must keep
// its earlier name and port, so a refused file changes nothing at all.
TEST_P(MalformedServicesFile, IsRefusedWithFileLineAndKeyAndChangesNothing) {
    const MalformedCase& c = GetParam();
    const serviceRecordType before = table[1];
    dir.write(u"services.ini"_s, c.content);
    try {
        readServicesFile(u"services.ini"_s, table);
        // Reached only when the read did not throw.
        ADD_FAILURE() << "taken";
    } catch (const ServicesFileError& e) {
        EXPECT_EQ(e.text(), c.error);
    }
    EXPECT_EQ(table[1].name, before.name) << "never half a table";
    EXPECT_EQ(table[1].port, before.port);
}

// Line numbers count from 1 and include blank lines. Section and key names match in any case, so
// [service1] repeats [Service1] and PORT repeats port. Ports must be decimal, so "0x1bc" is
// refused. maxChars=100 alone is refused because service 1 keeps its built-in splitChars 999. In
// faulty lines the text after the first comma following the address is shown as ***.
INSTANTIATE_TEST_SUITE_P(
    Files, MalformedServicesFile,
    ::testing::Values(
        MalformedCase{"unknown section", "[Service13]\nport=1\n",
                      u"services.ini, line 1: unknown section [Service13] (sections are [Service1] to [Service12])"_s},
        MalformedCase{"unknown key", "[Service1]\nname=X\nhost=a\n",
                      u"services.ini, line 3, key host: no such key (name, address, alternate, port, maxChars, "
                      u"splitChars, reverse, beforePage, tls, tlsTrust, tlsName, tlsCertificate, tlsKey, "
                      u"pagersPerTransaction, pipelining)"_s},
        MalformedCase{"no pagers per transaction", "[Service1]\npagersPerTransaction=0\n",
                      u"services.ini, line 2, key pagersPerTransaction: '0' is not a number from 1 to 999"_s},
        MalformedCase{"pipelining not 0 or 1", "[Service1]\npipelining=on\n",
                      u"services.ini, line 2, key pipelining: 'on' is not 0 or 1"_s},
        MalformedCase{"tls not 0 or 1", "[Service1]\ntls=yes\n",
                      u"services.ini, line 2, key tls: 'yes' is not 0 or 1"_s},
        MalformedCase{"a name to verify that is no host name", "[Service1]\ntlsName=pager example\n",
                      u"services.ini, line 2, key tlsName: 'pager example' is not a host name or an address"_s},
        MalformedCase{"line without equals", "[Service1]\nname=X\nport 444\n",
                      u"services.ini, line 3: a line without '=': port 444"_s},
        MalformedCase{"key before a section", "name=X\n",
                      u"services.ini, line 1, key name: a key before the first [ServiceN] section"_s},
        MalformedCase{"port out of range", "[Service1]\nport=70000\n",
                      u"services.ini, line 2, key port: '70000' is not a port number from 1 to 65535"_s},
        MalformedCase{"port not decimal", "[Service1]\nport=0x1bc\n",
                      u"services.ini, line 2, key port: '0x1bc' is not a port number from 1 to 65535"_s},
        MalformedCase{"maxChars zero", "[Service1]\nmaxChars=0\n",
                      u"services.ini, line 2, key maxChars: '0' is not a number from 1 to 999"_s},
        MalformedCase{"splitChars above maxChars", "[Service1]\nmaxChars=100\nsplitChars=128\n",
                      u"services.ini, line 3, key splitChars: splitChars (128) must not be greater than maxChars "
                      u"(100)"_s},
        MalformedCase{"reverse not 0 or 1", "[Service1]\nreverse=yes\n",
                      u"services.ini, line 2, key reverse: 'yes' is not 0 or 1"_s},
        MalformedCase{"name too long", "[Service1]\nname=" + QByteArray(21, 'n') + "\n",
                      u"services.ini, line 2, key name: at most 20 characters are allowed"_s},
        MalformedCase{"address too long", "[Service1]\naddress=" + QByteArray(61, 'a') + "\n",
                      u"services.ini, line 2, key address: at most 60 characters are allowed"_s},
        MalformedCase{"a section given twice", "[Service1]\nport=1\n\n[service1]\nport=2\n",
                      u"services.ini, line 4: [Service1] again; it began at line 1 already"_s},
        MalformedCase{"a key given twice, in another case", "[Service1]\nport=1\nPORT=2\n",
                      u"services.ini, line 3, key port: given again; line 2 gives it already"_s},
        MalformedCase{"a comment after the address", "[Service1]\naddress=127.0.0.1 ; site gateway\n",
                      u"services.ini, line 2, key address: '127.0.0.1 ; site gateway' is not a host name or an "
                      u"address (a comment goes on a line of its own, after ';')"_s},
        MalformedCase{"a comment after the alternate", "[Service1]\nalternate=127.0.0.2 ; backup\n",
                      u"services.ini, line 2, key alternate: '127.0.0.2 ; backup' is not a host name or an "
                      u"address (a comment goes on a line of its own, after ';')"_s},
        MalformedCase{"an address of five numbers", "[Service1]\naddress=10.0.0.0.1\n",
                      u"services.ini, line 2, key address: '10.0.0.0.1' is not a host name or an address (a "
                      u"comment goes on a line of its own, after ';')"_s},
        MalformedCase{"maxChars below the built-in splitChars", "[Service1]\nmaxChars=100\n",
                      u"services.ini, line 2, key maxChars: maxChars (100) is less than the characters per page "
                      u"this service was built with (splitChars 999); give splitChars too, at most 100"_s},
        MalformedCase{"a faulty line with a password", "[Service1]\naddress 127.0.0.1,ops,TopSecretPW\n",
                      u"services.ini, line 2: a line without '=': address 127.0.0.1,***"_s},
        MalformedCase{"a faulty section line with a password", "[Service1,ops,TopSecretPW]\n",
                      u"services.ini, line 1: unknown section [Service1,*** (sections are [Service1] to "
                      u"[Service12])"_s}),
    test::NamedByWhat());

// The files of a TLS service are named beside the services file (or by their whole path), must be
// readable when the file is read, and a private key must not be readable by every user.
TEST_F(ServicesFile, TlsFilesAreCheckedWhenTheFileIsRead) {
    // The certificates are made in a site folder beside the services file, so the relative name
    // ca.pem resolves to made.caCertificate, while tlsKey is given as a whole path.
    QDir().mkdir(u"site"_s);
    const test::TestCertificates made = test::makeTestCertificates(dir.filePath(u"site"_s));
    dir.write(u"site/services.ini"_s, "[Service1]\ntls=1\ntlsTrust=ca.pem\ntlsName=pager.example.net\n"
                                      "tlsCertificate=client.pem\ntlsKey=" +
                                          QFile::encodeName(made.clientKey) + "\n");
    readServicesFile(u"site/services.ini"_s, table);
    EXPECT_TRUE(table[1].tls.enabled);
    EXPECT_EQ(table[1].tls.trustFile, made.caCertificate);
    EXPECT_EQ(table[1].tls.verifyName, u"pager.example.net"_s);
    EXPECT_EQ(table[1].tls.certificateFile, made.clientCertificate);
    EXPECT_EQ(table[1].tls.keyFile, made.clientKey);
    EXPECT_FALSE(table[2].tls.enabled) << "off unless a service asks";

    // Granting read to others makes the third refused case fail on the every-user check rather
    // than on the key's content.
    QFile::setPermissions(made.clientKey, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    const QString site = QDir(dir.filePath(u"site"_s)).absolutePath();
    // Each entry is the file text and the exact error; tlsTrust=none.pem is reported as the
    // absolute path in the site folder.
    const struct {
        QByteArray content;
        QString error;
    } refused[] = {
        {"[Service1]\ntls=1\ntlsTrust=none.pem\n",
         u"site/services.ini, line 3, key tlsTrust: "_s + site + u"/none.pem: no such file"_s},
        {"[Service1]\ntlsCertificate=client.pem\n",
         u"site/services.ini, line 2, key tlsCertificate: a client certificate needs its key (tlsKey)"_s},
        {"[Service1]\ntlsCertificate=client.pem\ntlsKey=client.key\n",
         u"site/services.ini, line 3, key tlsKey: the key file "_s + made.clientKey +
             u" can be read by every user; make it readable only by those who page (chmod o-r)"_s},
        {"[Service1]\ntlsCertificate=client.pem\ntlsKey=not-a-key.pem\n",
         u"site/services.ini, line 3, key tlsKey: the key file "_s + site +
             u"/not-a-key.pem holds no private key in PEM form without a pass phrase"_s},
    };
    // not-a-key.pem is a copy of the CA certificate, a PEM file holding no private key, readable
    // by its owner only, so only the content check refuses it.
    QFile::copy(made.caCertificate, dir.filePath(u"site/not-a-key.pem"_s));
    QFile::setPermissions(dir.filePath(u"site/not-a-key.pem"_s), QFile::ReadOwner);
    for (const auto& c : refused) {
        // The table is reset for each case so one case's fields do not carry into the next.
        fillBuiltinServiceTable(table);
        dir.write(u"site/services.ini"_s, c.content);
        try {
            readServicesFile(u"site/services.ini"_s, table);
            ADD_FAILURE() << "taken: " << c.content.toStdString();
        } catch (const ServicesFileError& e) {
            EXPECT_EQ(e.text(), c.error);
        }
    }
}

TEST_F(ServicesFile, AMissingFileOrAFolderIsRefused) {
    // The folder is made before each read; the second mkdir finds it already there. An absent file
    // and a directory are both refused.
    for (const QString& name : {u"absent.ini"_s, u"folder.ini"_s}) {
        QDir().mkdir(u"folder.ini"_s);
        EXPECT_THROW(readServicesFile(name, table), ServicesFileError) << name.toStdString();
    }
}

// Names of sections and keys are the settings file's: any case. Hosts are names or address literals.
TEST_F(ServicesFile, NamesTakeAnyCaseAndHostsAreNamesOrAddresses) {
    // The host "gw-1.example.org." with its trailing dot and the address literal "::1" are both
    // accepted, and keys are given in mixed case.
    read("[SERVICE1]\nName=Upper\nADDRESS=gw-1.example.org.,ops,pw\nalternate=::1\n"
         "[service2]\naddress=192.0.2.7\nMaxChars=160\nsplitchars=160\n");
    EXPECT_EQ(table[1].name, u"Upper"_s);
    EXPECT_EQ(table[1].realIP, u"gw-1.example.org."_s);
    EXPECT_EQ(table[1].AltRealIP, u"::1"_s);
    EXPECT_EQ(table[2].realIP, u"192.0.2.7"_s);
    EXPECT_EQ(table[2].maxChars, 160);
}

// A link beside the program that leads nowhere is the site's file, not an absent one: reading it
// says so, rather than paging through the built-in services.
TEST_F(ServicesFile, ADanglingLinkBesideTheProgramIsReadAndRefused) {
    // system.ini exists, yet the dangling services.ini link beside the program is returned first,
    // and reading it throws naming the link's target.
    dir.write(u"system.ini"_s, "");
    ASSERT_EQ(QFile::link(u"/nonexistent/services.ini"_s, dir.filePath(u"services.ini"_s)), true);
    const QString found = findServicesFile(dir.path(), dir.filePath(u"system.ini"_s));
    EXPECT_EQ(found, dir.path() + u"/services.ini"_s);
    try {
        readServicesFile(found, table);
        ADD_FAILURE() << "taken";
    } catch (const ServicesFileError& e) {
        EXPECT_EQ(e.text(), found + u": a link to /nonexistent/services.ini, which does not exist"_s);
    }
}

TEST_F(ServicesFile, TheFileBesideTheProgramComesBeforeTheSystemOne) {
    // With only system.ini present, its path is returned; once services.ini exists in the program
    // folder it is preferred; with neither, the result is empty.
    dir.write(u"system.ini"_s, "");
    EXPECT_EQ(findServicesFile(dir.path(), dir.filePath(u"system.ini"_s)), dir.filePath(u"system.ini"_s));
    dir.write(u"services.ini"_s, "");
    EXPECT_EQ(findServicesFile(dir.path(), dir.filePath(u"system.ini"_s)), dir.path() + u"/services.ini"_s);
    EXPECT_TRUE(findServicesFile(dir.filePath(u"nowhere"_s), dir.filePath(u"none.ini"_s)).isEmpty());
}

// The example the package installs as /etc/corvane/services.ini: as shipped it changes nothing, and
// its commented-out section, once uncommented, is a valid one (so the example never drifts from
// what the reader takes).
TEST_F(ServicesFile, TheShippedExampleChangesNothingAndItsExampleSectionReads) {
    // The path comes from the CORVANE_EXAMPLE_SERVICES_FILE macro the build defines.
    QFile example(QStringLiteral(CORVANE_EXAMPLE_SERVICES_FILE));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly)) << CORVANE_EXAMPLE_SERVICES_FILE;
    const QByteArray shipped = example.readAll();
    const serviceRecordType builtOne = table[1];
    read(shipped);
    EXPECT_EQ(table[1].name, builtOne.name);
    EXPECT_EQ(table[1].ip, builtOne.ip);

    QByteArray uncommented;
    for (const QByteArray& line : shipped.split('\n')) {
        // A line counts as commented out when ';' is followed directly by something other than a
        // space: ";[Service1]" becomes "[Service1]", while "; a note" stays a comment.
        const bool commentedOut = line.size() > 1 && line[0] == ';' && line[1] != ' ';
        uncommented += (commentedOut ? line.mid(1) : line) + '\n';
    }
    read(uncommented);
    EXPECT_EQ(table[1].name, u"ACMEORG"_s);
    EXPECT_EQ(table[1].splitChars, 128);
    EXPECT_EQ(table[1].beforePage, u"SITE JQUEUE YES"_s);
    // After uncommenting, service 3 carries the example's TLS settings and port 1444.
    EXPECT_TRUE(table[3].tls.enabled) << "the TLS example reads too";
    EXPECT_EQ(table[3].port, 1444);
}

} // namespace
} // namespace corvane
