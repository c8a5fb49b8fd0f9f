#pragma once
// TLS sockets over OpenSSL's BIO layer, and the process-wide OpenSSL set-up.
//
// A client verifies its peer: the certificate chain against the system's
// trusted roots (or the CA file set with SSLConf::SetCAFile) and the host
// name of "host:port" against the certificate, which it also sends as the
// server name. A peer that fails the check never sees an application byte:
// the handshake step of IsConnected answers 5.
#include "Process/PlatformLib/Lock.h"
#include "Process/PlatformLib/Singleton.h"
#include "Process/PlatformLib/Socket.h"
#include "qe/Array.h"
#include "qe/String.h"

#include <pthread.h>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace PlatformLib {

class SSLSocket : public SocketBase {
public:
    // `certificatePath`: a PEM file with the server's certificate and key
    // (server side); empty for a client.
    explicit SSLSocket(Qe::PureString certificatePath);
    ~SSLSocket() override;

    int Create(bool blocking) override;
    // Remembers the host for the server name and the certificate check, then
    // looks it up and connects. The look-up runs outside the lock, so a
    // Close from another thread never waits on it.
    int Connect(Qe::PureString address) override;
    int Connect(const sockaddr_in& address) override;
    int SetBlockingMode(bool blocking) override;
    int IsConnected() override;
    int Bind(unsigned short port) override;
    int Listen() override;
    int Send(char* data, int size, int& sent) override;
    int Receive(char* data, int size, int& received) override;
    int StartIOCompletionPortRead() override;
    int FinishIOCompletionPortRead(char* data, int size, int& received) override;
    int StartIOCompletionPortWrite(char* data, int size, int& sent) override;
    int FinishIOCompletionPortWrite() override;
    bool IsClosed() override;
    void Close(bool lockHeld) override;

    static SocketAddressText PrintAddr(const sockaddr_in& address);

    int GetHandshakeStep() const { return m_HandshakeStep; }
    bool IsServer() const { return m_IsServer; }
    // The port an accepting server socket listens on (host order), 0 when
    // unknown; useful when bound to port 0.
    int GetListenPort();

private:
    s32 m_HandshakeStep = 0;
    Qe::String m_CertificatePath;
    SSL* m_Ssl = nullptr;  // owned by m_Bio
    BIO* m_Bio = nullptr;
    bool m_IsServer = false;
    // The TLS layer at the end of a server's template chain: freeing the
    // accept BIO frees only the head of that chain.
    BIO* m_ServerTemplateTail = nullptr;
    Qe::String m_HostName; // from the address text; checked against the certificate
};

// Process-wide OpenSSL set-up: one client and one server context per thread.
class SSLConf {
public:
    SSLConf();
    ~SSLConf();

    struct SSLThreadContext {
        pthread_t threadId;
        SSL_CTX* serverContext;
        SSL_CTX* clientContext;
        // Which certificate file the server context holds: a thread id can
        // come back for a new thread that serves another file.
        u32 serverPathHash;
    };

    SSL_CTX* GetClientContext();
    SSL_CTX* GetServerContext(Qe::PureString path);

    // Peers are verified against the PEM certificates in `path` instead of
    // the system's trusted roots; empty goes back to the system store.
    // Client contexts made before are dropped (connections keep theirs).
    void SetCAFile(Qe::PureString path);
    Qe::String GetCAFile();

private:
    SSLThreadContext& GetCurrentThreadContext();

    PLock m_Lock;
    Qe::DynamicArray<SSLThreadContext> m_Contexts;
    Qe::String m_CAFile;
};

// OpenSSL's lock callback. OpenSSL 3 locks by itself and never calls it;
// it stays for the library versions that do.
void SSLLock(int mode, int n, const char* file, int line);
void InitSSLLocks();
int GetSSLLockCount();

} // namespace PlatformLib
