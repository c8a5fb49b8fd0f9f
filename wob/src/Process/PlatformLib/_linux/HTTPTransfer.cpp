/*
 * Runs one HTTP request by driving a curl easy handle through a multi handle. Start sets up both
 * handles, each Poll lets curl work, and curl calls Receive from inside Poll to count, hash and
 * then keep or hand on each piece. The outcome leaves Running once and then stays, so Poll can be
 * called again after the end. Start does not reset the counters or the outcome, so one object
 * serves one transfer. The handles live until Abort, which the destructor calls too.
 */
#include "Process/PlatformLib/_linux/HTTPTransfer.h"

#include "Process/PlatformLib/PlatformLog.h"
#include "Process/PlatformLib/SSLSocket.h"

#include <curl/curl.h>
#include <mutex>

namespace PlatformLib {

namespace {
void initializeCurl() {
    static std::once_flag once;
    // curl's global setup has to precede any handle and run once, even when several threads start
    // their first transfers together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
} // namespace

HTTPTransfer::HTTPTransfer() = default;

HTTPTransfer::~HTTPTransfer() { Abort(); }

bool HTTPTransfer::Start(Qe::PureString url, u32 maxBodySize, bool hashBody) {
    return Start(url, maxBodySize, hashBody, Options());
}

bool HTTPTransfer::Start(Qe::PureString url, u32 maxBodySize, bool hashBody, const Options& options) {
    initializeCurl();
    m_Sink = options.sink;
    m_HasSink = options.sink.isBound();
    m_MaxBodySize = maxBodySize;
    m_HashBody = hashBody;
    m_BodyHash.Begin();
    m_Body = new WriteBuffer(0);
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    // The members are not set yet, so Abort would find nothing to free; whichever handle was made
    // is released here.
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        m_Outcome = eOutcome::Failed;
        return false;
    }
    m_Easy = easy;
    m_Multi = multi;
    // curl copies text options such as the URL, so these terminated copies may go out of scope
    // after the call.
    Qe::StringZeroTerminator<512> text(url);
    curl_easy_setopt(easy, CURLOPT_URL, text.get());
    // The URL comes from downloaded configuration: no other scheme (file,
    // ftp, ...) may be reached, not even through a redirect.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    const Qe::String caFile = Singleton<SSLConf>::Get()->GetCAFile();
    if (!caFile.isEmpty()) {
        Qe::StringZeroTerminator<256> file(caFile);
        curl_easy_setopt(easy, CURLOPT_CAINFO, file.get());
    }
    // This limit works on the size the server announces; a body that arrives without one is
    // stopped by the count in Receive.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodySize));
    if (options.body) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Unlike text options, the POST data is not copied by curl: it reads the caller's buffer
        // while sending.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, options.body->GetData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body->GetLength()));
    }
    curl_slist* headers = nullptr;
    if (options.headers)
        for (int i = 0; i < options.headers->count; ++i) {
            Qe::StringZeroTerminator<512> line((*options.headers)[i]);
            headers = curl_slist_append(headers, line.get());
        }
    // A POST body is sent at once, without waiting for a "100 Continue".
    if (options.body) headers = curl_slist_append(headers, "Expect:");
    if (headers) {
        // curl keeps only a pointer to the list, so it is held in a member and freed after the
        // easy handle is gone.
        m_Headers = headers;
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPTransfer::Receive);
    // curl holds this pointer for the whole transfer, so the object must stay at its address until
    // Abort.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        Abort();
        m_Outcome = eOutcome::Failed;
        return false;
    }
    return true;
}

