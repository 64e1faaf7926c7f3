#pragma once

#include <list>
#include <string>

#include "webapi/IMemFileOperation.h"
#include "webapi/WaitableEvent.h"

namespace ToolsInterface {

/// Common base of requests: where the reply body goes.
class CSetOperation {
public:
    virtual ~CSetOperation() = default;

    /// Receives the reply body; not owned, set by whoever creates the request before it runs.
    /// Null drops the body.
    IMemFileOperation* m_responseStream = nullptr;
};

/// One HTTP request. Configure, `Request` once, read the result, destroy.
class IHttpRequest {
public:
    virtual ~IHttpRequest() = default;

    /// Runs the request: on the calling thread until it is over, or, with a done event set, on a
    /// worker thread that signals the event when the run is over.
    virtual void Request() = 0;
    /// Releases every transfer resource; stops a worker-thread run first.
    virtual void Close() = 0;
    /// True only when the last run completed (reply received with a status below 400).
    virtual bool IsSucceeded() const = 0;
    virtual void SetUrl(const std::string& url) = 0;
    virtual void SetUserAgent(const std::string& userAgent) = 0;
    virtual void SetHeaders(const std::list<std::string>& headers) = 0;
    /// Only the last value, the limit for the whole transfer in milliseconds, is used.
    virtual void SetTimeouts(long connectMs, long sendMs, long receiveMs, long totalMs) = 0;
    /// Not owned; must outlive the run.
    virtual void SetDoneEvent(WaitableEvent* doneEvent) = 0;
};

}  // namespace ToolsInterface
