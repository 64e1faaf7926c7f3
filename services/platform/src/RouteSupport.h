#pragma once

#include "FormBody.h"
#include "PlatformState.h"

#include <json/json.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace platform {

/// Reply codes (texts, as the client reads "code" as text). "0" is success everywhere; the client
/// treats any other appointment code as "time refused", so only success may be "0".
namespace codes {
inline constexpr const char* kOk = "0";
inline constexpr const char* kMissingField = "10001";
inline constexpr const char* kInvalidField = "10002";
inline constexpr const char* kLoginRefused = "20001";  ///< unknown phone or wrong digest, alike
inline constexpr const char* kUnknownUser = "20002";
inline constexpr const char* kUnknownRoom = "30001";
inline constexpr const char* kNotAllowed = "30002";
inline constexpr const char* kUnknownLive = "30003";
inline constexpr const char* kLiveOver = "30004";
inline constexpr const char* kUnknownQuestion = "40001";
inline constexpr const char* kQuestionDealt = "40002";
inline constexpr const char* kTimeNotInFuture = "50001";
inline constexpr const char* kUnknownPath = "404";
inline constexpr const char* kTooLarge = "413";
inline constexpr const char* kInternal = "500";
}  // namespace codes

/// One API reply: {"success", "code", "msg", "data"}.
struct ApiReply {
    bool success = true;
    std::string code = codes::kOk;
    std::string msg;
    Json::Value data;
    int httpStatus = 200;

    static ApiReply ok(Json::Value data = Json::Value()) {
        ApiReply reply;
        reply.data = std::move(data);
        return reply;
    }
    static ApiReply fail(std::string code, std::string msg) {
        ApiReply reply;
        reply.success = false;
        reply.code = std::move(code);
        reply.msg = std::move(msg);
        return reply;
    }
    Json::Value toJson() const;
};

/// Read access to a request's form fields.
class Fields {
public:
    explicit Fields(const FormFields& fields) : m_fields(fields) {}

    /// The first field of that name; empty text when absent.
    std::string get(const char* name) const;

    /// A "missing field" failure for the first of `names` that is absent or empty; none if all
    /// are present.
    std::optional<ApiReply> require(std::initializer_list<const char*> names) const;

    const FormFields& all() const { return m_fields; }

private:
    const FormFields& m_fields;
};

/// What route handlers share.
struct RouteContext {
    PlatformState& state;
    std::string salt;     ///< prefix of the login's password digest
    std::string baseUrl;  ///< "http://127.0.0.1:PORT/"
};

using RouteHandler = std::function<ApiReply(const Fields&)>;

/// API routes by path without leading slashes ("sign/pcLogin").
class RouteTable {
public:
    void add(const std::string& route, RouteHandler handler) {
        m_routes[route] = std::move(handler);
    }
    const RouteHandler* find(const std::string& route) const {
        auto it = m_routes.find(route);
        return it == m_routes.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, RouteHandler> m_routes;
};

void addSignRoutes(RouteTable& table, RouteContext& context);
void addLiveRoutes(RouteTable& table, RouteContext& context);
void addInteractionRoutes(RouteTable& table, RouteContext& context);
void addServiceRoutes(RouteTable& table, RouteContext& context);

/// Seconds since 1970.
int64_t nowSeconds();

/// Local time as "yyyy-MM-dd hh:mm:ss".
std::string formatLocalTime(int64_t seconds);

/// Parses "yyyy-MM-dd hh:mm:ss" (seconds optional) as local time; false when malformed.
bool parseLocalTime(const std::string& text, int64_t& seconds);

/// Parses a decimal integer that makes up the whole text; false otherwise.
bool parseInteger(const std::string& text, int64_t& value);

}  // namespace platform
