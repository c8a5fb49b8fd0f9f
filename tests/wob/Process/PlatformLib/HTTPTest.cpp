/*
 * Runs real HTTP and HTTPS requests against a server on the loopback interface and compares error,
 * response code and body with what each route should yield. A request advances only when the
 * process manager is updated, so the fixture's loop feeds it invented process time while the
 * server answers in real time. Limits, hashing, header fields and receivers are set on a request
 * before its first update. The process manager and the SSL configuration are shared by the tests,
 * so the fixture carries on the manager's clock and resets the authority file after each test.
 */
#include "Process/PlatformLib/HTTP.h"

#include "Process/PlatformLib/SSLSocket.h"
#include "net/LoopbackServer.h"
#include "net/TestCertificates.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::ClosedPort;
using NetTest::LoopbackHTTPServer;
using NetTest::TestCertificates;

namespace {

// What a request reports once the loop has ended. An absent body and an empty one both leave the
// text empty, so hasBody tells them apart.
struct Outcome {
    bool finished;
    bool hasError;
    int error;
    int code;
    std::string body;
    bool hasBody;
};

struct HTTPTest : ::testing::Test {
    double now = 0.0;
    void SetUp() override {
        // The manager outlives each test; starting from its last time keeps the clock from jumping
        // backwards for the next request.
        now = gProcessManager.GetLastTime();
        Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
    }
    void TearDown() override { Singleton<SSLConf>::Get()->SetCAFile(""); }

    // Ticks `dt` of process time per step while the loopback server answers
    // in real time; bounded.
    Outcome Run(RCOReference<IphoneHTTP> request, double dt = 0.001, void (*afterFirstTick)(IphoneHTTP*) = nullptr) {
        // Value-initialised, so the flags and numbers start at false and zero.
        Outcome out{};
        // At most 5000 updates. With the default step that is about 5 s of process time, well
        // below the 30 s a silent server is allowed, so ordinary tests do not run into that
        // failure.
        for (int i = 0; i < 5000 && request->GetState() != eProcessState::Finished; ++i) {
            gProcessManager.UpdateAt(now += dt);
            // The hook runs after the second update (i == 1), when the request is already under
            // way. A request that finishes in the first update never reaches it.
            if (i == 1 && afterFirstTick) afterFirstTick(request.Get());
            if (request->GetState() != eProcessState::Finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Running out of updates is not an error here; it shows as finished == false, which
        // callers assert before trusting the rest.
        out.finished = request->GetState() == eProcessState::Finished;
        out.hasError = request->HasError();
        out.error = request->GetErrorCode();
        out.code = request->GetResponseCode();
        RCOReference<DataBuffer> body = request->GetResponseBody();
        out.hasBody = !body.IsNull();
        // Copied by length, so zero bytes inside a body survive.
        if (body) out.body.assign(body->GetData(), static_cast<size_t>(body->GetLength()));
        return out;
    }
    // Sends a request without a body of its own. Constructing it is enough to have it driven by
    // the updates in Run; the limit has to be in place before that.
    Outcome Get(const std::string& url, u32 limit = kMaxDownloadBytes) {
        RCOReference<IphoneHTTP> request(new IphoneHTTP(url.c_str(), RCOReference<DataBuffer>()));
        request->SetMaxBodySize(limit);
        return Run(request);
    }
};

} // namespace

// Error 0 needs a success status and a body. A 200 with nothing in it becomes error -1 with code
// 404, while an error status gives -2 and keeps its own code. Code 0 stands where no final HTTP
// answer was had: a refused scheme, a bad address, a closed port, or a redirect that leads to a
// file address.
TEST_F(HTTPTest, TheStatusAndBodyDecideTheOutcome) {
    LoopbackHTTPServer server(false);
    server.Route("/body", {200, "hello", "", 0, false});
    server.Route("/created", {201, "made", "", 0, false});
    server.Route("/empty", {200, "", "", 0, false});
    server.Route("/missing", {404, "<html>not here</html>", "", 0, false});
    server.Route("/broken", {500, "", "", 0, false});
    server.Route("/moved", {302, "", "/body", 0, false});
    server.Route("/to-file", {302, "", "file:///etc/hostname", 0, false});
    struct Case {
        std::string url;
        int error;
        int code;
        const char* body;
    } cases[] = {
        {server.Url("/body"), 0, 200, "hello"},
        {server.Url("/created"), 0, 201, "made"},
        {server.Url("/moved"), 0, 200, "hello"},
        {server.Url("/empty"), -1, 404, nullptr},
        {server.Url("/missing"), -2, 404, nullptr},
        {server.Url("/broken"), -2, 500, nullptr},
        {server.Url("/to-file"), -2, 0, nullptr},
        {"file:///etc/hostname", -2, 0, nullptr},
        {"http://", -2, 0, nullptr},
        {"ftp://127.0.0.1/file", -2, 0, nullptr},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", -2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Outcome out = Get(c.url);
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.hasError, c.error != 0);
        EXPECT_EQ(out.code, c.code);
        // Checked apart from the text, because the page sent along with a 404 must not be kept as
        // a body.
        EXPECT_EQ(out.hasBody, c.body != nullptr);
        if (c.body) {
            EXPECT_EQ(out.body, c.body);
        }
    }
    EXPECT_EQ(server.RequestCount("/body"), 2); // once direct, once redirected
}

// The MD5 computed piece by piece as the body arrives is the whole body's,
// also behind a redirect whose own page is not part of the body; a request
// that did not ask for it has none.
TEST_F(HTTPTest, ABodyHashedAsItArrivesHasTheWholeBodysMD5) {
    // 300007 is no multiple of MD5's 64-byte block: 39 bytes remain after the last whole one, so
    // the final partial block is exercised too.
    std::string big(300007, '\0');
    // The bytes vary with their position (i = 1 gives 989, low byte 221; i = 2 gives 1979, low
    // byte 187), so lost or swapped pieces would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    LoopbackHTTPServer server(false);
    server.Route("/big", {200, big, "", 0, false});
    server.Route("/moved", {302, "a page of its own", "/big", 0, false});
    // The reference digest is taken over the whole buffer in one go, independent of how the
    // network cuts the body.
    const Qe::String expected = DataBuffer::Copy(big.data(), static_cast<int>(big.size()))->GetMD5Hash();
    for (const char* path : {"/big", "/moved"}) {
        SCOPED_TRACE(path);
        for (bool hash : {true, false}) {
            RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url(path).c_str(), RCOReference<DataBuffer>()));
            request->SetHashBody(hash);
            const Outcome out = Run(request);
            ASSERT_TRUE(out.finished);
            ASSERT_EQ(out.body, big);
            // Holds in both rounds: the digests must match when hashing was asked for and must
            // differ when it was not.
            EXPECT_EQ(request->GetResponseBodyMD5() == expected, hash);
            EXPECT_EQ(request->GetResponseBodyMD5().isEmpty(), !hash);
        }
    }
}

