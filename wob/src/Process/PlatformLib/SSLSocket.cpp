/*
 * Carries TLS connections behind the socket interface, each as an OpenSSL BIO chain guarded by the
 * socket's m_Lock. A client calls Connect and then polls IsConnected until the handshake is done;
 * a server calls Bind and then Listen until a peer arrives. Send and Receive work on that same
 * chain, and Close takes it down. When a non-blocking step cannot finish, kSocketWouldBlock asks
 * the caller to try again. The settings behind the chains come from SSLConf, which keeps a client
 * and a server context for each thread that asks.
 */
#include "Process/PlatformLib/SSLSocket.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "qe/Fatal.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace PlatformLib {

namespace {
constexpr int kMaxSSLLocks = 255;

PLock gSSLLocks[kMaxSSLLocks];
int gSSLLockCount = 0;
std::atomic<u32> gSSLLockOps{0};

void ignoreInfo(const SSL*, int, int) {}

// Only the full dotted form of four numbers counts; a shortened form or a text with a port is
// treated as a name.
bool isIPv4Literal(const char* host) {
    in_addr parsed;
    return inet_pton(AF_INET, host, &parsed) == 1;
}

// Modes and options both sides share: partial writes, a moving write
// buffer, no compression.
void configureContext(SSL_CTX* context) {
    // With partial writes a send may take only part of the data. The moving buffer lets a retried
    // write come from another address; without it OpenSSL rejects the retry as a bad one.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A peer that drops the connection without a close-notify is reported
    // as closed (4), like a plain socket's end of stream.
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_IGNORE_UNEXPECTED_EOF);
}
} // namespace

// The CRYPTO_LOCK bit means take, its absence means release. A number out of range is skipped both
// ways, so takes and releases stay paired.
void SSLLock(int mode, int n, const char*, int) {
    if (n < 0 || n >= gSSLLockCount) return;
    if (mode & CRYPTO_LOCK) {
        ++gSSLLockOps;
        gSSLLocks[n].Lock(true);
    } else {
        gSSLLocks[n].Unlock();
    }
}

void InitSSLLocks() {
    int wanted = CRYPTO_num_locks();
    if (wanted > kMaxSSLLocks) {
        LogMessage(eLogLevel::Warning, "OpenSSL asks for more locks than the platform library keeps");
        wanted = kMaxSSLLocks;
    }
    // Set before the callback is installed, because SSLLock ignores numbers at or above this
    // count.
    gSSLLockCount = wanted;
    CRYPTO_set_locking_callback(SSLLock);
}

int GetSSLLockCount() { return gSSLLockCount; }

// -------------------------------------------------------------- SSLSocket

SSLSocket::SSLSocket(Qe::PureString certificatePath) : m_CertificatePath(certificatePath) { Singleton<SSLConf>::Get(); }

SSLSocket::~SSLSocket() { Close(false); }

int SSLSocket::Create(bool blocking) { return SocketBase::Create(blocking); }

SocketAddressText SSLSocket::PrintAddr(const sockaddr_in& address) {
    SocketAddressText out;
    const u8* bytes = reinterpret_cast<const u8*>(&address.sin_addr.s_addr);
    char* at = out.text;
    // The address is stored in network order, so its bytes are already in printing order. The
    // longest result has 21 characters: 15 for the address, the colon and 5 for the port.
    for (int i = 0; i < 4; ++i) {
        at = AppendDecimal(at, bytes[i]);
        *at++ = i < 3 ? '.' : ':';
    }
    at = AppendDecimal(at, ntohs(address.sin_port));
    *at = 0;
    return out;
}

int SSLSocket::Connect(Qe::PureString address) {
    Qe::PureString host, port;
    ParseAddress(address, host, port);
    {
        PLockScope hold(m_Lock);
        // Kept before the base class takes over, because the overload for a sockaddr_in sees only
        // numbers and needs the text for the certificate check.
        m_HostName = host;
    }
    return SocketBase::Connect(address);
}

