#pragma once

#include <curl/curl.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <thread>
#include <vector>

#include "webapi/FormItem.h"
#include "webapi/IHttpRequest.h"
#include "webapi/WaitableEvent.h"

namespace HttpRequestByCURL {

/// Outcome of one run of a request.
enum RunStatus {
    RunCompleted = 2,  // reply received with an HTTP status below 400
    RunFailed = 3,     // no usable reply: refused, timed out, HTTP error, write error, select error
    RunStopped = 4,    // given up: the wake event was signalled, or no socket appeared in time
};

/// Receives the download progress as unsigned decimal texts (total, received so far).
using ProgressCallback = void (*)(const std::string& total, const std::string& now);

/// One HTTP transfer on a libcurl multi handle lent by the ConnectionPool, driven by `select`.
///
/// The wait is cancellable: the wake event's descriptor sits in the same `select` as the
/// transfer's sockets, so `Cancel` (from any thread) ends a run within one wait slice, and a
/// run ends with RunStopped. A run goes out on a connection an earlier run left open when there
/// is one (the pool keeps them), else on a new one.
///
/// Threads: configuration, `Request` and `Close` belong to the thread that owns the object;
/// `Cancel` may come from any thread. With a done event set, the run happens on a worker thread,
/// which signals the event when it is over; `Close` stops and joins it. The worker calls the
/// derived class (SetRequestOptions) and reads its members, so every derived class must call
/// `Close` in its own destructor: the base's destructor runs too late for that.
class CHttpRequestByCurl : public ToolsInterface::CSetOperation,
                           public ToolsInterface::IHttpRequest {
public:
    CHttpRequestByCurl();
    ~CHttpRequestByCurl() override;
    CHttpRequestByCurl(const CHttpRequestByCurl&) = delete;
    CHttpRequestByCurl& operator=(const CHttpRequestByCurl&) = delete;

    /// 1 for POST.
    virtual int GetRequestType() const = 0;
    /// Sets the method-specific options on `easy`; 0 on success.
    virtual int SetRequestOptions(CURL* easy, const std::vector<FormItem>& items) = 0;

    void Request() override;
    void Close() override;
    bool IsSucceeded() const override { return m_succeeded; }
    void SetUrl(const std::string& url) override { m_url = url; }
    void SetUserAgent(const std::string& userAgent) override { m_userAgent = userAgent; }
    void SetHeaders(const std::list<std::string>& headers) override { m_headerLines = headers; }
    void SetTimeouts(long connectMs, long sendMs, long receiveMs, long totalMs) override;
    void SetDoneEvent(ToolsInterface::WaitableEvent* doneEvent) override {
        m_doneEvent = doneEvent;
    }

    void SetProgressCallback(ProgressCallback callback) { m_progressCallback = callback; }
    /// How long a run waits for libcurl to open a socket before it gives up (RunStopped).
    void SetSocketWaitLimit(long ms) { m_socketWaitLimitMs = ms; }
    /// The most reply body bytes a run takes; a longer body ends the run as RunFailed with
    /// ReplyLimitHit() true, so that a runaway server cannot fill the memory. 0 (the default)
    /// takes any length.
    void SetReplyLimit(std::size_t bytes) { m_replyLimit = bytes; }
    /// True when the last run ended because its reply went over the reply limit.
    bool ReplyLimitHit() const { return m_replyLimitHit; }
    /// Makes a running (or the next) run give up with RunStopped. Safe from any thread.
    void Cancel() { m_wakeEvent.Signal(); }
    /// The status of the last run; 0 before any run has ended.
    int GetRunStatus() const { return m_runStatus; }

protected:
    /// The multipart body of this run, created on first use and freed with the transfer.
    curl_mime* multipartBody(CURL* easy);

private:
    // Outcomes of waitForSocket besides RunFailed and RunStopped (distinct from every RunStatus).
    enum WaitResult { SocketActivity = 0, TransferOver = 1 };

    int run();
    bool setUpTransfer();
    int driveTransfer();
    int waitForSocket();
    int collectResults();
    void releaseTransfer();

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
                          curl_off_t);

    ProgressCallback m_progressCallback = nullptr;
    std::atomic<int> m_runStatus{0};
    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    ToolsInterface::WaitableEvent* m_doneEvent = nullptr;
    ToolsInterface::WaitableEvent m_wakeEvent;
    std::thread m_worker;
    long m_totalTimeoutMs = 5000;
    long m_socketWaitLimitMs = 20000;
    std::string m_url;
    std::string m_userAgent;
    std::list<std::string> m_headerLines;
    std::uint32_t m_lastProgressTick = 0;
    std::atomic<bool> m_succeeded{false};
    std::size_t m_replyLimit = 0;
    std::size_t m_replyBytes = 0;
    std::atomic<bool> m_replyLimitHit{false};
    std::vector<FormItem> m_items;
    curl_slist* m_curlHeaders = nullptr;
    curl_mime* m_multipart = nullptr;
};

}  // namespace HttpRequestByCURL
