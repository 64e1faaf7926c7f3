#pragma once

#include <json/value.h>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "webapi/ApiReply.h"
#include "webapi/ChatRecord.h"
#include "webapi/FormItem.h"

class CUserInfo;

namespace HttpRequestByCURL {
class CPostByCurl;
}

/// The platform's web API. Every request is one method: it builds its form fields from its
/// arguments and the session store, POSTs them to the session's API base URL plus its path,
/// evaluates the JSON reply, writes its trace entries to http.log and returns its result.
///
/// Requests are synchronous: they block the calling thread until the reply has been read or the
/// transfer has given up (5 s by default). One instance lives for the whole process; it is not
/// thread-safe and its requests must not run concurrently. The session store is not owned.
/// Requests that need the session store and have none return their failure value and send
/// nothing. Secrets (the password, its digest, the IM user signature) are never written to
/// http.log.
class CWebApi {
public:
    /// Opens the trace log `logPath` for appending; without it the requests still run.
    explicit CWebApi(const std::string& logPath = "http.log");
    ~CWebApi();
    CWebApi(const CWebApi&) = delete;
    CWebApi& operator=(const CWebApi&) = delete;

    void SetSession(CUserInfo* session) { m_session = session; }
    CUserInfo* Session() const { return m_session; }
    /// Limit of one whole transfer in milliseconds (default 5000).
    void SetTransferTimeout(long totalMs) { m_transferTimeoutMs = totalMs; }

    /// Appends one entry: the local time as ctime writes it, ":" and `text`, then an empty line.
    void WriteLog(const std::string& text);
    /// Appends a plain text field holding a copy of `value`.
    void AddFormField(const std::string& name, const std::string& value,
                      std::vector<HttpRequestByCURL::FormItem>& items);
    /// Writes the request's run status as a decimal number.
    void LogRunStatus(const HttpRequestByCURL::CPostByCurl* request);

    // Login: checks phone and password; on success fills the session store.
    bool Login();

    // Rooms and broadcasts.
    bool GetMyLiveRooms();
    bool CreateLive(std::string roomId);
    bool StartLive();
    bool EndLive();
    /// The heartbeat of a running broadcast.
    bool UpdateRoomLiving();
    bool UpdateGroupId();
    /// Sends the bytes of `errorMsg` as they are (the platform reads code page 936).
    void ReportError(std::string errorCode, std::string errorMsg, std::string errorType);

    // Interaction. Result codes "60000" (no session) and "60001" (no usable reply) are the
    // client's own; any other code is the platform's.
    std::string SendChat(ChatRecord record);
    std::string SendStreamUrl();
    std::string SendVideoSwitch(std::string content, std::string desc);
    std::string SendChatMessage(std::string toUser, std::string text);
    /// type 0 mutes the viewer, any other type expels him.
    bool SendEvent(int type, std::string toUserId, std::string toUserNick, std::string toUserPic,
                   std::string toSex);
    Json::Value GetAskQueList(int pageNumber, int pageSize);
    bool DealAskQue(std::string askId, std::string dealStatue);
    Json::Value GetLivingMembers();
    Json::Value GetLiveDataInfo();
    bool CheckNoChat(std::string memberId);

    /// The styled JSON text of the custom message that chat posts carry.
    std::string BuildCustomMessage(const std::string& content, const std::string& desc) const;

    // Services.
    Json::Value GetVersion();
    Json::Value GetNotice();
    int AddProgram(std::string roomCode, std::string channelId, std::string liveTitle,
                   std::string startTime);
    std::string GetQrcodeShare();
    Json::Value GetBespeakInfo(std::string roomCode);

private:
    /// One row of the request table: where a request goes and how its reply is read.
    struct ApiCall {
        const char* path;
        std::size_t replyCapacity = 1024;
        bool logStatus = false;
    };
    using FormFields = std::vector<std::pair<std::string, std::string>>;

    /// The frame every request shares: POST the fields, optionally log the run status, read the
    /// reply. Requires the session store (for the base URL).
    ApiReply post(const ApiCall& call, const FormFields& fields);
    /// "data" when the reply says success, else the parsed reply, else null.
    static Json::Value dataOrReply(const ApiReply& reply);
    /// The evaluation the broadcast requests share: report and log a refusal.
    bool broadcastOutcome(const ApiReply& reply, const char* errorMsgUtf8, const char* logPrefix);
    std::string eventText(int type, const std::string& toUserId, const std::string& toUserNick,
                          const std::string& toUserPic, const std::string& toSex) const;

    CUserInfo* m_session = nullptr;
    std::FILE* m_log = nullptr;
    long m_transferTimeoutMs = 5000;
};
