/*
 * Serves the admin routes. handle() chooses a branch by method and route: GET reads back the
 * request log, the fault table or stored data; PUT or POST under "archives/" stores the raw body
 * as an archive; other POSTs parse a JSON body and pass it to a setter. Each setter checks its
 * fields first, then changes PlatformState inside a modify() callback, where checks that need the
 * data, such as an unknown liveId, happen. Any failure is reported through `error`, which handle()
 * turns into a 400 reply. Routes it does not know go to the extensions in the order they were
 * added.
 */
#include "AdminSurface.h"

#include "ApiServer.h"
#include "Crypto.h"
#include "DataFile.h"
#include "JsonText.h"
#include "RouteSupport.h"
#include "UpdateOffer.h"

#include <algorithm>

namespace platform {

namespace {

using Result = std::pair<Json::Value, bool>;

// An absent member is an error only when `required` is set; otherwise the call succeeds and leaves
// `out` untouched, so the caller's default stays. A member that is present but not a string, such
// as {"url": 5}, is always refused.
bool readText(const Json::Value& input, const char* name, std::string& out, bool required,
              std::string& error) {
    if (!input.isMember(name)) {
        if (required) {
            error = std::string("missing member ") + name;
        }
        return !required;
    }
    if (!input[name].isString()) {
        error = std::string("member ") + name + " must be a string";
        return false;
    }
    out = input[name].asString();
    return true;
}

// An absent member keeps the caller's default in `out`: injectQuestion relies on this to leave
// orderSum at -1. Fractions and negative numbers are refused.
bool readNumber(const Json::Value& input, const char* name, int64_t& out, std::string& error) {
    if (!input.isMember(name)) {
        return true;
    }
    if (!input[name].isIntegral() || input[name].asInt64() < 0) {
        error = std::string("member ") + name + " must be a non-negative integer";
        return false;
    }
    out = input[name].asInt64();
    return true;
}

// Each stored post becomes seq, liveId, receivedAt, a "form" object and "fields". "form" keeps
// only the first value of a repeated name, so fields a=1 and a=2 give {"a":"1"}, while "fields"
// keeps every field in order. All text passes through toValidUtf8 before it goes into JSON.
Json::Value postsToJson(const std::vector<StoredPost>& posts) {
    Json::Value list(Json::arrayValue);
    for (const StoredPost& post : posts) {
        Json::Value item(Json::objectValue);
        item["seq"] = Json::UInt64(post.seq);
        item["liveId"] = toValidUtf8(post.liveId);
        item["receivedAt"] = Json::Int64(post.receivedAt);
        Json::Value form(Json::objectValue);
        for (const FormField& field : post.fields) {
            const std::string name = toValidUtf8(field.name);
            if (!form.isMember(name)) {
                form[name] = toValidUtf8(field.value);
            }
        }
        item["form"] = form;
        item["fields"] = fieldsToJson(post.fields);
        list.append(item);
    }
    return list;
}

}  // namespace

AdminSurface::AdminSurface(PlatformState& state, RequestLog& log, FaultTable& faults,
                           std::string baseUrl)
    : m_state(state), m_log(log), m_faults(faults), m_baseUrl(std::move(baseUrl)) {}

// Archive uploads are matched before the generic POST branch, so their body is stored as it is and
// never parsed as JSON. A POST whose body is not a JSON object gets a 400 even on a route that
// does not exist, because `known` stays true.
void AdminSurface::handle(const std::string& method, const std::string& route,
                          const std::string& body, httplib::Response& response) {
    const std::string archivePrefix = "archives/";
    std::string error;
    Json::Value data;
    bool known = true;
    if (method == "GET") {
        if (route == "requests") {
            data = m_log.toJson();
        } else if (route == "faults") {
            data = m_faults.toJson();
        } else if (route == "chats" || route == "events" || route == "errors" ||
                   route == "appointments" || route == "lives" || route == "rooms") {
            data = readBack(route);
        } else {
            known = false;
        }
    } else if ((method == "PUT" || method == "POST") && route.rfind(archivePrefix, 0) == 0) {
        data = storeArchive(route.substr(archivePrefix.size()), body, error);
    } else if (method == "POST") {
        Json::Value input(Json::objectValue);
        if (!body.empty() && (!parseJson(body, input) || !input.isObject())) {
            error = "the body must be a JSON object";
        } else if (route == "requests/clear") {
            m_log.clear();
        } else if (route == "faults") {
            data = setFault(input, error);
        } else if (route == "faults/clear") {
            m_faults.clear();
        } else if (route == "questions") {
            data = injectQuestion(input, error);
        } else if (route == "viewers") {
            data = injectViewer(input, error);
        } else if (route == "statistics") {
            data = setStatistics(input, error);
        } else if (route == "notice") {
            data = setNotice(input, error);
        } else if (route == "version") {
            data = setVersion(input, error);
        } else {
            known = false;
        }
    } else {
        known = false;
    }
    // Extensions are asked only when no error has been found yet. The body is parsed again here
    // because GET and PUT never reached the parse above. The first extension that returns true
    // owns the route.
    if (!known && error.empty()) {
        Json::Value input(Json::objectValue);
        if (!body.empty() && (!parseJson(body, input) || !input.isObject())) {
            error = "the body must be a JSON object";
            known = true;
        }
        for (size_t i = 0; !known && i < m_extensions.size(); ++i) {
            known = m_extensions[i]->handleAdmin(method, route, input, data, error);
        }
    }
    // Unknown paths give 404, errors give 400 with codes::kInvalidField, and everything else
    // succeeds with `data`, which is null for setters that return nothing.
    if (!known) {
        sendJson(response, ApiReply::fail(codes::kUnknownPath, "unknown admin path").toJson(), 404);
    } else if (!error.empty()) {
        sendJson(response, ApiReply::fail(codes::kInvalidField, error).toJson(), 400);
    } else {
        sendJson(response, ApiReply::ok(data).toJson());
    }
}

void AdminSurface::addExtension(std::shared_ptr<AdminExtension> extension) {
    m_extensions.push_back(std::move(extension));
}

// Copies the bytes out while the read callback runs, so the caller gets its own copy.
bool AdminSurface::archive(const std::string& name, std::string& bytes) const {
    return m_state.read([&](const PlatformData& data) {
        auto it = data.archives.find(name);
        if (it == data.archives.end()) {
            return false;
        }
        bytes = it->second;
        return true;
    });
}

// FaultTable::fromJson reads the fault's other members from the same body. Leading slashes are
// stripped, so "/live/list" and "live/list" set the same entry, matching the request routes that
// ApiServer also strips. A path made only of slashes becomes the empty key.
Json::Value AdminSurface::setFault(const Json::Value& input, std::string& error) {
    std::string path;
    if (!readText(input, "path", path, true, error)) {
        return {};
    }
    Fault fault;
    if (!FaultTable::fromJson(input, fault, error)) {
        return {};
    }
    const size_t start = path.find_first_not_of('/');
    m_faults.set(start == std::string::npos ? std::string() : path.substr(start), fault);
    return {};
}

Json::Value AdminSurface::injectQuestion(const Json::Value& input, std::string& error) {
    Question question;
    if (!readText(input, "liveId", question.liveId, true, error) ||
        !readText(input, "content", question.content, true, error) ||
        !readText(input, "accountId", question.accountId, false, error) ||
        !readText(input, "acountName", question.acountName, false, error) ||
        !readText(input, "avatar", question.avatar, false, error) ||
        !readText(input, "askDate", question.askDate, false, error)) {
        return {};
    }
    int64_t orderSum = -1;
    if (!readNumber(input, "orderSum", orderSum, error)) {
        return {};
    }
    // The liveId can only be checked against the data, so the check runs inside modify(). A
    // missing askDate is filled with the current local time. The reply carries the id that
    // addQuestion assigns.
    return m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        if (data.liveById(question.liveId) == nullptr) {
            error = "unknown liveId";
            return {Json::Value(), false};
        }
        if (question.askDate.empty()) {
            question.askDate = formatLocalTime(nowSeconds());
        }
        question.orderSum = static_cast<int>(orderSum);
        const std::string askId = data.addQuestion(question);
        Json::Value out(Json::objectValue);
        out["askId"] = askId;
        return {out, true};
    });
}

