#pragma once

#include <QString>

namespace corvane {

// How a connection is protected: clear text, or TLS with the server's certificate checked. There is
// no way to skip the check: a server that cannot prove who it is gets nothing.
struct TlsSettings {
    bool enabled = false;
    QString trustFile;       // PEM certificates of the authorities to trust; empty: the system's trust store
    QString verifyName;      // the name the server's certificate must carry; empty: the host connected to
    QString certificateFile; // the client's own certificate (PEM), for a server that asks for one; empty: none
    QString keyFile;         // its private key (PEM, not readable by every user)

    bool operator==(const TlsSettings&) const = default;
};

} // namespace corvane
