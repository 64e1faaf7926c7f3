// One platform request through the client's transport against a plain curl_easy_perform with a
// new connection to the same loopback stand-in, side by side in one run; then a chat post through
// a link that holds every chunk 50 ms each way, where a kept connection saves the handshake.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>

#include "FaultProxy.h"
#include "PlatformProcess.h"
#include "webapi/CMemOperation.h"
#include "webapi/CPostByCurl.h"

namespace {

vantrel::testsupport::PlatformProcess* g_platform = nullptr;
const char* const kBody = "token=&userId=&type=PC&version=1.2.1";

std::string url() {
    return g_platform->baseUrl() + "system/version";
}

std::shared_ptr<ToolsInterface::IMemFileOperation> text(const std::string& value) {
    return std::make_shared<MemFileOperation::CMemOperation>(value.data(), value.size());
}

std::vector<HttpRequestByCURL::FormItem> formOf(
    const std::vector<std::pair<const char*, const char*>>& fields) {
    std::vector<HttpRequestByCURL::FormItem> items(fields.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].name = fields[i].first;
        items[i].content = text(fields[i].second);
    }
    return items;
}

/// Posts `items` to `target` through the transport once per iteration.
void postThroughTransport(benchmark::State& state, const std::string& target,
                          std::vector<HttpRequestByCURL::FormItem> items) {
    for (auto _ : state) {
        MemFileOperation::CMemOperation reply;
        HttpRequestByCURL::CPostByCurl request;
        request.m_responseStream = &reply;
        request.SetUrl(target);
        request.SetFormItems(items);
        request.Request();
        if (!request.IsSucceeded()) {
            state.SkipWithError("transport request failed");
            break;
        }
        for (auto& item : items) {
            item.content->Open();
        }
    }
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

void transportRequest(benchmark::State& state) {
    postThroughTransport(
        state, url(),
        formOf({{"token", ""}, {"userId", ""}, {"type", "PC"}, {"version", "1.2.1"}}));
}

/// A chat post as the client sends it, through a link with 50 ms of delay each way; reports the
/// connections the link accepted per post (1 per post: a handshake each time; near 0: reused).
void chatPostOverSlowLink(benchmark::State& state) {
    vantrel::testsupport::FaultProxy link(g_platform->port());
    link.delay(50);
    const std::string target =
        "http://127.0.0.1:" + std::to_string(link.port()) + "/imvisitor/chat";
    postThroughTransport(state, target,
                         formOf({{"roomId", "30001"},
                                 {"fromUserId", "10001"},
                                 {"msgType", "chat"},
                                 {"content", "[]"}}));
    state.counters["connections_per_post"] =
        static_cast<double>(link.acceptedConnections()) / static_cast<double>(state.iterations());
}

void plainCurlRequest(benchmark::State& state) {
    const std::string target = url();
    for (auto _ : state) {
        std::string reply;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, target.c_str());
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, kBody);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (code != CURLE_OK) {
            state.SkipWithError("curl_easy_perform failed");
            break;
        }
    }
}

BENCHMARK(plainCurlRequest)->Name("PlainCurlEasyPerform")->MinTime(2.0)->UseRealTime();
BENCHMARK(transportRequest)->Name("Transport")->MinTime(2.0)->UseRealTime();
BENCHMARK(chatPostOverSlowLink)->Name("ChatPostOver50msLink")->Iterations(20)->UseRealTime();

// Keeps the per-iteration real time of each benchmark (the median when runs are repeated) to
// print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || median)) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
                const auto connections = run.counters.find("connections_per_post");
                if (connections != run.counters.end()) {
                    connectionsPerPost = connections->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    double connectionsPerPost = -1;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    curl_global_init(CURL_GLOBAL_ALL);
    vantrel::testsupport::PlatformProcess platform;
    if (!platform.running()) {
        std::fprintf(stderr, "platform stand-in did not start: %s\n",
                     platform.startError().c_str());
        return 1;
    }
    g_platform = &platform;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto plain = reporter.times.find("PlainCurlEasyPerform");
    const auto transport = reporter.times.find("Transport");
    if (plain == reporter.times.end() || transport == reporter.times.end() || plain->second <= 0) {
        std::fprintf(stderr, "incomplete run, no ratio\n");
        return 1;
    }
    std::printf("transport / plain curl_easy_perform: %.3fx (target <= 0.60x)\n",
                transport->second / plain->second);
    const auto slow = reporter.times.find("ChatPostOver50msLink");
    if (slow != reporter.times.end()) {
        // The link holds every chunk 50 ms each way: a post on a kept connection is one round
        // trip, 100 ms; a new connection per post shows as one accepted connection per post.
        std::printf(
            "chat post over a 50 ms link: %.1f ms, %.2f new connections per post "
            "(target: one round trip, 100 ms, on a kept connection)\n",
            slow->second / 1e6, reporter.connectionsPerPost);
    }
    return 0;
}