Json::Value AdminSurface::injectViewer(const Json::Value& input, std::string& error) {
    Viewer viewer;
    if (!readText(input, "liveId", viewer.liveId, true, error) ||
        !readText(input, "userId", viewer.userId, true, error) ||
        !readText(input, "nickName", viewer.nickName, false, error) ||
        !readText(input, "userAvatar", viewer.userAvatar, false, error) ||
        !readText(input, "sex", viewer.sex, false, error) ||
        !readNumber(input, "thisCostCount", viewer.thisCostCount, error)) {
        return {};
    }
    // Upserts by the pair (liveId, userId): a second injection for the same viewer replaces the
    // whole record, so omitted members go back to Viewer's defaults rather than keeping their
    // earlier values.
    return m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        if (data.liveById(viewer.liveId) == nullptr) {
            error = "unknown liveId";
            return {Json::Value(), false};
        }
        auto it = std::find_if(data.viewers.begin(), data.viewers.end(), [&](const Viewer& v) {
            return v.liveId == viewer.liveId && v.userId == viewer.userId;
        });
        if (it == data.viewers.end()) {
            data.viewers.push_back(viewer);
        } else {
            *it = viewer;
        }
        return {Json::Value(), true};
    });
}

Json::Value AdminSurface::setStatistics(const Json::Value& input, std::string& error) {
    std::string liveId;
    LiveStatistics stats;
    if (!readText(input, "liveId", liveId, true, error) ||
        !readNumber(input, "coin", stats.coin, error) ||
        !readNumber(input, "allOnLine", stats.allOnLine, error)) {
        return {};
    }
    // Replaces the whole statistics record of the broadcast. A member left out takes
    // LiveStatistics' default, not the previous value.
    return m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        if (data.liveById(liveId) == nullptr) {
            error = "unknown liveId";
            return {Json::Value(), false};
        }
        data.statistics[liveId] = stats;
        return {Json::Value(), true};
    });
}

