#pragma once
// Certificates for loopback TLS tests, made once per test program with the
// OpenSSL API (EC P-256 keys) into a private temporary folder:
//   - a test CA, and server certificates it signed for "localhost" and
//     127.0.0.1, and for another name only;
//   - an untrusted second CA and a "localhost" certificate it signed.
// Server files hold the certificate followed by its key (PEM).
#include <string>

namespace NetTest {

struct TestCertificates {
    std::string folder;
    std::string caFile;              // the trusted test CA's certificate
    std::string untrustedCAFile;     // a CA nobody is told to trust
    std::string serverPem;           // localhost + 127.0.0.1, signed by the test CA
    std::string otherNamePem;        // "other.invalid" only, signed by the test CA
    std::string untrustedServerPem;  // localhost + 127.0.0.1, signed by the untrusted CA

    // Made on first use; the folder is removed at exit.
    static const TestCertificates& Get();
};

} // namespace NetTest
