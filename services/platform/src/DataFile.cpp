/*
 * Converts the whole PlatformData to and from one JSON object and keeps it in a file. toJson
 * writes every collection as an array, with post fields hex-encoded. fromJson reads the object
 * back into a fresh PlatformData through Reader, which tolerates missing members, keeps only the
 * first type error and lets reading continue. load reads and parses a file, then hands it to
 * fromJson and puts the path in front of any error. save writes through a temporary file that is
 * renamed over the target.
 */
#include "DataFile.h"

#include "Crypto.h"
#include "JsonText.h"

#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Readers that accept a missing member (its default stays) and refuse a wrong type.
class Reader {
public:
    // The Reader writes straight into the caller's error string, so ok() is true only while that
    // string is empty; fromJson clears it before reading.
    explicit Reader(std::string& error) : m_error(error) {}

    // A missing member leaves `out` at its default. A member of the wrong type records a failure
    // and also leaves `out` untouched, so reading goes on.
    void text(const Json::Value& object, const char* name, std::string& out) {
        if (!object.isMember(name)) {
            return;
        }
        if (!object[name].isString()) {
            fail(name, "a string");
            return;
        }
        out = object[name].asString();
    }
    void flag(const Json::Value& object, const char* name, bool& out) {
        if (!object.isMember(name)) {
            return;
        }
        if (!object[name].isBool()) {
            fail(name, "a boolean");
            return;
        }
        out = object[name].asBool();
    }
    // Accepts any JSON integer, reads it as a signed 64-bit value and converts it to `Int`,
    // whatever width the target field has.
    template <class Int>
    void number(const Json::Value& object, const char* name, Int& out) {
        if (!object.isMember(name)) {
            return;
        }
        if (!object[name].isIntegral()) {
            fail(name, "an integer");
            return;
        }
        out = static_cast<Int>(object[name].asInt64());
    }
    // Items are appended, not assigned. Reading stops at the first non-string item and leaves the
    // earlier items in place; fromJson then discards the whole result.
    void texts(const Json::Value& object, const char* name, std::vector<std::string>& out) {
        if (!object.isMember(name)) {
            return;
        }
        if (!object[name].isArray()) {
            fail(name, "an array of strings");
            return;
        }
        for (const Json::Value& item : object[name]) {
            if (!item.isString()) {
                fail(name, "an array of strings");
                return;
            }
            out.push_back(item.asString());
        }
    }
    // Returns a shared empty array when the member is missing or invalid, so the caller's loop
    // runs zero times. Every item is checked to be an object before the list is handed out, so the
    // per-item readers never see a non-object. The returned reference points into `root` and is
    // valid only as long as `root` is.
    const Json::Value& list(const Json::Value& root, const char* name) {
        static const Json::Value empty(Json::arrayValue);
        if (!root.isMember(name)) {
            return empty;
        }
        if (!root[name].isArray()) {
            fail(name, "an array");
            return empty;
        }
        for (const Json::Value& item : root[name]) {
            if (!item.isObject()) {
                fail(name, "an array of objects");
                return empty;
            }
        }
        return root[name];
    }
    bool ok() const { return m_error.empty(); }
    // Only the first failure is kept, so the message names the first bad member in reading order;
    // a bad "users" entry, for example, hides a later bad "rooms" list.
    void fail(const std::string& name, const char* what) {
        if (m_error.empty()) {
            m_error = "\"" + name + "\" must be " + what;
        }
    }

private:
    std::string& m_error;
};

// seq and receivedAt are wrapped as 64-bit JSON numbers so their full width survives. Each field
// becomes a two-item array holding the hex name and the hex value.
Json::Value postToJson(const StoredPost& post) {
    Json::Value item(Json::objectValue);
    item["seq"] = Json::UInt64(post.seq);
    item["liveId"] = post.liveId;
    item["receivedAt"] = Json::Int64(post.receivedAt);
    Json::Value fields(Json::arrayValue);
    for (const FormField& field : post.fields) {
        Json::Value pair(Json::arrayValue);
        // Hex keeps non-UTF-8 bytes (error texts arrive in GBK) exact in the file.
        pair.append(toHex(field.name));
        pair.append(toHex(field.value));
        fields.append(pair);
    }
    item["fieldsHex"] = fields;
    return item;
}

