// One platform request through the client's transport against a plain curl_easy_perform with a
// new connection to the same loopback stand-in, side by side in one run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <QCoreApplication>
#include <cstdio>
#include <map>
#include <memory>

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

void transportRequest(benchmark::State& state) {
    const std::string target = url();
    std::vector<HttpRequestByCURL::FormItem> items(4);
    const char* fields[][2] = {{"token", ""}, {"userId", ""}, {"type", "PC"}, {"version", "1.2.1"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].name = fields[i][0];
        items[i].content = text(fields[i][1]);
    }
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

// Keeps the per-iteration real time of each benchmark to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0) {
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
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
    std::printf("transport / plain curl_easy_perform: %.3fx (target <= 1.10x)\n",
                transport->second / plain->second);
    return 0;
}