// Builds the client chain and sets its target. On a non-blocking socket kSocketOK means only that
// this setup worked: connecting and the handshake happen in the IsConnected calls that follow.
int SSLSocket::Connect(const sockaddr_in& address) {
    PLockScope hold(m_Lock);
    if (m_Bio) {
        BIO_free_all(m_Bio);
        m_Bio = nullptr;
        m_Ssl = nullptr;
    }
    m_HandshakeStep = 0;
    ERR_clear_error();
    m_Bio = BIO_new_ssl_connect(Singleton<SSLConf>::Get()->GetClientContext());
    if (!m_Bio) return kSocketFailed;
    m_IsServer = false;
    // A borrowed pointer: the chain owns the TLS object and frees it with itself, which is why
    // m_Ssl is only ever set to null and never freed on its own.
    BIO_get_ssl(m_Bio, &m_Ssl);
    if (!m_Ssl) {
        BIO_should_retry(m_Bio);
        return kSocketFailed;
    }
    SSL_set_mode(m_Ssl, SSL_MODE_AUTO_RETRY);

    // The peer must prove it is the host asked for: a name is sent as the
    // server name and matched against the certificate; an address literal
    // (or no host text at all) is matched as an IP address.
    const SocketAddressText printed = PrintAddr(address);
    bool named = false;
    if (!m_HostName.isEmpty()) {
        Qe::StringZeroTerminator<256> host(m_HostName);
        if (isIPv4Literal(host)) {
            named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_Ssl), host) == 1;
        } else {
            named = SSL_set_tlsext_host_name(m_Ssl, host.get()) == 1 && SSL_set1_host(m_Ssl, host.get()) == 1;
        }
    } else {
        char ip[24];
        std::memcpy(ip, printed.text, sizeof(ip));
        char* colon = std::strchr(ip, ':');
        if (colon) *colon = 0;
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_Ssl), ip) == 1;
    }
    if (!named) {
        LogMessage(eLogLevel::Error, "TLS: the host name cannot be checked:", m_HostName);
        return kSocketFailed;
    }
    // On a client this makes a certificate that fails the checks end the handshake, so IsConnected
    // reports kSocketFailed instead of a connection to the wrong peer.
    SSL_set_verify(m_Ssl, SSL_VERIFY_PEER, nullptr);

    if (BIO_set_conn_hostname(m_Bio, printed.text) <= 0) {
        BIO_should_retry(m_Bio);
        return kSocketFailed;
    }
    SSL_set_info_callback(m_Ssl, ignoreInfo);
    // Takes m_Lock a second time on the same thread, as IsConnected does below, so the lock has to
    // be recursive.
    SetBlockingMode(m_Blocking);
    return m_Blocking ? IsConnected() : kSocketOK;
}

// Without a chain the mode is only remembered, and Connect or Bind applies it later. m_Blocking
// changes after the BIO calls succeed, so a failure leaves the old mode on record.
int SSLSocket::SetBlockingMode(bool blocking) {
    PLockScope hold(m_Lock);
    if (!m_Bio) {
        m_Blocking = blocking;
        return kSocketOK;
    }
    // A listening chain has two settings: this one is for the listening socket, BIO_set_nbio for
    // the connections it accepts.
    if (m_IsServer && BIO_set_nbio_accept(m_Bio, blocking ? 0 : 1) <= 0) return kSocketFailed;
    if (BIO_set_nbio(m_Bio, blocking ? 0 : 1) <= 0) return kSocketFailed;
    m_Blocking = blocking;
    return kSocketOK;
}

