#pragma once
// One GET transfer over libcurl's multi interface, advanced by polling: a
// poll never waits. Only http and https are allowed, also on redirects;
// https peers are verified like the game server's (SSLConf's CA file when
// set). The rest of the tree sees no curl header.
#include "Process/PlatformLib/DataBuffer.h"
#include "qe/String.h"

namespace PlatformLib {

class HTTPTransfer {
public:
    enum class eOutcome { Running, Done, Failed, MalformedUrl, TooLarge };

    HTTPTransfer();
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // False when the transfer cannot be set up; Poll then reports Failed.
    bool Start(Qe::PureString url, u32 maxBodySize);
    // Moves the transfer on without blocking.
    eOutcome Poll();
    // Stops the transfer; Poll reports Failed from then on.
    void Abort();

    // After Done: the HTTP status and the body bytes.
    int GetStatus() const { return m_Status; }
    const char* GetBody() const;
    int GetBodySize() const;
    // After Done: the body as a buffer of its own, taken without copying
    // when its storage is exactly its size; the transfer keeps no body.
    RCOReference<DataBuffer> TakeBody();

private:
    static size_t Receive(char* data, size_t size, size_t count, void* transfer);

    void* m_Multi = nullptr;
    void* m_Easy = nullptr;
    eOutcome m_Outcome = eOutcome::Running;
    int m_Status = 0;
    u32 m_MaxBodySize = 0;
    bool m_TooLarge = false;
    RCOReference<WriteBuffer> m_Body;
};

} // namespace PlatformLib
