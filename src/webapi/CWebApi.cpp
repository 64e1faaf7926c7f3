#include "webapi/CWebApi.h"

#include <ctime>
#include <memory>

#include "session/CUserInfo.h"
#include "webapi/CMemOperation.h"
#include "webapi/CPostByCurl.h"

CWebApi::CWebApi(const std::string& logPath) {
    m_log = std::fopen(logPath.c_str(), "a+");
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
    const std::time_t now = std::time(nullptr);
    // ctime's text already ends with its own line feed.
    std::fputs(std::ctime(&now), m_log);
    std::fputc(':', m_log);
    std::fwrite(text.data(), 1, text.size(), m_log);
    std::fputs("\n\n", m_log);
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

ApiReply CWebApi::post(const ApiCall& call, const FormFields& fields) {
    MemFileOperation::CMemOperation reply;
    HttpRequestByCURL::CPostByCurl request;
    request.m_responseStream = &reply;
    request.SetUrl(m_session->apiBaseUrl + call.path);
    request.SetTimeouts(0, 0, 0, m_transferTimeoutMs);
    {
        std::vector<HttpRequestByCURL::FormItem> items;
        items.reserve(fields.size());
        for (const auto& [name, value] : fields) {
            AddFormField(name, value, items);
        }
        request.SetFormItems(items);
    }
    request.Request();
    if (call.logStatus) {
        LogRunStatus(&request);
    }

    reply.Open();
    std::string body(reply.Size(), '\0');
    body.resize(reply.Read(body.data(), 1, body.size()));
    reply.Close();
    return ApiReply::fromBody(body, call.replyCapacity);
}

Json::Value CWebApi::dataOrReply(const ApiReply& reply) {
    if (reply.success()) {
        return ApiReply::member(reply.root(), "data");
    }
    return reply.root();
}
