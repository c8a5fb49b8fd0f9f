/*
 * Issues two self-signed CAs and three server certificates in memory, then writes them as PEM
 * files. Get() runs all of it once, inside the initializer of a static: it makes the folder,
 * registers its removal, issues each CA before the certificates that CA signs, and writes the
 * files. Later calls return the same paths.
 */
#include "net/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace NetTest {

namespace {
// Owns one key and its certificate. The OpenSSL free functions accept null, so a half-filled one
// can be destroyed too.
struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Issued() {
        EVP_PKEY_free(key);
        X509_free(cert);
    }
};

EVP_PKEY* makeKey() { return EVP_EC_gen("P-256"); }

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) std::abort();
    // X509_add_ext stores a copy, so the extension made here still has to be freed; -1 appends it
    // at the end.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `commonName`; self-signed when `issuer` is null.
void issue(Issued& out, const char* commonName, const Issued* issuer, const char* altNames, long serial) {
    out.key = makeKey();
    out.cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    // Valid from an hour before now until 30 days after it.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 60L * 60 * 24 * 30);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // The subject name must be set by now, since a self-signed certificate copies its own as the
    // issuer name.
    X509* issuerCert = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(issuerCert));
    if (!issuer) {
        addExtension(out.cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(out.cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
        // "hash" is computed from the certificate's public key, which therefore has to be set
        // earlier.
        addExtension(out.cert, issuerCert, NID_subject_key_identifier, "hash");
    } else {
        addExtension(out.cert, issuerCert, NID_basic_constraints, "CA:FALSE");
        addExtension(out.cert, issuerCert, NID_subject_alt_name, altNames);
        addExtension(out.cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field and extension above.
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) std::abort();
    PEM_write_X509(file, cert);
    if (key) PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// A copy of the path at file level, because an atexit handler takes no arguments.
std::string gFolder;
void removeFolder() {
    std::error_code ignored;
    if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ignored);
}
} // namespace

const TestCertificates& TestCertificates::Get() {
    static const TestCertificates made = [] {
        TestCertificates c;
        char pattern[] = "/tmp/qe-net-test-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        c.folder = pattern;
        gFolder = c.folder;
        std::atexit(removeFolder);
        Issued ca, untrustedCa, server, other, untrustedServer;
        issue(ca, "Loopback Test CA", nullptr, nullptr, 1);
        issue(untrustedCa, "Untrusted Test CA", nullptr, nullptr, 2);
        issue(server, "localhost", &ca, "DNS:localhost,IP:127.0.0.1", 3);
        // Differs from the server certificate in name but not in CA; the next one keeps the name
        // and changes the CA. A test can so provoke a name failure and a trust failure separately.
        issue(other, "other.invalid", &ca, "DNS:other.invalid", 4);
        issue(untrustedServer, "localhost", &untrustedCa, "DNS:localhost,IP:127.0.0.1", 5);
        c.caFile = c.folder + "/ca.pem";
        c.untrustedCAFile = c.folder + "/untrusted-ca.pem";
        c.serverPem = c.folder + "/server.pem";
        c.otherNamePem = c.folder + "/other-name.pem";
        c.untrustedServerPem = c.folder + "/untrusted-server.pem";
        writePem(c.caFile, ca.cert, nullptr);
        writePem(c.untrustedCAFile, untrustedCa.cert, nullptr);
        writePem(c.serverPem, server.cert, server.key);
        writePem(c.otherNamePem, other.cert, other.key);
        writePem(c.untrustedServerPem, untrustedServer.cert, untrustedServer.key);
        return c;
    }();
    return made;
}

} // namespace NetTest
