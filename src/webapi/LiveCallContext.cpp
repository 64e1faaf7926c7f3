/*
 * Copies four broadcast fields from the session into a fresh context, leaving abort null.
 */
#include "webapi/LiveCallContext.h"

#include "session/CUserInfo.h"

LiveCallContext LiveCallContext::of(const CUserInfo& session) {
    LiveCallContext context;
    context.apiBaseUrl = session.apiBaseUrl;
    context.liveId = session.liveId;
    context.clientVersion = session.clientVersion;
    context.nickName = session.nickName;
    return context;
}
