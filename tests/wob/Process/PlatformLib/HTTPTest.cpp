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
#include <unistd.h>

namespace { namespace QE_TEST_FILE_SCOPE {

using namespace PlatformLib;
using NetTest::ClosedPort;
using NetTest::LoopbackHTTPServer;
using NetTest::TestCertificates;

namespace {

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
        now = gProcessManager.GetLastTime();
        Singleton<SSLConf>::Get()->SetCAFile(TestCertificates::Get().caFile.c_str());
    }
    void TearDown() override { Singleton<SSLConf>::Get()->SetCAFile(""); }

    // Ticks `dt` of process time per step while the loopback server answers
    // in real time; bounded.
    Outcome Run(RCOReference<IphoneHTTP> request, double dt = 0.001, void (*afterFirstTick)(IphoneHTTP*) = nullptr) {
        Outcome out{};
        for (int i = 0; i < 5000 && request->GetState() != eProcessState::Finished; ++i) {
            gProcessManager.UpdateAt(now += dt);
            if (i == 1 && afterFirstTick) afterFirstTick(request.Get());
            if (request->GetState() != eProcessState::Finished)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        out.finished = request->GetState() == eProcessState::Finished;
        out.hasError = request->HasError();
        out.error = request->GetErrorCode();
        out.code = request->GetResponseCode();
        RCOReference<DataBuffer> body = request->GetResponseBody();
        out.hasBody = !body.IsNull();
        if (body) out.body.assign(body->GetData(), static_cast<size_t>(body->GetLength()));
        return out;
    }
    Outcome Get(const std::string& url, u32 limit = kMaxDownloadBytes) {
        RCOReference<IphoneHTTP> request(new IphoneHTTP(url.c_str(), RCOReference<DataBuffer>()));
        request->SetMaxBodySize(limit);
        return Run(request);
    }
};

} // namespace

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
    std::string big(300007, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    LoopbackHTTPServer server(false);
    server.Route("/big", {200, big, "", 0, false});
    server.Route("/moved", {302, "a page of its own", "/big", 0, false});
    const Qe::String expected = DataBuffer::Copy(big.data(), static_cast<int>(big.size()))->GetMD5Hash();
    for (const char* path : {"/big", "/moved"}) {
        SCOPED_TRACE(path);
        for (bool hash : {true, false}) {
            RCOReference<IphoneHTTP> request(new IphoneHTTP(server.Url(path).c_str(), RCOReference<DataBuffer>()));
            request->SetHashBody(hash);
            const Outcome out = Run(request);
            ASSERT_TRUE(out.finished);
            ASSERT_EQ(out.body, big);
            EXPECT_EQ(request->GetResponseBodyMD5() == expected, hash);
            EXPECT_EQ(request->GetResponseBodyMD5().isEmpty(), !hash);
        }
    }
}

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
    fresh->Unregister(); // never sent
}

TEST_F(HTTPTest, HttpsPeersAreVerifiedAgainstTheConfiguredAuthority) {
    LoopbackHTTPServer server(true);
    server.Route("/secure", {200, "sealed", "", 0, false});
    Outcome out = Get(server.Url("/secure", "localhost"));
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.body, "sealed");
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
        gProcessManager.UpdateAt(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.RequestCount("/silent"), 1);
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
    auto cancel = [](IphoneHTTP* request) { request->Cancel(); };
    RCOReference<IphoneHTTP> success(new IphoneHTTP(server.Url("/body").c_str(), RCOReference<DataBuffer>()));
    Outcome out = Run(success, 0.001, cancel);
    EXPECT_TRUE(success->IsCancelRequested());
    EXPECT_EQ(out.error, 0);
    EXPECT_EQ(out.code, 200);
    EXPECT_EQ(out.body, "kept");

    const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    RCOReference<IphoneHTTP> failure(new IphoneHTTP(refused.c_str(), RCOReference<DataBuffer>()));
    out = Run(failure, 0.001, cancel);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(out.error, -2);
    EXPECT_EQ(out.code, 0);
}

} }  // namespace QE_TEST_FILE_SCOPE