// Called by curl for each piece of the body. The piece is counted before it is stored; with a
// limit of 1000 and 900 bytes received, a piece of 200 makes 1100 and is refused whole, leaving
// the count at 900.
size_t HTTPTransfer::Receive(char* data, size_t size, size_t count, void* self) {
    HTTPTransfer* transfer = static_cast<HTTPTransfer*>(self);
    const size_t n = size * count;
    const u64 total = transfer->m_Received + n;
    if (total > transfer->m_MaxBodySize) {
        // curl reports a refused piece as a write error whatever the reason; this flag lets Poll
        // tell an oversized body from a sink that said stop.
        transfer->m_TooLarge = true;
        return 0; // anything but n stops the transfer
    }
    transfer->m_Received = total;
    if (transfer->m_HasSink) {
        if (transfer->m_HashBody) transfer->m_BodyHash.Add(data, static_cast<int>(n));
        return transfer->m_Sink(data, static_cast<int>(n)) ? n : 0;
    }
    if (transfer->m_Body->GetLength() == 0 && transfer->m_Body->GetCapacity() == 0) {
        // A body of announced size is stored once at its size instead of
        // being copied on every doubling, in storage not cleared first (only
        // the bytes received are ever read); a size over the limit or a
        // wrong one only costs this first guess.
        curl_off_t announced = -1;
        // Without an announced size the value stays -1, which as an unsigned 64-bit number is
        // above any 32-bit limit, so the condition fails and the empty buffer grows as pieces are
        // written.
        if (curl_easy_getinfo(static_cast<CURL*>(transfer->m_Easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            static_cast<u64>(announced) >= n && static_cast<u64>(announced) <= transfer->m_MaxBodySize)
            transfer->m_Body = WriteBuffer::Uncleared(static_cast<int>(announced));
    }
    transfer->m_Body->Write(static_cast<int>(n), data);
    if (transfer->m_HashBody) transfer->m_BodyHash.Add(data, static_cast<int>(n));
    return n;
}

HTTPTransfer::eOutcome HTTPTransfer::Poll() {
    if (m_Outcome != eOutcome::Running) return m_Outcome;
    // Still Running without a multi handle means that Start was never called.
    if (!m_Multi) return m_Outcome = eOutcome::Failed;
    int running = 0;
    if (curl_multi_perform(static_cast<CURLM*>(m_Multi), &running) != CURLM_OK) {
        Abort();
        return m_Outcome = eOutcome::Failed;
    }
    int left = 0;
    // The end of the transfer arrives as a message, not through the running count, so the queue is
    // read until it is empty.
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(m_Multi), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode result = message->data.result;
        long status = 0;
        curl_easy_getinfo(static_cast<CURL*>(m_Easy), CURLINFO_RESPONSE_CODE, &status);
        m_Status = static_cast<int>(status);
        if (result == CURLE_OK) m_Outcome = eOutcome::Done;
        else if (m_TooLarge || result == CURLE_FILESIZE_EXCEEDED) m_Outcome = eOutcome::TooLarge;
        else if (result == CURLE_URL_MALFORMAT) m_Outcome = eOutcome::MalformedUrl;
        else {
            // A sink that stopped the transfer has said why already.
            if (result != CURLE_WRITE_ERROR || !m_HasSink) {
                m_ErrorText = Qe::String(curl_easy_strerror(result));
                LogMessage(eLogLevel::Warning, "HTTP transfer failed:", curl_easy_strerror(result));
            }
            m_Outcome = eOutcome::Failed;
        }
    }
    // Pieces already given to a sink cannot be taken back; this clears only a body kept here.
    if (m_Outcome == eOutcome::TooLarge) m_Body = new WriteBuffer(0); // nothing of it is kept
    return m_Outcome;
}

// The order matters: the easy handle leaves the multi handle before either is destroyed, and the
// headers go last because the easy handle refers to them. Clearing the pointers makes a second
// call do nothing, and an outcome already reached is kept.
void HTTPTransfer::Abort() {
    if (m_Multi && m_Easy) curl_multi_remove_handle(static_cast<CURLM*>(m_Multi), static_cast<CURL*>(m_Easy));
    if (m_Easy) curl_easy_cleanup(static_cast<CURL*>(m_Easy));
    if (m_Multi) curl_multi_cleanup(static_cast<CURLM*>(m_Multi));
    if (m_Headers) curl_slist_free_all(static_cast<curl_slist*>(m_Headers));
    m_Headers = nullptr;
    m_Easy = nullptr;
    m_Multi = nullptr;
    if (m_Outcome == eOutcome::Running) m_Outcome = eOutcome::Failed;
}

// Shares the write buffer itself when it has no spare room, otherwise copies just the bytes in
// use. The body is replaced by an empty one, so GetBodyMD5 must be asked first: afterwards the
// lengths differ and a non-empty kept body gets no hash.
RCOReference<DataBuffer> HTTPTransfer::TakeBody() {
    RCOReference<DataBuffer> body;
    if (m_Body && m_Body->GetCapacity() == m_Body->GetLength())
        body = RCOReference<DataBuffer>(m_Body.Get());
    else if (m_Body)
        body = DataBuffer::Copy(m_Body->GetData(), m_Body->GetLength());
    m_Body = new WriteBuffer(0);
    return body;
}

Qe::String HTTPTransfer::GetBodyMD5() {
    // Only a hash of exactly the bytes kept answers.
    if (!m_HashBody || !m_Body || m_BodyHash.GetLength() != (m_HasSink ? m_Received : static_cast<u64>(m_Body->GetLength())))
        return Qe::String();
    m_BodyHash.End();
    return m_BodyHash.ToString();
}

const char* HTTPTransfer::GetBody() const { return m_Body ? m_Body->GetData() : nullptr; }
int HTTPTransfer::GetBodySize() const { return m_Body ? m_Body->GetLength() : 0; }

} // namespace PlatformLib
