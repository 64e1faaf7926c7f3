#include "webapi/CHttpRequestByCurl.h"

#include "webapi/ConnectionPool.h"

#include <sys/select.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace HttpRequestByCURL {

namespace {

// Slices of the cancellable waits while libcurl asks to be called again or has no socket yet.
constexpr long kRetrySliceMs = 10;
constexpr long kNoSocketSliceMs = 100;
constexpr long kErrorPauseMs = 100;
// Upper bound of one select while libcurl has no timer of its own; a signal ends it earlier.
constexpr long kIdleSelectMs = 1000;

std::uint32_t tickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CHttpRequestByCurl::CHttpRequestByCurl() = default;

CHttpRequestByCurl::~CHttpRequestByCurl() {
    Close();
}

void CHttpRequestByCurl::SetTimeouts(long, long, long, long totalMs) {
    m_totalTimeoutMs = totalMs;
}

void CHttpRequestByCurl::Request() {
    if (m_doneEvent == nullptr) {
        m_runStatus = run();
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    ToolsInterface::WaitableEvent* doneEvent = m_doneEvent;
    try {
        m_worker = std::thread([this, doneEvent] {
            m_runStatus = run();
            doneEvent->Signal();
        });
    } catch (const std::system_error&) {
        doneEvent->Signal();
    }
}

void CHttpRequestByCurl::Close() {
    if (m_responseStream != nullptr) {
        m_responseStream->Close();
    }
    if (m_worker.joinable()) {
        // The run watches the wake event in every wait, so it ends promptly; joining (rather than
        // killing the thread) keeps libcurl's state consistent.
        m_wakeEvent.Signal();
        m_worker.join();
    }
    releaseTransfer();
    m_doneEvent = nullptr;
    m_url.clear();
    m_userAgent.clear();
    m_headerLines.clear();
}

curl_mime* CHttpRequestByCurl::multipartBody(CURL* easy) {
    if (m_multipart == nullptr) {
        m_multipart = curl_mime_init(easy);
    }
    return m_multipart;
}

int CHttpRequestByCurl::run() {
    if (m_responseStream != nullptr) {
        m_responseStream->Open();
    }
    m_lastProgressTick = 0;
    m_succeeded = false;
    m_replyBytes = 0;
    m_replyLimitHit = false;
    // A run that cannot be set up has no reply; it is a failure, not a completed transfer.
    const bool canWait = m_wakeEvent.IsSelectable();
    const int status = canWait && setUpTransfer() ? driveTransfer() : RunFailed;
    releaseTransfer();
    m_succeeded = status == RunCompleted;
    return status;
}

bool CHttpRequestByCurl::setUpTransfer() {
    if (m_easy == nullptr) {
        m_easy = curl_easy_init();
        if (m_easy == nullptr) {
            return false;
        }
    }
    // CURLOPT_TIMEOUT_MS overrides the whole-seconds limit, so only the settable one is set.
    const bool optionsTaken =
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &onBody) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_URL, m_url.c_str()) == CURLE_OK &&
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs) == CURLE_OK;
    if (!optionsTaken) {
        return false;
    }
    for (const std::string& line : m_headerLines) {
        m_curlHeaders = curl_slist_append(m_curlHeaders, line.c_str());
    }
    if (m_curlHeaders != nullptr) {
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_curlHeaders);
    }
    if (!m_userAgent.empty() &&
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_userAgent.c_str()) != CURLE_OK) {
        return false;
    }
    if (GetRequestType() == 1 && SetRequestOptions(m_easy, m_items) != 0) {
        return false;
    }
    if (m_multi == nullptr) {
        m_multi = ConnectionPool::instance().take();
        if (m_multi == nullptr) {
            return false;
        }
    }
    return curl_multi_add_handle(m_multi, m_easy) == CURLM_OK;
}

int CHttpRequestByCurl::driveTransfer() {
    int running = -1;
    CURLMcode code = curl_multi_perform(m_multi, &running);
    while (code == CURLM_CALL_MULTI_PERFORM) {
        if (m_wakeEvent.Wait(kRetrySliceMs)) {
            return RunStopped;
        }
        code = curl_multi_perform(m_multi, &running);
    }
    if (code != CURLM_OK) {
        return RunFailed;
    }
    while (running > 0) {
        const int waited = waitForSocket();
        if (waited == RunFailed || waited == RunStopped) {
            return waited;
        }
        if (waited == TransferOver) {
            break;
        }
        code = curl_multi_perform(m_multi, &running);
        if (code == CURLM_CALL_MULTI_PERFORM) {
            if (m_wakeEvent.Wait(kRetrySliceMs)) {
                return RunStopped;
            }
        } else if (code != CURLM_OK) {
            if (m_wakeEvent.Wait(kErrorPauseMs)) {
                return RunStopped;
            }
            break;
        }
    }
    return collectResults();
}

