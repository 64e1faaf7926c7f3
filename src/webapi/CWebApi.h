#pragma once

#include <json/value.h>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "webapi/ApiReply.h"
#include "webapi/ChatRecord.h"
#include "webapi/FormItem.h"
#include "webapi/LiveCallContext.h"

class CUserInfo;

namespace HttpRequestByCURL {
class CPostByCurl;
}

/// The platform's web API. Every request is one method: it builds its form fields from its
/// arguments and the session store, POSTs them to the session's API base URL plus its path,
/// evaluates the JSON reply, writes its trace entries to http.log and returns its result.
///
/// Requests are synchronous: they block the calling thread until the reply has been read or the
/// transfer has given up (5 s by default). A reply may be of any length up to kReplyLimit; a
/// longer one is given up (with an http.log entry saying so) and the request fails as if the
/// reply were unparsable. The session store is not owned. Requests that need the session store
/// and have none return their failure value and send nothing. Secrets (the password, its digest,
/// the IM user signature) are never written to http.log.
///
/// Threads: one instance lives for the whole process. Every request builds its own transfer
/// (curl handles, reply buffer), and http.log is written one whole entry at a time under a lock,
/// so requests may run on several threads at once. The session store, though, belongs to the GUI
/// thread: the methods that read or write it run there only. The methods taking a
/// LiveCallContext read nothing but their arguments and may run on any thread; they are the ones
/// the live polling uses. SetSession and SetTransferTimeout belong to start-up, before requests
/// run on other threads.
class CWebApi {
public:
    /// The longest reply a request takes: far beyond any valid reply (a large audience list is a
    /// few MiB), small enough that a runaway server cannot exhaust the memory.
    static constexpr std::size_t kReplyLimit = 8 * 1024 * 1024;

    /// What a request made for a running broadcast got back.
    struct LiveReply {
        /// The platform gave a parsable reply: it is reachable, whatever it said.
        bool answered = false;
        /// The reply says success.
        bool success = false;
        /// What the session-bound form of the request returns (see there).
        Json::Value value;
    };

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
    /// Whether the last Login got the platform's login reply (a JSON object whose "success" is
    /// a boolean), accepted or refused. False when the platform could not be reached, did not
    /// answer in time, answered an error status or something else: then the fault is the
    /// network, not the teacher's name or password.
    bool LoginAnswered() const { return m_loginAnswered; }

    // Rooms and broadcasts.
    bool GetMyLiveRooms();
    bool CreateLive(std::string roomId);
    bool StartLive();
    bool EndLive();
    /// The heartbeat of a running broadcast.
    bool UpdateRoomLiving();
    /// The heartbeat for `context`; any thread. `value` stays null.
    LiveReply UpdateRoomLiving(const LiveCallContext& context);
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
    /// The open questions' page ("data" of a successful reply, else null); stores its counters
    /// and questions in the session store.
    Json::Value GetAskQueList(int pageNumber, int pageSize);
    bool DealAskQue(std::string askId, std::string dealStatue);
    Json::Value GetLivingMembers();
    Json::Value GetLiveDataInfo();
    // The same three for `context`; any thread. They leave the session store alone: the owner
    // of the store hands a question page to StoreQuestionPage on the store's thread.
    LiveReply GetAskQueList(const LiveCallContext& context, int pageNumber, int pageSize);
    LiveReply GetLivingMembers(const LiveCallContext& context);
    LiveReply GetLiveDataInfo(const LiveCallContext& context);
    /// Keeps a question page's counters and questions (the first of an id that comes twice) in
    /// `session`.
    static void StoreQuestionPage(const Json::Value& page, CUserInfo& session);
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
    /// One row of the request table: where a request goes and whether its run status is logged.
    struct ApiCall {
        const char* path;
        bool logStatus = false;
    };
    using FormFields = std::vector<std::pair<std::string, std::string>>;

    /// The frame every request shares: POST the fields to `baseUrl` plus the call's path under
    /// `abort` (may be null), optionally log the run status, read the reply. Any thread.
    ApiReply post(const std::string& baseUrl, RequestAbort* abort, const ApiCall& call,
                  const FormFields& fields);
    /// The same to the session store's base URL, with no abort. Requires the session store.
    ApiReply post(const ApiCall& call, const FormFields& fields);
    /// The same for `context`, read as a LiveReply whose value is dataOrReply's.
    LiveReply postForData(const LiveCallContext& context, const ApiCall& call,
                          const FormFields& fields);
    /// "data" when the reply says success, else the parsed reply, else null.
    static Json::Value dataOrReply(const ApiReply& reply);
    /// The evaluation the broadcast requests share: report and log a refusal.
    bool broadcastOutcome(const ApiReply& reply, const char* errorMsgUtf8, const char* logPrefix);
    std::string eventText(int type, const std::string& toUserId, const std::string& toUserNick,
                          const std::string& toUserPic, const std::string& toSex) const;

    CUserInfo* m_session = nullptr;
    std::mutex m_logLock;
    std::FILE* m_log = nullptr;
    std::atomic<long> m_transferTimeoutMs{5000};
    bool m_loginAnswered = false;  ///< GUI thread, like Login
};
