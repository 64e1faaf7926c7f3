/*
 * Holds the trace log and the POST frame that every web API request goes through. post fills a
 * CPostByCurl with the form, runs it synchronously into an in-memory reply buffer and turns the
 * bytes into an ApiReply. The other forms only choose the base URL and abort handle, or reshape
 * the result.
 */
#include "webapi/CWebApi.h"

#include <ctime>
#include <memory>

#include "session/CUserInfo.h"
#include "webapi/CMemOperation.h"
#include "webapi/CPostByCurl.h"
#include "webapi/RequestAbort.h"

CWebApi::CWebApi(const std::string& logPath) {
    m_log = std::fopen(logPath.c_str(), "a+");
    // Without a log the object still works: WriteLog sees the null handle and writes nothing.
    if (m_log == nullptr) {
        std::printf("can't open file\n");
        return;
    }
    std::fseek(m_log, 0, SEEK_END);
}

CWebApi::~CWebApi() {
    if (m_log != nullptr) {
        std::fclose(m_log);
    }
}

void CWebApi::WriteLog(const std::string& text) {
    if (m_log == nullptr) {
        return;
    }
    // Requests of several threads log here: each entry goes out whole, never interleaved, and
    // ctime's shared buffer is read under the same lock.
    std::lock_guard<std::mutex> guard(m_logLock);
    const std::time_t now = std::time(nullptr);
    // ctime's text already ends with its own line feed.
    std::string entry = std::ctime(&now);
    entry += ':';
    entry += text;
    entry += "\n\n";
    std::fwrite(entry.data(), 1, entry.size(), m_log);
    std::fflush(m_log);
}

void CWebApi::AddFormField(const std::string& name, const std::string& value,
                           std::vector<HttpRequestByCURL::FormItem>& items) {
    HttpRequestByCURL::FormItem item;
    item.name = name;
    item.content = std::make_shared<MemFileOperation::CMemOperation>(value.data(), value.size());
    items.push_back(std::move(item));
}

void CWebApi::LogRunStatus(const HttpRequestByCURL::CPostByCurl* request) {
    WriteLog(std::to_string(request->GetRunStatus()));
}

ApiReply CWebApi::post(const std::string& baseUrl, RequestAbort* abort, const ApiCall& call,
                       const FormFields& fields) {
    MemFileOperation::CMemOperation reply;
    // Replies range from a hundred bytes to a few MiB: big steps keep a long one from being
    // copied over and over as it grows, and cost a small one nothing it notices.
    reply.SetGrowStep(64 * 1024);
    // Declared after the reply buffer so that it is destroyed first. Its destructor joins any
    // worker before the buffer that worker writes into goes.
    HttpRequestByCURL::CPostByCurl request;
    request.m_responseStream = &reply;
    request.SetUrl(baseUrl + call.path);
    request.SetTimeouts(0, 0, 0, m_transferTimeoutMs);
    request.SetReplyLimit(kReplyLimit);
    {
        // The local list is copied into the request. The copies share the same streams, so the
        // fields stay readable after this block ends.
        std::vector<HttpRequestByCURL::FormItem> items;
        items.reserve(fields.size());
        for (const auto& [name, value] : fields) {
            AddFormField(name, value, items);
        }
        request.SetFormItems(items);
    }
    const RequestAbort::Running running(abort, request);
    // A run the abort handle does not admit sends nothing and yields an empty reply.
    if (!running.admitted()) {
        return ApiReply();
    }
    request.Request();
    if (call.logStatus) {
        LogRunStatus(&request);
    }
    if (request.ReplyLimitHit()) {
        WriteLog(std::string("reply of ") + call.path + " went over " +
                 std::to_string(kReplyLimit) + " bytes: given up");
        return ApiReply::unusable();
    }

    // Open rewinds the buffer, which the transfer left at the end of what it wrote. The string is
    // then cut to the bytes Read actually gave.
    reply.Open();
    std::string body(reply.Size(), '\0');
    body.resize(reply.Read(body.data(), 1, body.size()));
    reply.Close();
    ApiReply evaluated = ApiReply::fromBody(body);
    // The transfer outcome is recorded beside the parsed body rather than replacing it.
    evaluated.setTransferCompleted(request.IsSucceeded());
    return evaluated;
}

ApiReply CWebApi::post(const ApiCall& call, const FormFields& fields) {
    return post(m_session->apiBaseUrl, nullptr, call, fields);
}

CWebApi::LiveReply CWebApi::postForData(const LiveCallContext& context, const ApiCall& call,
                                        const FormFields& fields) {
    const ApiReply reply = post(context.apiBaseUrl, context.abort, call, fields);
    // answered comes from whether the reply parsed, independent of what the reply said.
    return LiveReply{reply.parsed(), reply.success(), dataOrReply(reply)};
}

Json::Value CWebApi::dataOrReply(const ApiReply& reply) {
    if (reply.success()) {
        return ApiReply::member(reply.root(), "data");
    }
    return reply.root();
}