// Takes a client as far as it can go and is called again after kSocketWouldBlock. m_HandshakeStep
// keeps the progress between calls: 0 is not connected, 1 connected, 2 handshake complete, and a
// finished step is not repeated.
int SSLSocket::IsConnected() {
    PLockScope hold(m_Lock);
    if (!m_Bio) return kSocketClosed;
    if (m_HandshakeStep == 2) return kSocketOK;
    if (m_HandshakeStep == 0) {
        // The error queue belongs to the thread, not to the socket: an entry left by an earlier
        // call would be read below as the reason this connect failed.
        ERR_clear_error();
        if (BIO_do_connect(m_Bio) <= 0) {
            if (BIO_should_retry(m_Bio) || ERR_peek_error() == 0) return kSocketWouldBlock;
            const unsigned long error = ERR_get_error();
            char text[256];
            ERR_error_string_n(error, text, sizeof(text));
            LogMessage(eLogLevel::Warning, "TLS connect failed:", text);
            // The result stays X509_V_OK when no certificate was presented, so the second log line
            // sets a refused certificate apart from a network failure.
            const long verify = m_Ssl ? SSL_get_verify_result(m_Ssl) : X509_V_OK;
            if (verify != X509_V_OK)
                LogMessage(eLogLevel::Warning, "TLS peer not trusted:", X509_verify_cert_error_string(verify));
            ERR_clear_error();
            return kSocketFailed;
        }
        m_HandshakeStep = 1;
        // Frames go out whole: a small request written behind one the peer
        // has not acknowledged must not wait for its delayed acknowledgement.
        int fd = -1;
        if (BIO_get_fd(m_Bio, &fd) > 0 && fd >= 0) {
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
    }
    if (m_HandshakeStep == 1) {
        if (BIO_do_handshake(m_Bio) <= 0) {
            if (BIO_should_retry(m_Bio)) return kSocketWouldBlock;
            ERR_clear_error();
            return kSocketFailed;
        }
        m_HandshakeStep = 2;
        return kSocketOK;
    }
    Qe::fatal("SSLSocket: bad handshake step");
}

// Prepares a template chain, a buffer in front of a TLS layer, that the accept BIO copies for a
// connection. A socket that already has a chain must be closed first.
int SSLSocket::Bind(unsigned short port) {
    PLockScope hold(m_Lock);
    if (m_Bio) return kSocketFailed;
    ERR_clear_error();
    SSL_CTX* context = Singleton<SSLConf>::Get()->GetServerContext(m_CertificatePath);
    if (!context) return kSocketFailed;
    BIO* sslBio = BIO_new_ssl(context, 0);
    if (!sslBio) return kSocketFailed;
    BIO_get_ssl(sslBio, &m_Ssl);
    SSL_set_mode(m_Ssl, SSL_MODE_AUTO_RETRY);
    BIO* buffered = BIO_push(BIO_new(BIO_f_buffer()), sslBio);
    char text[16] = "*:";
    *AppendDecimal(text + 2, port) = 0;
    m_Bio = BIO_new_accept(text);
    if (!buffered || !m_Bio) {
        BIO_free_all(buffered ? buffered : sslBio);
        if (m_Bio) BIO_free_all(m_Bio);
        m_Bio = nullptr;
        m_Ssl = nullptr;
        return kSocketFailed;
    }
    BIO_set_accept_bios(m_Bio, buffered);
    // Freeing an accept BIO frees only the first BIO of its template, the buffer. The TLS BIO
    // behind it is remembered here so that Close can free it.
    m_ServerTemplateTail = sslBio;
    m_IsServer = true;
    SetBlockingMode(m_Blocking);
    // The first BIO_do_accept only creates and binds the listening socket and waits for no peer;
    // Listen makes the later calls. After a failure the chain stays until Close, and until then
    // Bind refuses to run again.
    if (BIO_set_bind_mode(m_Bio, BIO_BIND_REUSEADDR) <= 0 || BIO_do_accept(m_Bio) <= 0) {
        ERR_clear_error();
        return kSocketFailed;
    }
    return kSocketOK;
}

// Asks the system for the bound port, so a Bind to port 0 can learn which one it was given. The
// answer is 0 when there is no listening socket.
int SSLSocket::GetListenPort() {
    PLockScope hold(m_Lock);
    if (!m_Bio || !m_IsServer) return 0;
    int fd = -1;
    if (BIO_get_fd(m_Bio, &fd) <= 0 || fd < 0) return 0;
    sockaddr_storage local;
    socklen_t size = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    if (local.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    return 0;
}

// Serves one peer at a time: while an accepted connection hangs on the chain, a further call finds
// it and returns kSocketOK again. The TLS handshake is not done here but by the first read or
// write.
int SSLSocket::Listen() {
    PLockScope hold(m_Lock);
    if (!m_Bio) return kSocketClosed;
    if (BIO_do_accept(m_Bio) > 0) {
        // The accepted connection runs on a copy of the template chain: its
        // own TLS object is the one to shut down later.
        BIO* live = BIO_find_type(BIO_next(m_Bio), BIO_TYPE_SSL);
        if (live) BIO_get_ssl(live, &m_Ssl);
        return kSocketOK;
    }
    if (BIO_should_retry(m_Bio)) return kSocketWouldBlock;
    ERR_clear_error();
    return kSocketFailed;
}

// May take less than asked: a client sending 20000 bytes can get sent = 16384, one full TLS
// record, and has to send the other 3616 itself.
int SSLSocket::Send(char* data, int size, int& sent) {
    PLockScope hold(m_Lock);
    if (!m_Bio) return kSocketClosed;
    sent = 0;
    if (size <= 0) return kSocketOK;
    const int n = BIO_write(m_Bio, data, size);
    if (n > 0) {
        // Set before the flush, so kSocketWouldBlock can come with sent above 0. The chain has
        // already taken those bytes, and they must not be sent again.
        sent = n;
        // An accept BIO does not pass a flush on: a server flushes the
        // accepted connection's chain (its buffering layer) itself.
        BIO* chain = m_IsServer && BIO_next(m_Bio) ? BIO_next(m_Bio) : m_Bio;
        if (BIO_flush(chain) > 0) return kSocketOK;
    }
    if (BIO_should_retry(m_Bio)) return kSocketWouldBlock;
    ERR_clear_error();
    return kSocketFailed;
}

int SSLSocket::Receive(char* data, int size, int& received) {
    PLockScope hold(m_Lock);
    if (!m_Bio) return kSocketClosed;
    received = 0;
    const int n = BIO_read(m_Bio, data, size);
    if (n == 0) {
        // The session has ended, so IsConnected must no longer answer from the finished step. The
        // chain itself stays until Close.
        m_HandshakeStep = 0;
        return kSocketClosed;
    }
    if (n > 0) {
        received = n;
        return kSocketOK;
    }
    if (BIO_should_retry(m_Bio)) return kSocketWouldBlock;
    ERR_clear_error();
    return kSocketFailed;
}

// Completion-port calls have no TLS form. They end in Qe::fatal rather than an error code, so
// callers must use Send and Receive with this class.
int SSLSocket::StartIOCompletionPortRead() { Qe::fatal("SSLSocket: completion-port reads are not supported"); }
int SSLSocket::FinishIOCompletionPortRead(char*, int, int&) {
    Qe::fatal("SSLSocket: completion-port reads are not supported");
}
int SSLSocket::StartIOCompletionPortWrite(char*, int, int&) {
    Qe::fatal("SSLSocket: completion-port writes are not supported");
}
int SSLSocket::FinishIOCompletionPortWrite() { Qe::fatal("SSLSocket: completion-port writes are not supported"); }

// Tells only whether a chain exists: after the peer has closed, this stays false until Close is
// called.
bool SSLSocket::IsClosed() {
    PLockScope hold(m_Lock);
    return m_Bio == nullptr;
}

// Pass true only when the caller already holds m_Lock; the method then neither takes nor releases
// it. Each handle is nulled once freed, so closing twice, as the destructor may do, does nothing
// more.
void SSLSocket::Close(bool lockHeld) {
    if (!lockHeld) m_Lock.Lock(true);
    // A close-notify only on a finished handshake: a half-made session has
    // nobody to tell.
    if (m_Ssl && SSL_is_init_finished(m_Ssl)) {
        // Data a Send could not flush still sits in the buffer above the TLS layer and has to
        // leave before the close-notify, after which nothing more may be sent.
        if (m_IsServer && m_Bio && BIO_next(m_Bio)) BIO_flush(BIO_next(m_Bio));
        SSL_shutdown(m_Ssl);
    }
    // Freeing the chain would shut down again and, on a blocking socket,
    // wait for the peer's own close-notify: the session counts as done.
    if (m_Ssl) SSL_set_shutdown(m_Ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    m_Ssl = nullptr;
    if (m_Bio) BIO_free_all(m_Bio);
    m_Bio = nullptr;
    if (m_ServerTemplateTail) BIO_free(m_ServerTemplateTail);
    m_ServerTemplateTail = nullptr;
    m_HandshakeStep = 0;
    // Shutting down can leave errors behind that this thread's next OpenSSL call, perhaps for
    // another socket, would take for its own.
    ERR_clear_error();
    if (!lockHeld) m_Lock.Unlock();
}

// ---------------------------------------------------------------- SSLConf

SSLConf::SSLConf() {
    InitSSLLocks();
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

SSLConf::~SSLConf() {
    for (int i = 0; i < m_Contexts.count; ++i) {
        if (m_Contexts.items[i].serverContext) SSL_CTX_free(m_Contexts.items[i].serverContext);
        if (m_Contexts.items[i].clientContext) SSL_CTX_free(m_Contexts.items[i].clientContext);
    }
}

// The caller holds m_Lock. A thread's first call adds an empty record, and since adding may move
// the array, the reference is good only until the next add.
SSLConf::SSLThreadContext& SSLConf::GetCurrentThreadContext() {
    const pthread_t self = pthread_self();
    for (int i = 0; i < m_Contexts.count; ++i)
        if (pthread_equal(m_Contexts.items[i].threadId, self)) return m_Contexts.items[i];
    m_Contexts.add(SSLThreadContext{self, nullptr, nullptr, 0});
    return m_Contexts.items[m_Contexts.count - 1];
}

SSL_CTX* SSLConf::GetClientContext() {
    PLockScope hold(m_Lock);
    SSLThreadContext& record = GetCurrentThreadContext();
    if (record.clientContext) return record.clientContext;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    configureContext(context);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A CA file replaces the system's certificates rather than adding to them. If loading fails,
    // the context is kept with verification still on, so peers it cannot vouch for are refused.
    if (!m_CAFile.isEmpty()) {
        Qe::StringZeroTerminator<256> file(m_CAFile);
        if (SSL_CTX_load_verify_locations(context, file, nullptr) != 1)
            LogMessage(eLogLevel::Error, "TLS: cannot read the CA file", m_CAFile);
    } else if (SSL_CTX_set_default_verify_paths(context) != 1) {
        LogMessage(eLogLevel::Error, "TLS: cannot read the system's trusted certificates");
    }
    ERR_clear_error();
    record.clientContext = context;
    return context;
}

SSL_CTX* SSLConf::GetServerContext(Qe::PureString path) {
    PLockScope hold(m_Lock);
    SSLThreadContext& record = GetCurrentThreadContext();
    const u32 pathHash = path.hashcode_fast();
    // The path's hash is the key, not the file's content: a certificate replaced under the same
    // path is not read again by this thread. With one server context per thread, alternating
    // between two paths rebuilds it each time.
    if (record.serverContext && record.serverPathHash == pathHash) return record.serverContext;
    if (record.serverContext) SSL_CTX_free(record.serverContext);
    record.serverContext = nullptr;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) return nullptr;
    configureContext(context);
    // Floor and ceiling are both TLS 1.2, so a server speaks that version alone, while the client
    // context sets only the floor.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    Qe::StringZeroTerminator<256> file(path);
    // One PEM file must hold both the certificate and its private key, and the last check confirms
    // that they match.
    if (SSL_CTX_use_certificate_file(context, file, SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, file, SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(context) != 1)
        LogMessage(eLogLevel::Error, "TLS: the server certificate or key cannot be used:", path);
    ERR_clear_error();
    record.serverContext = context;
    record.serverPathHash = pathHash;
    return context;
}

void SSLConf::SetCAFile(Qe::PureString path) {
    PLockScope hold(m_Lock);
    m_CAFile = path;
    for (int i = 0; i < m_Contexts.count; ++i)
        if (m_Contexts.items[i].clientContext) {
            // Only this class's reference goes: each TLS object holds its own, so open connections
            // keep the old context and the next Connect on each thread builds one with the new
            // file.
            SSL_CTX_free(m_Contexts.items[i].clientContext);
            m_Contexts.items[i].clientContext = nullptr;
        }
}

Qe::String SSLConf::GetCAFile() {
    PLockScope hold(m_Lock);
    // The returned string is made before the lock is released, so a SetCAFile on another thread
    // cannot change the text midway.
    return m_CAFile;
}

} // namespace PlatformLib
