#pragma once
// One GET or POST transfer over libcurl's multi interface, advanced by
// polling: a poll never waits, and the body's pieces arrive inside Poll, on
// the polling thread. Only http and https are allowed, also on redirects;
// https peers are verified like the game server's (SSLConf's CA file when
// set). The rest of the tree sees no curl header.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/MD5.h"
#include "qe/Array.h"
#include "qe/Delegate.h"
#include "qe/String.h"

namespace PlatformLib {

class HTTPTransfer {
public:
    enum class eOutcome { Running, Done, Failed, MalformedUrl, TooLarge };

    // What a request adds to a plain GET.
    struct Options {
        // POSTed when set (held by the caller until the transfer ends).
        const DataBuffer* body = nullptr;
        // "Name: value" lines.
        const Qe::DynamicArray<Qe::String>* headers = nullptr;
        // Takes each piece of the body as it arrives instead of the body
        // being kept; false stops the transfer (Failed).
        Qe::Delegate<bool(const char*, int)> sink;
    };

    HTTPTransfer();
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // False when the transfer cannot be set up; Poll then reports Failed.
    // With `hashBody` the body's MD5 is computed piece by piece as it
    // arrives, while the rest is still on its way.
    bool Start(Qe::PureString url, u32 maxBodySize, bool hashBody = false);
    bool Start(Qe::PureString url, u32 maxBodySize, bool hashBody, const Options& options);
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
    // After Done, for a transfer started with `hashBody`: the MD5 text of
    // the body bytes (as DataBuffer::GetMD5Hash gives it); empty otherwise.
    Qe::String GetBodyMD5();
    // After Failed: libcurl's description of the failure (empty when the
    // sink or Abort stopped it).
    const Qe::String& GetErrorText() const { return m_ErrorText; }
    // The body bytes seen so far (kept or handed to the sink).
    u64 GetReceivedBytes() const { return m_Received; }

private:
    static size_t Receive(char* data, size_t size, size_t count, void* transfer);

    void* m_Multi = nullptr;
    void* m_Headers = nullptr;
    Qe::Delegate<bool(const char*, int)> m_Sink;
    bool m_HasSink = false;
    u64 m_Received = 0;
    Qe::String m_ErrorText;
    void* m_Easy = nullptr;
    eOutcome m_Outcome = eOutcome::Running;
    int m_Status = 0;
    u32 m_MaxBodySize = 0;
    bool m_TooLarge = false;
    RCOReference<WriteBuffer> m_Body;
    bool m_HashBody = false;
    MD5 m_BodyHash;
};

} // namespace PlatformLib