int CHttpRequestByCurl::waitForSocket() {
    long curlTimeoutMs = -1;
    curl_multi_timeout(m_multi, &curlTimeoutMs);

    fd_set readSet;
    fd_set writeSet;
    fd_set errorSet;
    int maxFd = -1;
    const std::uint32_t noSocketSince = tickCount();
    for (;;) {
        FD_ZERO(&readSet);
        FD_ZERO(&writeSet);
        FD_ZERO(&errorSet);
        if (curl_multi_fdset(m_multi, &readSet, &writeSet, &errorSet, &maxFd) != CURLM_OK ||
            maxFd >= 0) {
            break;
        }
        // No socket yet (a name lookup runs in libcurl's helper thread): sleep until libcurl's
        // next timer, at most one slice, and stay cancellable.
        const long sliceMs =
            curlTimeoutMs >= 0 ? std::min(curlTimeoutMs, kNoSocketSliceMs) : kNoSocketSliceMs;
        if (m_wakeEvent.Wait(sliceMs)) {
            return RunStopped;
        }
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            break;
        }
        if (running == 0) {
            // The transfer ended before it had a socket (e.g. a failed lookup): its own message
            // says why, so the caller reads it instead of calling this a cancel.
            return TransferOver;
        }
        if (static_cast<long>(tickCount() - noSocketSince) >= m_socketWaitLimitMs) {
            return RunStopped;
        }
        curl_multi_timeout(m_multi, &curlTimeoutMs);
    }

    const long waitMs = curlTimeoutMs >= 0 ? curlTimeoutMs : kIdleSelectMs;
    timeval timeout{waitMs / 1000, (waitMs % 1000) * 1000};
    const ToolsInterface::WaitableEvent::Descriptor wakeFd = m_wakeEvent.Fd();
    FD_SET(wakeFd, &readSet);
    // Windows ignores the count; elsewhere the descriptor is an int already.
    const int ready = select(std::max(maxFd, static_cast<int>(wakeFd)) + 1, &readSet, &writeSet,
                             &errorSet, &timeout);
    if (ready < 0) {
        // A signal delivered to this thread (a child process ending, say) is not a failure.
        return errno == EINTR ? static_cast<int>(SocketActivity) : static_cast<int>(RunFailed);
    }
    if (ready > 0 && FD_ISSET(wakeFd, &readSet)) {
        m_wakeEvent.Reset();
        return RunStopped;
    }
    return SocketActivity;
}

int CHttpRequestByCurl::collectResults() {
    int status = RunCompleted;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->data.result != CURLE_OK) {
            status = RunFailed;
        }
    }
    // An error status with an empty body never reaches the body handler; it still is no reply.
    long responseCode = 0;
    if (curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK ||
        responseCode >= 400) {
        status = RunFailed;
    }
    return status;
}

void CHttpRequestByCurl::releaseTransfer() {
    if (m_multi != nullptr && m_easy != nullptr) {
        curl_multi_remove_handle(m_multi, m_easy);
    }
    if (m_easy != nullptr) {
        curl_easy_cleanup(m_easy);
        m_easy = nullptr;
    }
    // The handle keeps the connection for the next request (a transfer cut short closes its
    // own connection on removal).
    ConnectionPool::instance().give(m_multi);
    m_multi = nullptr;
    curl_slist_free_all(m_curlHeaders);
    m_curlHeaders = nullptr;
    curl_mime_free(m_multipart);
    m_multipart = nullptr;
    // A cancel that arrived after the run had ended must not stop the next one.
    m_wakeEvent.Reset();
}

std::size_t CHttpRequestByCurl::onBody(char* data, std::size_t size, std::size_t count,
                                       void* self) {
    auto* request = static_cast<CHttpRequestByCurl*>(self);
    if (request == nullptr) {
        return size * count;
    }
    long responseCode = 0;
    if (curl_easy_getinfo(request->m_easy, CURLINFO_RESPONSE_CODE, &responseCode) != CURLE_OK ||
        responseCode >= 400) {
        return 0;  // an error page is no reply: ending the transfer here fails the run
    }
    const std::size_t bytes = size * count;
    if (request->m_replyLimit != 0 && bytes > request->m_replyLimit - request->m_replyBytes) {
        request->m_replyLimitHit = true;
        return 0;  // refusing the bytes ends the transfer as a write error
    }
    request->m_replyBytes += bytes;
    if (request->m_responseStream == nullptr) {
        return size * count;
    }
    return request->m_responseStream->Write(data, size, count);
}

int CHttpRequestByCurl::onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                                   curl_off_t, curl_off_t) {
    auto* request = static_cast<CHttpRequestByCurl*>(self);
    if (request == nullptr) {
        return -1;
    }
    if (request->m_progressCallback == nullptr) {
        return 0;
    }
    const std::string total = std::to_string(static_cast<unsigned long long>(downloadTotal));
    const std::string now = std::to_string(static_cast<unsigned long long>(downloaded));
    const std::uint32_t tick = tickCount();
    if (downloadTotal != 0 && (total == now || tick - request->m_lastProgressTick > 500)) {
        request->m_lastProgressTick = tick;
        request->m_progressCallback(total, now);
    }
    return 0;
}

}  // namespace HttpRequestByCURL
