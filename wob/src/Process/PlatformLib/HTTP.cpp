/*
 * Runs one HTTP request as a process on top of an HTTPTransfer, which OnWork starts, polls on each
 * tick and aborts at the time limit. m_RequestState goes from 0 (start) to 1 (polling), and
 * Complete then chooses 2 for success or 3 for failure and deletes the transfer. With a receiver,
 * the data passes through Deliver piece by piece and the end is reported by one call; without one,
 * the body and its MD5 are kept here. The receiver has to be set before the first tick, since the
 * sink is connected only then.
 */
#include "Process/PlatformLib/HTTP.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/_linux/HTTPTransfer.h"
#include "qe/Fatal.h"
#include "qe/Print.h"

namespace PlatformLib {

// --------------------------------------------------------------- HTTPBase

HTTPBase::HTTPBase(Qe::PureString url, RCOReference<DataBuffer> body)
    : Process("HTTP", true), m_Url(url), m_RequestBody(body) {}

HTTPBase::~HTTPBase() = default;

// These base versions stop the program, so a subclass has to override whatever its callers use.
int HTTPBase::GetResponseCode() { Qe::fatal("HTTPBase::GetResponseCode must be overridden"); }
RCOReference<DataBuffer> HTTPBase::GetResponseBody() { Qe::fatal("HTTPBase::GetResponseBody must be overridden"); }
void HTTPBase::SetRequestHeaderField(Qe::PureString, Qe::PureString) {
    Qe::fatal("HTTPBase::SetRequestHeaderField is not implemented");
}
Qe::String HTTPBase::GetResponseHeaderField(Qe::ConstString) {
    Qe::fatal("HTTPBase::GetResponseHeaderField is not implemented");
}

// ------------------------------------------------------------- IphoneHTTP

IphoneHTTP::IphoneHTTP(Qe::PureString url, RCOReference<DataBuffer> body) : HTTPBase(url, body) {}

IphoneHTTP::~IphoneHTTP() { delete m_Transfer; }

// Only sets the flag; the running transfer is stopped by Abort, not by this.
void IphoneHTTP::Cancel() { m_CancelRequested = true; }

void IphoneHTTP::SetRequestHeaderField(Qe::PureString name, Qe::PureString value) {
    // A line break would begin a further header line, and a colon in the name would move the split
    // between name and value. Values may contain colons or be empty: "X-A" with "1:2" becomes
    // "X-A: 1:2". A refused field is left out and the request still goes ahead.
    bool clean = name.length() > 0;
    for (int i = 0; i < name.length(); ++i)
        if (name.data()[i] == ':' || name.data()[i] == '\r' || name.data()[i] == '\n' || name.data()[i] == 0) clean = false;
    for (int i = 0; i < value.length(); ++i)
        if (value.data()[i] == '\r' || value.data()[i] == '\n' || value.data()[i] == 0) clean = false;
    if (!clean) {
        LogMessage(eLogLevel::Warning, "HTTP: a request header field with a line break or colon is refused:", m_Url);
        return;
    }
    Qe::String line;
    line.format("%n: %n", name, value);
    m_Headers.add(line);
}

void IphoneHTTP::Abort() {
    // Cleared first, so that the receiver gets no further calls, not even the closing one from
    // Complete.
    m_Receiver = nullptr;
    // Inside a piece's delivery the transfer is in the middle of its poll:
    // refusing the piece stops it there instead.
    if (m_Transfer && !m_Delivering) m_Transfer->Abort();
}

bool IphoneHTTP::Deliver(const char* data, int n) {
    m_Received = true;
    if (!m_Receiver) return false;
    m_Delivering = true;
    const bool more = m_Receiver->DidReceiveData(data, n);
    m_Delivering = false;
    // The receiver may have called Abort inside DidReceiveData, which clears m_Receiver; checking
    // it again turns that into a refusal.
    return more && m_Receiver;
}

bool IphoneHTTP::OnWork(double dt) {
    switch (m_RequestState) {
    case 0:
        m_Busy = true;
        m_WaitTime = 0.0;
        m_Transfer = new HTTPTransfer();
        {
            HTTPTransfer::Options options;
            // The transfer gets plain pointers to members of this object. They stay valid because
            // the destructor deletes the transfer before the members go.
            options.body = m_RequestBody.Get();
            options.headers = &m_Headers;
            if (m_Receiver) options.sink = Qe::Delegate<bool(const char*, int)>::create<IphoneHTTP, &IphoneHTTP::Deliver>(this);
            m_Transfer->Start(m_Url, m_MaxBodySize, m_HashBody, options);
        }
        m_RequestState = 1;
        return false;
    case 1:
        m_WaitTime += dt;
        // The limit counts process time, so a test drives it with ticks and
        // a paused game does not time out its requests.
        m_Received = false;
        if (m_Transfer->Poll() == HTTPTransfer::eOutcome::Running) {
            // Each delivered piece restarts the limit: with a limit of 10 seconds and a piece
            // every 6, the transfer goes on. Without a receiver nothing sets m_Received, so the
            // limit covers the whole transfer.
            if (m_Received) m_WaitTime = 0.0;
            if (m_WaitTime <= m_TimeLimit) return false;
            m_Transfer->Abort();
        }
        // Nothing of this object is touched after the call, as the receiver may have released the
        // request during it.
        Complete();
        return false;
    case 2:
        SetError(0);
        m_Busy = false;
        return true;
    default:
        m_Busy = false;
        return true;
    }
}

void IphoneHTTP::Complete() {
    const HTTPTransfer::eOutcome outcome = m_Transfer->Poll();
    const int status = m_Transfer->GetStatus();
    if (m_Receiver) {
        // The receiver is told once; it may let go of this request in the call.
        HTTPReceiver* receiver = m_Receiver;
        // State, code and error are settled and the transfer deleted before the callback, so the
        // receiver sees a finished request.
        m_Receiver = nullptr;
        if (outcome == HTTPTransfer::eOutcome::Done) {
            // A status outside 200 to 299 still ends in DidFinishLoading: a 404 sets error -2 and
            // state 3 and calls it with 404. DidFailWithError is for transfers that did not
            // complete.
            const bool ok = status >= 200 && status <= 299;
            if (!ok) SetError(-2);
            m_ResponseCode = status;
            m_RequestState = ok ? 2 : 3;
        } else {
            SetError(-2);
            m_ResponseCode = 0;
            m_RequestState = 3;
        }
        // Copied out now because the transfer is deleted before the receiver is called.
        Qe::String reason = m_Transfer->GetErrorText();
        if (outcome == HTTPTransfer::eOutcome::TooLarge) reason = Qe::String("the response body is over the limit");
        else if (reason.isEmpty() && outcome != HTTPTransfer::eOutcome::Done) reason = Qe::String("the transfer failed");
        delete m_Transfer;
        m_Transfer = nullptr;
        // Keeps this object alive until the callback has returned.
        RCOReference<IphoneHTTP> self(this);
        if (outcome == HTTPTransfer::eOutcome::Done) receiver->DidFinishLoading(status);
        else receiver->DidFailWithError(reason);
        return;
    }
    if (outcome == HTTPTransfer::eOutcome::Done && status >= 200 && status <= 299) {
        // A success status with an empty body counts as a failure: a 204 is reported as error -1
        // with response code 404.
        if (m_Transfer->GetBodySize() > 0) {
            m_ResponseBodyMD5 = m_Transfer->GetBodyMD5();
            m_ResponseBody = m_Transfer->TakeBody();
            m_ResponseCode = status;
            m_RequestState = 2;
        } else {
            SetError(-1);
            m_ResponseCode = 404;
            m_RequestState = 3;
        }
    } else if (outcome == HTTPTransfer::eOutcome::Done) {
        // The server answered, but not with the document: its status is
        // reported, its page is not taken as the body.
        SetError(-2);
        m_ResponseCode = status;
        m_RequestState = 3;
    } else {
        // A malformed URL also marks the request as cancelled, besides the error set below.
        if (outcome == HTTPTransfer::eOutcome::MalformedUrl) m_CancelRequested = true;
        if (outcome == HTTPTransfer::eOutcome::TooLarge)
            LogMessage(eLogLevel::Warning, "HTTP: the response body is over the limit:", m_Url);
        // Every failed transfer ends the request, cancelled or not.
        SetError(-2);
        m_ResponseCode = 0;
        m_RequestState = 3;
    }
    delete m_Transfer;
    m_Transfer = nullptr;
}

} // namespace PlatformLib