// Decodes two hex digits per byte in either case, so "4142" becomes "AB", and refuses odd lengths.
// `out` is cleared first, so on failure it holds only the bytes decoded before the bad pair.
bool fromHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1) {
            return false;
        }
        out.push_back(static_cast<char>(value));
    }
    return true;
}

// A malformed pair records one error under `name` and abandons the rest of the list, and the whole
// read then fails. An item without "fieldsHex" gives a post with no fields, because indexing a
// missing member of a const value yields null and iterating null yields nothing.
void postsFromJson(Reader& reader, const Json::Value& list, std::vector<StoredPost>& out,
                   const char* name) {
    for (const Json::Value& item : list) {
        StoredPost post;
        reader.number(item, "seq", post.seq);
        reader.text(item, "liveId", post.liveId);
        reader.number(item, "receivedAt", post.receivedAt);
        for (const Json::Value& pair : item["fieldsHex"]) {
            FormField field;
            if (!pair.isArray() || pair.size() != 2 || !pair[0].isString() || !pair[1].isString() ||
                !fromHex(pair[0].asString(), field.name) ||
                !fromHex(pair[1].asString(), field.value)) {
                reader.fail(name, "a list of posts with hex field pairs");
                return;
            }
            post.fields.push_back(std::move(field));
        }
        out.push_back(std::move(post));
    }
}

}  // namespace