Json::Value AdminSurface::setNotice(const Json::Value& input, std::string& error) {
    Notice notice;
    if (!readText(input, "title", notice.title, true, error) ||
        !readText(input, "url", notice.url, false, error)) {
        return {};
    }
    // Replaces the notice. An omitted url becomes the default of Notice's member.
    return m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        data.notice = notice;
        return {Json::Value(), true};
    });
}

// Only versionCode is required. The other four text members are always written, as empty strings
// when they are absent, and forcedUpdate defaults to false.
Json::Value AdminSurface::setVersion(const Json::Value& input, std::string& error) {
    Json::Value record(Json::objectValue);
    for (const char* name :
         {"versionCode", "updateContent", "uploadURL", "updateDate", "archiveSha256"}) {
        std::string text;
        if (!readText(input, name, text, std::string(name) == "versionCode", error)) {
            return {};
        }
        record[name] = text;
    }
    record["forcedUpdate"] = false;
    if (input.isMember("forcedUpdate")) {
        if (!input["forcedUpdate"].isBool()) {
            error = "member forcedUpdate must be a boolean";
            return {};
        }
        record["forcedUpdate"] = input["forcedUpdate"];
    }
    std::string archiveName;
    if (!readText(input, "archive", archiveName, false, error)) {
        return {};
    }
    return m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) -> Result {
        if (!archiveName.empty()) {
            // Naming an uploaded archive fills in where to fetch it and its checksum.
            auto it = data.archives.find(archiveName);
            if (it == data.archives.end()) {
                error = "unknown archive";
                return {Json::Value(), false};
            }
            record["uploadURL"] = m_baseUrl + "download/" + archiveName;
            record["archiveSha256"] = sha256Hex(it->second);
        }
        data.version = record;
        return {record, true};
    });
}

// Storing under a name that already exists replaces the earlier archive. The URL, checksum and
// size are computed from the uploaded bytes before the state is locked.
Json::Value AdminSurface::storeArchive(const std::string& name, const std::string& bytes,
                                       std::string& error) {
    if (!isPlainArchiveName(name)) {
        error = "archive names are plain file names of letters, digits, '.', '-' and '_'";
        return {};
    }
    Json::Value out(Json::objectValue);
    out["url"] = m_baseUrl + "download/" + name;
    out["sha256"] = sha256Hex(bytes);
    out["size"] = Json::UInt64(bytes.size());
    // Archives live in memory only, so storing one changes nothing in the data file.
    m_state.modify([&](PlatformData& data, std::vector<StateNotice>&) {
        data.archives[name] = bytes;
        return std::make_pair(0, false);
    });
    return out;
}

// Any route other than the three post lists is looked up by name in DataFile's JSON form, so
// "appointments", "lives" and "rooms" must match its member names. A member that is missing there
// reads as null.
Json::Value AdminSurface::readBack(const std::string& what) const {
    return m_state.read([&](const PlatformData& data) {
        if (what == "chats") {
            return postsToJson(data.chats);
        }
        if (what == "events") {
            return postsToJson(data.events);
        }
        if (what == "errors") {
            return postsToJson(data.errorReports);
        }
        // Appointments, broadcasts and rooms in their data-file form.
        const Json::Value all = DataFile::toJson(data);
        return all[what];
    });
}

}  // namespace platform