// The limit itself is still allowed: 5000 bytes pass with a limit of 5000 and fail with 4999. The
// failure reports code 0 although the server answered 200.
TEST_F(HTTPTest, ABodyOverTheLimitFailsAndKeepsNothing) {
    LoopbackHTTPServer server(false);
    server.Route("/big", {200, std::string(5000, 'x'), "", 0, false});
    struct Case {
        u32 limit;
        int error;
        int code;
    } cases[] = {{4999, -2, 0}, {5000, 0, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const Outcome out = Get(server.Url("/big"), c.limit);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.hasBody, c.error == 0);
    }
    RCOReference<IphoneHTTP> fresh(new IphoneHTTP("http://127.0.0.1/", RCOReference<DataBuffer>()));
    EXPECT_EQ(fresh->GetMaxBodySize(), 16u * 1024 * 1024);
    // Without this the request would stay with the process manager, and the updates of a later
    // test would drive it.
    fresh->Unregister(); // never sent
}

// Server, route and address are the same in both halves; only the configured authority changes, so
// the second failure can come from nothing but the certificate check.
TEST_F(HTTPTest, HttpsPeersAreVerifiedAgainstTheConfiguredAuthority) {
    LoopbackHTTPServer server(true);
    server.Route("/secure", {200, "sealed", "", 0, false});
    Outcome out = Get(server.Url("/secure", "localhost"));
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.body, "sealed");
    // With no authority file the server's certificate can no longer be traced to a trusted one.
    // The change has to take effect for the next request in the same process.
    Singleton<SSLConf>::Get()->SetCAFile("");
    out = Get(server.Url("/secure", "localhost"));
    EXPECT_EQ(out.error, -2);
    EXPECT_EQ(out.code, 0);
    EXPECT_FALSE(out.hasBody);
}