// Every collection is written even when it is empty, so a saved file always has all its members.
// Users keep only pwdDigest, so a file loaded with a plain "password" is saved back with the
// digest in its place.
Json::Value DataFile::toJson(const PlatformData& data) {
    Json::Value root(Json::objectValue);
    root["nextId"] = Json::UInt64(data.nextId);
    Json::Value& users = root["users"] = Json::Value(Json::arrayValue);
    for (const User& user : data.users) {
        Json::Value item(Json::objectValue);
        item["userId"] = user.userId;
        item["phone"] = user.phone;
        item["pwdDigest"] = user.pwdDigest;
        item["nickName"] = user.nickName;
        item["avatar"] = user.avatar;
        item["sex"] = user.sex;
        item["userCode"] = user.userCode;
        item["isTeacher"] = user.isTeacher;
        item["isAssistant"] = user.isAssistant;
        item["isNoChat"] = user.isNoChat;
        item["isNoWatch"] = user.isNoWatch;
        item["isNoLvie"] = user.isNoLvie;
        item["isNoVoice"] = user.isNoVoice;
        users.append(item);
    }
    Json::Value& rooms = root["rooms"] = Json::Value(Json::arrayValue);
    for (const Room& room : data.rooms) {
        Json::Value item(Json::objectValue);
        item["roomId"] = room.roomId;
        item["anchorId"] = room.anchorId;
        item["assistantIds"] = Json::Value(Json::arrayValue);
        for (const std::string& id : room.assistantIds) {
            item["assistantIds"].append(id);
        }
        item["title"] = room.title;
        item["pic"] = room.pic;
        item["channelName"] = room.channelName;
        item["channelId"] = room.channelId;
        item["groupId"] = room.groupId;
        item["liveId"] = room.liveId;
        rooms.append(item);
    }
    Json::Value& lives = root["lives"] = Json::Value(Json::arrayValue);
    for (const Live& live : data.lives) {
        Json::Value item(Json::objectValue);
        item["liveId"] = live.liveId;
        item["roomId"] = live.roomId;
        item["roomCode"] = live.roomCode;
        item["state"] = live.state;
        item["title"] = live.title;
        item["groupId"] = live.groupId;
        item["createdAt"] = Json::Int64(live.createdAt);
        item["startedAt"] = Json::Int64(live.startedAt);
        item["endedAt"] = Json::Int64(live.endedAt);
        item["lastHeartbeat"] = Json::Int64(live.lastHeartbeat);
        item["heartbeatCount"] = Json::Int64(live.heartbeatCount);
        lives.append(item);
    }
    Json::Value& questions = root["questions"] = Json::Value(Json::arrayValue);
    for (const Question& question : data.questions) {
        Json::Value item(Json::objectValue);
        item["askId"] = question.askId;
        item["liveId"] = question.liveId;
        item["accountId"] = question.accountId;
        item["acountName"] = question.acountName;
        item["avatar"] = question.avatar;
        item["content"] = question.content;
        item["askDate"] = question.askDate;
        item["orderSum"] = question.orderSum;
        item["dealStatue"] = question.dealStatue;
        item["dealtBy"] = question.dealtBy;
        questions.append(item);
    }
    Json::Value& viewers = root["viewers"] = Json::Value(Json::arrayValue);
    for (const Viewer& viewer : data.viewers) {
        Json::Value item(Json::objectValue);
        item["liveId"] = viewer.liveId;
        item["userId"] = viewer.userId;
        item["nickName"] = viewer.nickName;
        item["userAvatar"] = viewer.userAvatar;
        item["sex"] = viewer.sex;
        item["thisCostCount"] = Json::Int64(viewer.thisCostCount);
        item["present"] = viewer.present;
        viewers.append(item);
    }
    Json::Value& statistics = root["statistics"] = Json::Value(Json::arrayValue);
    // The statistics map is flattened into entries that carry their liveId key; fromJson rebuilds
    // the map from that key.
    for (const auto& [liveId, stats] : data.statistics) {
        Json::Value item(Json::objectValue);
        item["liveId"] = liveId;
        item["coin"] = Json::Int64(stats.coin);
        item["allOnLine"] = Json::Int64(stats.allOnLine);
        statistics.append(item);
    }
    Json::Value& mutes = root["mutes"] = Json::Value(Json::arrayValue);
    // Each member of each live's set becomes its own entry. A live whose set is empty writes
    // nothing, so after reloading it has no entry.
    for (const auto& [liveId, members] : data.mutes) {
        for (const std::string& memberId : members) {
            Json::Value item(Json::objectValue);
            item["liveId"] = liveId;
            item["memberId"] = memberId;
            mutes.append(item);
        }
    }
    Json::Value& appointments = root["appointments"] = Json::Value(Json::arrayValue);
    for (const Appointment& appointment : data.appointments) {
        Json::Value item(Json::objectValue);
        item["appointmentId"] = appointment.appointmentId;
        item["roomId"] = appointment.roomId;
        item["roomCode"] = appointment.roomCode;
        item["anchorId"] = appointment.anchorId;
        item["anchorName"] = appointment.anchorName;
        item["channelId"] = appointment.channelId;
        item["liveTitle"] = appointment.liveTitle;
        item["startTime"] = appointment.startTime;
        item["startEpoch"] = Json::Int64(appointment.startEpoch);
        appointments.append(item);
    }
    // Chats, events and error reports share one shape: postToJson writes it and postsFromJson
    // reads it back.
    root["chats"] = Json::Value(Json::arrayValue);
    for (const StoredPost& post : data.chats) {
        root["chats"].append(postToJson(post));
    }
    root["events"] = Json::Value(Json::arrayValue);
    for (const StoredPost& post : data.events) {
        root["events"].append(postToJson(post));
    }
    root["errorReports"] = Json::Value(Json::arrayValue);
    for (const StoredPost& post : data.errorReports) {
        root["errorReports"].append(postToJson(post));
    }
    root["notice"]["title"] = data.notice.title;
    root["notice"]["url"] = data.notice.url;
    // The version value is written back as held, without being inspected.
    root["version"] = data.version;
    return root;
}

