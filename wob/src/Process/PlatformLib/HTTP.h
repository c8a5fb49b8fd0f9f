#pragma once
// One HTTP request as a process. The owner waits for it to finish, then
// reads the error, GetResponseCode() and GetResponseBody().
//
// Outcomes: a 2xx status with a body succeeds with that status; a 2xx
// status without a body is error -1 with code 404; any other status is
// error -2 with that status; a failed, refused, over-long (more than the
// body limit) or timed-out transfer is error -2 with code 0.
#include "Process/PlatformLib/DataBuffer.h"
#include "Process/PlatformLib/Process.h"
#include "qe/String.h"

namespace PlatformLib {

class HTTPTransfer;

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
};

} // namespace PlatformLib
