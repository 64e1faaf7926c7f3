/*
 * Exercises the curl-based POST request on its own, outside the web API client. Exchange sets up
 * one request that writes its reply into a CMemOperation and sends a two-field form. Each test
 * then reads the run status (RunCompleted, RunFailed or RunStopped), IsSucceeded and the reply
 * size. Failures are made by platform faults, a closed port, an unsupported scheme, a held
 * ScriptedServer request cancelled or closed from outside, and a FaultProxy that counts and cuts
 * connections. With a done event set, Request starts a worker that signals the event when the run
 * ends; Close and destruction must stop that worker before returning.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "FaultProxy.h"
#include "ScriptedServer.h"
#include "WebApiFixture.h"
#include "webapi/CMemOperation.h"
#include "webapi/CPostByCurl.h"

using HttpRequestByCURL::CPostByCurl;
using HttpRequestByCURL::FormItem;
using MemFileOperation::CMemOperation;
using vantrel::testsupport::FaultSpec;

namespace {

// The value is wrapped in a memory stream as the request's form content.
FormItem field(const std::string& name, const std::string& value) {
    FormItem item;
    item.name = name;
    item.content = std::make_shared<CMemOperation>(value.data(), value.size());
    return item;
}

// One POST to `url`, as the request frame runs it.
struct Exchange {
    // The reply stream must be set before Request, since the run writes the body into it.
    explicit Exchange(const std::string& url, long timeoutMs = 5000) {
        request.m_responseStream = &reply;
        request.SetUrl(url);
        // The last argument is the timeout in milliseconds; the DelayBeyondTimeout case passes 300
        // against a 3000 ms server delay so the run must time out.
        request.SetTimeouts(0, 0, 0, timeoutMs);
        // The second value holds a space, "&" and "=" to test how the form is encoded.
        request.SetFormItems({field("a", "1"), field("b", "x y&c=d")});
    }
    std::string body() const {
        return std::string(reinterpret_cast<const char*>(reply.Data()), reply.Size());
    }
    CMemOperation reply;
    CPostByCurl request;
};

class TransportTest : public WebApiFixture {};

TEST_F(TransportTest, CompletedRunStoresReplyAndSendsEncodedForm) {
    Exchange exchange(platform().baseUrl() + "system/version");
    exchange.request.Request();
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunCompleted);
    EXPECT_TRUE(exchange.request.IsSucceeded());
    EXPECT_NE(exchange.body().find("\"success\""), std::string::npos);

    const auto sent = onlyRequest("system/version");
    EXPECT_EQ(sent.method, "POST");
    // Each value is percent-encoded, so "&" and "=" inside a value cannot forge fields.
    EXPECT_EQ(sent.body, "a=1&b=x%20y%26c%3Dd");
    ASSERT_EQ(sent.fields.size(), 2u);
    EXPECT_EQ(sent.fields[1].second, "x y&c=d");
}

struct FailureCase {
    const char* name;
    FaultSpec fault;
    long timeoutMs;
};

class TransportFailureTest : public WebApiFixture,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TransportFailureTest, NothingReachesTheStreamAndRunFails) {
    FaultSpec fault = GetParam().fault;
    fault.path = "system/version";
    platform().setFault(fault);
    Exchange exchange(platform().baseUrl() + "system/version", GetParam().timeoutMs);
    exchange.request.Request();
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunFailed);
    EXPECT_FALSE(exchange.request.IsSucceeded());
    // Even a 404 or 500 that carries a body must leave the reply stream empty.
    EXPECT_EQ(exchange.reply.Size(), 0u);
}

FaultSpec statusFault(int status) {
    FaultSpec fault;
    fault.status = status;
    return fault;
}

FaultSpec delayFault(int delayMs) {
    FaultSpec fault;
    fault.delayMs = delayMs;
    return fault;
}

FaultSpec dropFault() {
    FaultSpec fault;
    fault.drop = true;
    return fault;
}

INSTANTIATE_TEST_SUITE_P(Faults, TransportFailureTest,
                         ::testing::Values(FailureCase{"Status404", statusFault(404), 5000},
                                           FailureCase{"Status500", statusFault(500), 5000},
                                           FailureCase{"DelayBeyondTimeout", delayFault(3000), 300},
                                           FailureCase{"DroppedConnection", dropFault(), 5000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Transport, ConnectionRefusedFails) {
    std::string url;
    {
        // The server is destroyed at the end of this block, so nothing listens on its port and the
        // connection is refused.
        ScriptedServer closed;
        url = closed.baseUrl() + "system/version";
    }
    Exchange exchange(url);
    exchange.request.Request();
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunFailed);
    EXPECT_EQ(exchange.reply.Size(), 0u);
}

TEST(Transport, SetupFailureIsNotSuccess) {
    Exchange exchange("unsupported-scheme://127.0.0.1/");
    exchange.request.Request();
    // Only "not completed" is required, since a setup failure may end in a status other than
    // RunFailed.
    EXPECT_NE(exchange.request.GetRunStatus(), HttpRequestByCURL::RunCompleted);
    EXPECT_FALSE(exchange.request.IsSucceeded());
}

TEST(Transport, CancelFromAnotherThreadStopsTheRun) {
    ScriptedServer server;
    server.reply(R"({"success":true})");
    server.hold();
    Exchange exchange(server.baseUrl() + "system/version");
    std::thread canceller([&] {
        // Cancelling only after the server holds the request makes sure the cancel lands during
        // the transfer, not before it starts.
        server.waitForHeldRequest();
        exchange.request.Cancel();
    });
    exchange.request.Request();
    canceller.join();
    // Released after the join so the server thread can finish its held reply and the server can
    // shut down.
    server.release();
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunStopped);
    EXPECT_FALSE(exchange.request.IsSucceeded());
    EXPECT_EQ(exchange.reply.Size(), 0u);
}

TEST(Transport, WorkerRunSignalsDoneEvent) {
    ScriptedServer server;
    server.reply(R"({"success":true})");
    ToolsInterface::WaitableEvent done;
    Exchange exchange(server.baseUrl() + "system/version");
    exchange.request.SetDoneEvent(&done);
    exchange.request.Request();
    // With a done event, Request hands the run to a worker, so the result is read only after the
    // event fires.
    ASSERT_TRUE(done.Wait(10000));
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunCompleted);
    EXPECT_EQ(exchange.body(), R"({"success":true})");
}

TEST(Transport, CloseStopsAWorkerRun) {
    ScriptedServer server;
    server.hold();
    ToolsInterface::WaitableEvent done;
    Exchange exchange(server.baseUrl() + "system/version");
    exchange.request.SetDoneEvent(&done);
    exchange.request.Request();
    // Request has already returned here while the worker waits on the held reply.
    server.waitForHeldRequest();
    exchange.request.Close();
    server.release();
    // Wait(0) does not block, so the event must already be set: Close waits for the worker to
    // finish.
    EXPECT_TRUE(done.Wait(0));
    EXPECT_EQ(exchange.request.GetRunStatus(), HttpRequestByCURL::RunStopped);
}

TEST_F(TransportTest, RequestsReuseAKeptConnectionAndReplaceOneTheServerClosed) {
    vantrel::testsupport::FaultProxy link(platform().port());
    const std::string url = "http://127.0.0.1:" + std::to_string(link.port()) + "/system/version";
    auto exchangeSucceeds = [&] {
        Exchange exchange(url);
        exchange.request.Request();
        return exchange.request.GetRunStatus() == HttpRequestByCURL::RunCompleted;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(exchangeSucceeds()) << "request " << i;
    }
    // Three separate request objects over one accepted connection show the connection is kept and
    // shared between them.
    EXPECT_EQ(link.acceptedConnections(), 1);

    // The kept connection goes away between two requests; the next one still succeeds, on a
    // new connection.
    link.cut();
    // Waits up to 100 × 20 ms = 2 s for the client side to see the cut.
    for (int i = 0; i < 100 && link.openConnections() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(link.openConnections(), 0);
    link.restore();
    EXPECT_TRUE(exchangeSucceeds());
    // The second accepted connection shows the request opened a new one instead of failing on the
    // cut one.
    EXPECT_EQ(link.acceptedConnections(), 2);
}

TEST(Transport, ARequestDestroyedWhileItsWorkerRunsStopsTheWorkerFirst) {
    // The worker reads the form and calls the request's own options; destroying the request
    // must not leave it running on what is gone (under the sanitizers a fault here is fatal).
    ScriptedServer server;
    server.reply(R"({"success":true})");
    server.delayReplies(std::chrono::milliseconds(50));
    // Repeated with a delayed reply and a 4096-byte field so the reset hits the worker at
    // different points of its run.
    for (int i = 0; i < 20; ++i) {
        ToolsInterface::WaitableEvent done;
        CMemOperation reply;
        auto request = std::make_unique<CPostByCurl>();
        request->m_responseStream = &reply;
        request->SetUrl(server.baseUrl() + "system/version");
        request->SetFormItems({field("a", std::string(4096, 'x'))});
        request->SetDoneEvent(&done);
        request->Request();
        request.reset();
        // reset destroys the request; the event must already be set, so the destructor stopped and
        // finished the worker before returning.
        EXPECT_TRUE(done.Wait(0)) << "the worker was still running after the request was gone";
    }
}

TEST(Transport, EmptyFormIsStillAPost) {
    ScriptedServer server;
    server.reply(R"({"success":true})");
    CMemOperation reply;
    CPostByCurl request;
    request.m_responseStream = &reply;
    request.SetUrl(server.baseUrl() + "system/version");
    // No form items are set, yet the request must still reach the route as a POST.
    request.Request();
    EXPECT_EQ(request.GetRunStatus(), HttpRequestByCURL::RunCompleted);
    EXPECT_EQ(server.lastPath(), "/system/version");
}

}  // namespace
