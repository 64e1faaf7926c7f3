/*
 * Exposes group and profile requests as C-style functions that take raw strings and a table of
 * function pointers with a context. Each call allocates a TableCallBack that answers the table
 * once and then deletes itself. Bad arguments and a missing client are answered through posted
 * engine tasks, and valid calls go to the manager's IMClient, which also answers from the engine.
 * So the table is never called inside the entry function itself.
 */
#include "imcore/IMGroupFunctions.h"

#include <vector>

#include "Engine.h"
#include "imcore/IMClient.h"
#include "imcore/IMErrors.h"
#include "imcore/IMManager.h"

namespace imcore {

namespace {

// Carries a callback table through a request and deletes itself once it has answered, which
// the library guarantees to happen exactly once.
class TableCallBack : public IMCallBack, public IMValueCallBack<std::string> {
public:
    // The table is copied, so the caller's struct need not outlive the call.
    explicit TableCallBack(IMCallBackTable table) : m_table(table) {}

    // A success without a value forwards an empty string, so both kinds of success use the table's
    // single OnSuccess.
    void OnSuccess() override { succeed({}); }
    void OnSuccess(const std::string& value) override { succeed(value); }
    void OnError(int code, const std::string& desc) override { fail(code, desc); }

    void fail(int code, const std::string& desc) {
        if (m_table.OnError != nullptr) {
            m_table.OnError(code, desc, m_table.context);
        }
        // This must be the last statement, because the object is gone afterwards; it only works
        // for heap objects, which every entry function creates with new.
        delete this;
    }

private:
    void succeed(const std::string& value) {
        if (m_table.OnSuccess != nullptr) {
            m_table.OnSuccess(value, m_table.context);
        }
        delete this;
    }

    IMCallBackTable m_table;
};

// The manager's session, or null after answering the table on the library's thread.
std::shared_ptr<IMClient> sessionOrFail(TableCallBack* cb) {
    std::shared_ptr<IMClient> client = IMManager::get().client();
    if (!client) {
        // The request has already failed here; the caller gets null back and must not hand cb on,
        // since the posted task deletes it.
        Engine::instance().post(
            [cb] { cb->fail(kIMErrNotInitialized, "Init has not been called"); });
    }
    return client;
}

void failLater(TableCallBack* cb, const char* desc) {
    // desc is always a string literal, so the pointer is still valid when the posted task runs.
    Engine::instance().post([cb, desc] { cb->fail(kIMErrInvalidParam, desc); });
}

}  // namespace

void IMCreateGroup(const char* type, const char* const* members, uint32_t memberCount,
                   const char* groupName, IMCallBackTable callbacks) {
    auto* cb = new TableCallBack(callbacks);
    // members may be null only when memberCount is 0, which gives an empty list.
    if (type == nullptr || groupName == nullptr || (members == nullptr && memberCount != 0)) {
        failLater(cb, "group type, name or member list missing");
        return;
    }
    std::vector<std::string> memberList;
    for (uint32_t i = 0; i < memberCount; ++i) {
        // A single null entry fails the whole call before anything is sent.
        if (members[i] == nullptr) {
            failLater(cb, "member identifier missing");
            return;
        }
        memberList.emplace_back(members[i]);
    }
    if (auto client = sessionOrFail(cb)) {
        client->createGroup(type, memberList, groupName, cb);
    }
}

void IMApplyJoinGroup(const char* groupId, const char* hello, IMCallBackTable callbacks) {
    auto* cb = new TableCallBack(callbacks);
    if (groupId == nullptr) {
        failLater(cb, "group id missing");
        return;
    }
    if (auto client = sessionOrFail(cb)) {
        // A null hello is sent as an empty greeting.
        client->applyJoinGroup(groupId, hello != nullptr ? hello : "", cb);
    }
}

void IMSetNickName(const char* nickName, uint32_t length, IMCallBackTable callbacks) {
    auto* cb = new TableCallBack(callbacks);
    if (nickName == nullptr && length != 0) {
        failLater(cb, "nickname missing");
        return;
    }
    if (auto client = sessionOrFail(cb)) {
        // Exactly length bytes are copied, not up to a terminator; a null pointer with length 0
        // sends an empty nickname rather than failing.
        client->setNickName(std::string(nickName != nullptr ? nickName : "", length), cb);
    }
}

void IMSetFaceURL(const char* faceUrl, uint32_t length, IMCallBackTable callbacks) {
    auto* cb = new TableCallBack(callbacks);
    if (faceUrl == nullptr && length != 0) {
        failLater(cb, "face URL missing");
        return;
    }
    if (auto client = sessionOrFail(cb)) {
        client->setFaceUrl(std::string(faceUrl != nullptr ? faceUrl : "", length), cb);
    }
}

}  // namespace imcore
