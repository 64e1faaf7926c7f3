#pragma once

#include "AdminExtension.h"
#include "FaultTable.h"
#include "PlatformState.h"
#include "RequestLog.h"

#include <httplib.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {

/// The control surface under "/admin/" for tests and the demo: read back and clear the request
/// log, force faults, inject viewers' activity and service records, upload update archives and
/// read back what the client posted. JSON in, {"success", "code", "data"} out.
///
/// Threading: called from the server's pool threads; state, log and faults lock themselves.
class AdminSurface {
public:
    AdminSurface(PlatformState& state, RequestLog& log, FaultTable& faults, std::string baseUrl);

    /// `route` is the path after "admin/".
    void handle(const std::string& method, const std::string& route, const std::string& body,
                httplib::Response& response);

    /// Routes this surface does not know go to `extension`. Add them before serving.
    void addExtension(std::shared_ptr<AdminExtension> extension);

    /// The uploaded archive called `name`; false when there is none.
    bool archive(const std::string& name, std::string& bytes) const;

private:
    Json::Value injectQuestion(const Json::Value& input, std::string& error);
    Json::Value injectViewer(const Json::Value& input, std::string& error);
    Json::Value setStatistics(const Json::Value& input, std::string& error);
    Json::Value setNotice(const Json::Value& input, std::string& error);
    Json::Value setVersion(const Json::Value& input, std::string& error);
    Json::Value storeArchive(const std::string& name, const std::string& bytes, std::string& error);
    Json::Value setFault(const Json::Value& input, std::string& error);
    Json::Value readBack(const std::string& what) const;

    PlatformState& m_state;
    RequestLog& m_log;
    FaultTable& m_faults;
    std::string m_baseUrl;
    std::vector<std::shared_ptr<AdminExtension>> m_extensions;
};

}  // namespace platform
