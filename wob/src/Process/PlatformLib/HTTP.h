#pragma once
// One HTTP request as a process. The owner waits for it to finish, then
// reads the error, GetResponseCode() and GetResponseBody().
//
// Outcomes: a 2xx status with a body succeeds with that status; a 2xx
// status without a body is error -1 with code 404; any other status is
// error -2 with that status; a failed, refused, over-long (more than the
// body limit) or timed-out transfer is error -2 with code 0.
//
// A request with a body is a POST of it. A request with a receiver keeps no
// body: each piece goes to the receiver as it arrives, inside OnWork on the
// main thread, then the finish (whatever the status: the receiver reads the
// bytes) or the failure; the request itself then succeeds or fails as
// above with an empty body.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Process.h"
#include "qe/Array.h"
#include "qe/String.h"

namespace PlatformLib {

class HTTPTransfer;

// The owner of a request's body as it arrives (downloads into files).
class HTTPReceiver {
public:
    virtual ~HTTPReceiver() = default;
    // One piece of the body; false stops the transfer (no further calls).
    virtual bool DidReceiveData(const char* data, int n) = 0;
    // The body has ended; `status` is the HTTP status.
    virtual void DidFinishLoading(int status) = 0;
    // The transfer failed (refused, broken, over the limit, timed out).
    virtual void DidFailWithError(const Qe::String& description) = 0;
};

class HTTPBase : public Process {
public:
    HTTPBase(Qe::PureString url, RCOReference<DataBuffer> body);
    ~HTTPBase() override;

    virtual int GetResponseCode();
    virtual RCOReference<DataBuffer> GetResponseBody();
    virtual void SetRequestHeaderField(Qe::PureString name, Qe::PureString value);
    virtual Qe::String GetResponseHeaderField(Qe::ConstString name);

    const Qe::String& GetUrl() const { return m_Url; }
    const RCOReference<DataBuffer>& GetRequestBody() const { return m_RequestBody; }

protected:
    Qe::String m_Url;
    RCOReference<DataBuffer> m_RequestBody;
};

// The request over the platform's URL loading (libcurl on Linux): the
// transfer is polled from OnWork, so nothing blocks the frame, and the
// completion runs on the main thread.
class IphoneHTTP : public HTTPBase {
public:
    static constexpr double kTimeLimit = 30.0;

    IphoneHTTP(Qe::PureString url, RCOReference<DataBuffer> body);
    ~IphoneHTTP() override;

    bool OnWork(double dt) override;
    // Marks the request cancelled; it still runs until the transfer ends.
    void Cancel() override;
    int GetResponseCode() override { return m_ResponseCode; }
    RCOReference<DataBuffer> GetResponseBody() override { return m_ResponseBody; }
    // Adds "name: value" to the request (before it starts). A name or value
    // with a line break or a name with a colon is refused (logged).
    void SetRequestHeaderField(Qe::PureString name, Qe::PureString value) override;
    // Set before the request starts; the receiver outlives the request or
    // calls Abort first.
    void SetReceiver(HTTPReceiver* receiver) { m_Receiver = receiver; }
    // Stops the transfer now (or, called from the receiver's
    // DidReceiveData, as that piece returns) and forgets the receiver: no
    // call reaches it any more. The request ends with error -2.
    void Abort();
    // Process seconds a request may wait; with a receiver they count from
    // the last piece received, so a long download lives while it moves.
    void SetTimeLimit(double seconds) { m_TimeLimit = seconds; }

    // The most body bytes kept; a longer body fails the request.
    void SetMaxBodySize(u32 bytes) { m_MaxBodySize = bytes; }
    // Asks for the body's MD5, computed as the body arrives (set before the
    // request starts); GetResponseBodyMD5 answers it after a success, as
    // DataBuffer::GetMD5Hash would, or empty when it was not asked for.
    void SetHashBody(bool hash) { m_HashBody = hash; }
    const Qe::String& GetResponseBodyMD5() const { return m_ResponseBodyMD5; }
    u32 GetMaxBodySize() const { return m_MaxBodySize; }
    int GetRequestState() const { return m_RequestState; }
    bool IsBusy() const { return m_Busy; }
    bool IsCancelRequested() const { return m_CancelRequested; }

private:
    void Complete();
    bool Deliver(const char* data, int n);

    s32 m_RequestState = 0; // 0 not sent, 1 waiting, 2 succeeded, 3 failed
    bool m_Busy = false;
    bool m_CancelRequested = false;
    RCOReference<DataBuffer> m_ResponseBody;
    Qe::String m_ResponseBodyMD5;
    bool m_HashBody = false;
    s32 m_ResponseCode = -1;
    u32 m_MaxBodySize = kMaxDownloadBytes;
    double m_WaitTime = 0.0; // process time since the request was sent
    HTTPTransfer* m_Transfer = nullptr;
    HTTPReceiver* m_Receiver = nullptr;
    bool m_Received = false; // a piece arrived since the last step
    bool m_Delivering = false; // inside the receiver's DidReceiveData
    double m_TimeLimit = kTimeLimit;
    Qe::DynamicArray<Qe::String> m_Headers;
};

} // namespace PlatformLib
