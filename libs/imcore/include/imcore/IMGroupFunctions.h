#pragma once

#include <cstdint>
#include <string>

#include "imcore/IMExport.h"

namespace imcore {

/// Called once when a plain-function request succeeds. `result` is the new group id for
/// `IMCreateGroup` and empty for the others. `context` is the table's own pointer.
using IMSuccessFn = void (*)(const std::string& result, void* context);
/// Called once when it fails, with an `IMErrorCode` and an English description.
using IMErrorFn = void (*)(int code, const std::string& desc, void* context);

/// The two callbacks of a plain-function request and the pointer handed back to them. The table
/// is copied at the call; a null function means that outcome is not wanted. Both run on the
/// library's thread; `context` must stay valid until one of them has been called.
struct IMCallBackTable {
    IMSuccessFn OnSuccess = nullptr;
    IMErrorFn OnError = nullptr;
    void* context = nullptr;
};

/// These act on the session of `IMManager`; before its successful `Login` they fail with
/// `kIMErrNotLoggedIn` (`kIMErrNotInitialized` before `Init`).

/// Creates a group of `type` "ChatRoom" named `groupName`; `members` (may be null when
/// `memberCount` is 0) are identifiers made members of it. Succeeds with the new group's id.
IMCORE_API void IMCreateGroup(const char* type, const char* const* members, uint32_t memberCount,
                              const char* groupName, IMCallBackTable callbacks);
/// Enters group `groupId`; `kIMErrAlreadyGroupMember` (10013) when the session is in it already.
IMCORE_API void IMApplyJoinGroup(const char* groupId, const char* hello, IMCallBackTable callbacks);
/// Stores the nickname (`length` bytes of UTF-8 at `nickName`) in the account's profile.
IMCORE_API void IMSetNickName(const char* nickName, uint32_t length, IMCallBackTable callbacks);
/// Stores the face URL (`length` bytes at `faceUrl`) in the account's profile.
IMCORE_API void IMSetFaceURL(const char* faceUrl, uint32_t length, IMCallBackTable callbacks);

}  // namespace imcore