TEST_F(HTTPTest, ASilentServerFailsOnce30SecondsOfProcessTimeHavePassed) {
    LoopbackHTTPServer server(false);
    server.Route("/silent", {200, "", "", 0, true});
    RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url("/silent").c_str(), RCOReference<DataBuffer>()));
    // The request reaches the server (ticks without process time), which
    // then says nothing.
    for (int i = 0; i < 5000 && server.RequestCount("/silent") == 0; ++i) {
        // The time is passed unchanged, so however long the connection takes in real time, none of
        // the 30 seconds is used up.
        gProcessManager.UpdateAt(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.RequestCount("/silent"), 1);
    // Thirty steps of 1.0 bring the clock exactly 30 s on. The request must still be busy then;
    // only the further steps in Run take it past the limit.
    for (int i = 0; i < 30; ++i) gProcessManager.UpdateAt(now += 1.0);
    EXPECT_NE(request->GetState(), eProcessState::Finished);
    EXPECT_TRUE(request->IsBusy());
    const Outcome out = Run(request, 1.0);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, -2);
    EXPECT_EQ(out.code, 0);
    EXPECT_FALSE(request->IsBusy());
}

TEST_F(HTTPTest, CancelDoesNotTurnASuccessIntoAFailureAndAFailureAfterCancelEnds) {
    LoopbackHTTPServer server(false);
    server.Route("/body", {200, "kept", "", 0, false});
    // Captures nothing, so it converts to the plain function pointer that Run takes.
    auto cancel = [](IphoneHTTP* request) { request->Cancel(); };
    RCOReference<IphoneHTTP> success(new IphoneHTTP(server.Url("/body").c_str(), RCOReference<DataBuffer>()));
    // Cancel only marks the request. The transfer goes on, and a complete answer is still
    // delivered with its body.
    Outcome out = Run(success, 0.001, cancel);
    EXPECT_TRUE(success->IsCancelRequested());
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.code, 200);
    EXPECT_EQ(out.body, "kept");

    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    RCOReference<IphoneHTTP> failure(new IphoneHTTP(refused.c_str(), RCOReference<DataBuffer>()));
    out = Run(failure, 0.001, cancel);
    // A cancelled request that fails must still reach Finished, or whoever waits for it would wait
    // forever.
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, -2);
    EXPECT_EQ(out.code, 0);
}

// Records what a receiver was handed.
struct Recorder : HTTPReceiver {
    std::string bytes;
    std::vector<int> pieces;
    int finished = 0;
    int status = 0;
    int failed = 0;
    std::string reason;
    long stopAfter = -1;  // refuses the piece that reaches this many bytes
    bool DidReceiveData(const char* data, int n) override {
        bytes.append(data, static_cast<size_t>(n));
        pieces.push_back(n);
        // Returning false refuses the piece and ends the transfer. The piece is stored before the
        // test, so with stopAfter = 9000 the total may lie above 9000 when it stops; a negative
        // value accepts everything.
        return stopAfter < 0 || static_cast<long>(bytes.size()) < stopAfter;
    }
    void DidFinishLoading(int s) override {
        // Counted instead of flagged, so that a second ending would be noticed.
        ++finished;
        status = s;
    }
    void DidFailWithError(const Qe::String& description) override {
        ++failed;
        reason.assign(description.data(), static_cast<size_t>(description.length()));
    }
};

// A POST carries its body and header fields; a field that would break the
// request's lines is refused.
TEST_F(HTTPTest, APostCarriesItsBodyAndHeaderFields) {
    LoopbackHTTPServer server(true);
    server.Route("/post", {200, "answer", "", 0, false});
    const std::string body = "{\n\"version\": 7\n}\n";
    RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url("/post", "localhost").c_str(),
                                                    DataBuffer::Copy(body.data(), static_cast<int>(body.size()))));
    request->SetRequestHeaderField("Content-Type", "application/octet-stream");
    // Sent as it is, the line break would end this field and turn the rest into a field named
    // Injected.
    request->SetRequestHeaderField("X-Bad", "a\r\nInjected: 1");
    // A colon inside the name would be read as the end of the name, giving a field X with the
    // value "Bad: value".
    request->SetRequestHeaderField("X:Bad", "value");
    const Outcome out = Run(request);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.body, "answer");
    const LoopbackHTTPServer::Request seen = server.LastRequest("/post");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.Header("Content-Type"), "application/octet-stream");
    // The three empty results show that the bad fields are dropped whole: neither split off as new
    // fields nor sent in a repaired form.
    EXPECT_EQ(seen.Header("Injected"), "");
    EXPECT_EQ(seen.Header("X"), "");
    EXPECT_EQ(seen.Header("X-Bad"), "");
}

