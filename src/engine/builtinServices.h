#pragma once

namespace corvane {

// The deployment's own services 1 and 2, fixed when the program is built. Each program links the
// values it was built for (see cmake/BuiltinServices.cmake).
struct BuiltinService {
    const char16_t* name;
    const char16_t* ip;
    const char16_t* altIp;
    int port;
    int maxChars;
    int splitChars;
    bool reverseOrder;
    const char16_t* beforePage;     // a command line sent before every PAGE; empty: none
    bool tls;                       // TLS to the service, its certificate checked
    const char16_t* tlsTrust;       // PEM file of the authorities to trust; empty: the system's
    const char16_t* tlsName;        // the name its certificate must carry; empty: the host
    const char16_t* tlsCertificate; // the client's certificate (PEM); empty: none
    const char16_t* tlsKey;         // its private key (PEM)
    int pagersPerTransaction;       // PAGE commands before one MESS and SEND; 1: one each
    bool pipelining;                // a transaction's lines go out in one write
};

struct BuiltinServices {
    BuiltinService service1;
    BuiltinService service2;
};

extern const BuiltinServices builtinServices;

} // namespace corvane