// Everything is read into the local `result`, and `data` is replaced only when no error was
// recorded, so a failed read leaves the caller's data as it was.
bool DataFile::fromJson(const Json::Value& root, const std::string& salt, PlatformData& data,
                        std::string& error) {
    error.clear();
    if (!root.isObject()) {
        error = "the data file must hold one JSON object";
        return false;
    }
    PlatformData result;
    Reader reader(error);
    reader.number(root, "nextId", result.nextId);
    for (const Json::Value& item : reader.list(root, "users")) {
        User user;
        reader.text(item, "userId", user.userId);
        reader.text(item, "phone", user.phone);
        reader.text(item, "pwdDigest", user.pwdDigest);
        std::string password;
        reader.text(item, "password", password);
        // A plain "password" becomes a digest only when no pwdDigest is given. The digest is
        // md5Hex of the salt followed by the password, so the stored value depends on `salt`. The
        // test is on presence, not on emptiness, so "password": "" still yields the digest of the
        // salt alone.
        if (user.pwdDigest.empty() && item.isMember("password")) {
            user.pwdDigest = md5Hex(salt + password);
        }
        reader.text(item, "nickName", user.nickName);
        reader.text(item, "avatar", user.avatar);
        reader.text(item, "sex", user.sex);
        reader.text(item, "userCode", user.userCode);
        reader.flag(item, "isTeacher", user.isTeacher);
        reader.flag(item, "isAssistant", user.isAssistant);
        reader.flag(item, "isNoChat", user.isNoChat);
        reader.flag(item, "isNoWatch", user.isNoWatch);
        reader.flag(item, "isNoLvie", user.isNoLvie);
        reader.flag(item, "isNoVoice", user.isNoVoice);
        // A user without userId or phone is still appended, but the recorded failure makes
        // fromJson return false, so that user never reaches `data`.
        if (user.userId.empty() || user.phone.empty()) {
            reader.fail("users", "a list of users each with \"userId\" and \"phone\"");
        }
        result.users.push_back(std::move(user));
    }
    for (const Json::Value& item : reader.list(root, "rooms")) {
        Room room;
        reader.text(item, "roomId", room.roomId);
        reader.text(item, "anchorId", room.anchorId);
        reader.texts(item, "assistantIds", room.assistantIds);
        reader.text(item, "title", room.title);
        reader.text(item, "pic", room.pic);
        reader.text(item, "channelName", room.channelName);
        reader.text(item, "channelId", room.channelId);
        reader.text(item, "groupId", room.groupId);
        reader.text(item, "liveId", room.liveId);
        // Rooms need only roomId; every other member may be missing.
        if (room.roomId.empty()) {
            reader.fail("rooms", "a list of rooms each with \"roomId\"");
        }
        result.rooms.push_back(std::move(room));
    }
    for (const Json::Value& item : reader.list(root, "lives")) {
        Live live;
        reader.text(item, "liveId", live.liveId);
        reader.text(item, "roomId", live.roomId);
        reader.text(item, "roomCode", live.roomCode);
        reader.text(item, "state", live.state);
        reader.text(item, "title", live.title);
        reader.text(item, "groupId", live.groupId);
        reader.number(item, "createdAt", live.createdAt);
        reader.number(item, "startedAt", live.startedAt);
        reader.number(item, "endedAt", live.endedAt);
        reader.number(item, "lastHeartbeat", live.lastHeartbeat);
        reader.number(item, "heartbeatCount", live.heartbeatCount);
        // Broadcasts need only liveId; timestamps and counts left out keep their defaults.
        if (live.liveId.empty()) {
            reader.fail("lives", "a list of broadcasts each with \"liveId\"");
        }
        result.lives.push_back(std::move(live));
    }
    // Questions, viewers and appointments have no required member, so a missing id simply stays at
    // its default.
    for (const Json::Value& item : reader.list(root, "questions")) {
        Question question;
        reader.text(item, "askId", question.askId);
        reader.text(item, "liveId", question.liveId);
        reader.text(item, "accountId", question.accountId);
        reader.text(item, "acountName", question.acountName);
        reader.text(item, "avatar", question.avatar);
        reader.text(item, "content", question.content);
        reader.text(item, "askDate", question.askDate);
        reader.number(item, "orderSum", question.orderSum);
        reader.text(item, "dealStatue", question.dealStatue);
        reader.text(item, "dealtBy", question.dealtBy);
        result.questions.push_back(std::move(question));
    }
    for (const Json::Value& item : reader.list(root, "viewers")) {
        Viewer viewer;
        reader.text(item, "liveId", viewer.liveId);
        reader.text(item, "userId", viewer.userId);
        reader.text(item, "nickName", viewer.nickName);
        reader.text(item, "userAvatar", viewer.userAvatar);
        reader.text(item, "sex", viewer.sex);
        reader.number(item, "thisCostCount", viewer.thisCostCount);
        reader.flag(item, "present", viewer.present);
        result.viewers.push_back(std::move(viewer));
    }
    for (const Json::Value& item : reader.list(root, "statistics")) {
        std::string liveId;
        LiveStatistics stats;
        reader.text(item, "liveId", liveId);
        reader.number(item, "coin", stats.coin);
        reader.number(item, "allOnLine", stats.allOnLine);
        // A repeated liveId overwrites the earlier entry, so the last one in the file wins.
        result.statistics[liveId] = stats;
    }
    for (const Json::Value& item : reader.list(root, "mutes")) {
        std::string liveId;
        std::string memberId;
        reader.text(item, "liveId", liveId);
        reader.text(item, "memberId", memberId);
        // Inserting into a set collapses repeated liveId and memberId pairs into one.
        result.mutes[liveId].insert(memberId);
    }
    for (const Json::Value& item : reader.list(root, "appointments")) {
        Appointment appointment;
        reader.text(item, "appointmentId", appointment.appointmentId);
        reader.text(item, "roomId", appointment.roomId);
        reader.text(item, "roomCode", appointment.roomCode);
        reader.text(item, "anchorId", appointment.anchorId);
        reader.text(item, "anchorName", appointment.anchorName);
        reader.text(item, "channelId", appointment.channelId);
        reader.text(item, "liveTitle", appointment.liveTitle);
        reader.text(item, "startTime", appointment.startTime);
        reader.number(item, "startEpoch", appointment.startEpoch);
        result.appointments.push_back(std::move(appointment));
    }
    // Each post list is first checked to be an array of objects; a bad list records an error and
    // yields no posts.
    postsFromJson(reader, reader.list(root, "chats"), result.chats, "chats");
    postsFromJson(reader, reader.list(root, "events"), result.events, "events");
    postsFromJson(reader, reader.list(root, "errorReports"), result.errorReports, "errorReports");
    // A missing notice keeps the default title and url; a notice that is not an object fails the
    // read.
    if (root.isMember("notice")) {
        if (!root["notice"].isObject()) {
            reader.fail("notice", "an object");
        } else {
            reader.text(root["notice"], "title", result.notice.title);
            reader.text(root["notice"], "url", result.notice.url);
        }
    }
    // Any JSON object is accepted as the version and kept whole; a missing member keeps the
    // default.
    if (root.isMember("version")) {
        if (!root["version"].isObject()) {
            reader.fail("version", "an object");
        } else {
            result.version = root["version"];
        }
    }
    // One check covers every reader call above, because each failure was only recorded while
    // reading went on.
    if (!reader.ok()) {
        return false;
    }
    data = std::move(result);
    return true;
}