// A receiver gets the pieces as they come (the request keeps no body), then
// exactly one finish or failure: a cut connection, a refused piece and a
// body over the limit fail.
TEST_F(HTTPTest, AReceiverGetsEveryPieceThenOneEnding) {
    std::string body(20000, '\0');
    // Because 31 is odd, 256 neighbouring bytes all differ, so a missing or repeated piece shifts
    // the pattern and shows up in the comparison.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 31);
    LoopbackHTTPServer server(true);
    LoopbackHTTPServer::Response split{200, body, "", 0, false};
    split.splits = {2, 8, 9000};
    server.Route("/split", split);
    LoopbackHTTPServer::Response cut{200, body, "", 0, false};
    cut.closeAfter = 700;
    server.Route("/cut", cut);
    server.Route("/missing", {404, "no", "", 0, false});
    struct Case {
        const char* path;
        long stopAfter;
        u32 limit;
        int finished, failed, status, error;
        // Compared only in rows that finish; how much arrives before a failure depends on how the
        // pieces fall.
        size_t bytes;
    } cases[] = {
        {"/split", -1, kMaxDownloadBytes, 1, 0, 200, 0, body.size()},
        {"/missing", -1, kMaxDownloadBytes, 1, 0, 404, -2, 2},
        {"/cut", -1, kMaxDownloadBytes, 0, 1, 0, -2, 700},
        {"/split", 9000, kMaxDownloadBytes, 0, 1, 0, -2, 0},
        {"/split", -1, 19999, 0, 1, 0, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.stopAfter) + " " + std::to_string(c.limit));
        // Declared before the request, which is handed a bare pointer to it, so the request's
        // local reference is released first.
        Recorder recorder;
        recorder.stopAfter = c.stopAfter;
        RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url(c.path, "localhost").c_str(), RCOReference<DataBuffer>()));
        request->SetReceiver(&recorder);
        request->SetMaxBodySize(c.limit);
        const Outcome out = Run(request);
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(recorder.finished, c.finished);
        EXPECT_EQ(recorder.failed, c.failed);
        EXPECT_EQ(out.error, c.error);
        EXPECT_FALSE(out.hasBody);
        // Finishing is not the same as success: for the 404 the receiver gets the two bytes of the
        // page and status 404 as a normal finish, while the request itself reports -2.
        if (c.finished) {
            EXPECT_EQ(recorder.status, c.status);
            EXPECT_EQ(recorder.bytes.size(), c.bytes);
        } else {
            EXPECT_FALSE(recorder.reason.empty());
        }
        if (c.bytes == body.size()) {
            EXPECT_EQ(recorder.bytes, body);
            EXPECT_GE(recorder.pieces.size(), 3u);  // the pieces were not gathered first
        }
        if (c.stopAfter > 0) {
            EXPECT_GE(static_cast<long>(recorder.bytes.size()), c.stopAfter);
        }
    }
}

// Abort stops the transfer at once: the receiver hears nothing more.
TEST_F(HTTPTest, AbortSilencesTheReceiver) {
    LoopbackHTTPServer server(false);
    server.Route("/slow", {200, "late", "", 300, false});
    Recorder recorder;
    RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url("/slow").c_str(), RCOReference<DataBuffer>()));
    request->SetReceiver(&recorder);
    // Unlike Cancel, which lets the transfer run to its end, Abort finishes the request with -2
    // before the late answer can arrive.
    const Outcome out = Run(request, 0.001, [](IphoneHTTP* r) { r->Abort(); });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, -2);
    EXPECT_EQ(recorder.finished + recorder.failed, 0);
    EXPECT_TRUE(recorder.bytes.empty());
}

} }  // namespace QE_TEST_FILE_SCOPE