// The file is read whole in binary mode, so its bytes reach the parser unchanged. Each kind of
// failure gets its own message, and fromJson's message gets the path in front of it.
bool DataFile::load(const std::string& path, const std::string& salt, PlatformData& data,
                    std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the data file " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Json::Value root;
    if (!parseJson(text.str(), root)) {
        error = "the data file " + path + " is not valid JSON";
        return false;
    }
    if (!fromJson(root, salt, data, error)) {
        error = "the data file " + path + ": " + error;
        return false;
    }
    return true;
}

// Writes to `path` + ".tmp" and renames it over `path` only after the text has been flushed,
// synced and closed. On POSIX the file at `path` is then either the old one or the complete new
// one, never a partial write.
bool DataFile::save(const PlatformData& data, const std::string& path, std::string& error) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    // Indented by two spaces, with UTF-8 left unescaped and a newline at the end.
    const std::string text = Json::writeString(builder, toJson(data)) + "\n";
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // fflush empties the stdio buffer into the descriptor before fsync pushes the descriptor's
    // data to disk. The && chain stops at the first failing step.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    // fclose runs even after a failed write, so the handle is always released.
    const bool closed = std::fclose(file) == 0;
    // rename is attempted only when writing and closing both succeeded, because || stops at the
    // first true condition.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        // On any failure the temporary file is removed and the file at `path` is left as it was.
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
