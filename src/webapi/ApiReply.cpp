/*
 * Turns a reply body into an ApiReply in one of three states and reads its members without
 * throwing. Every static reader goes through member, whose shared null value makes absent or
 * mistyped members read as empty text, false or 0.
 */
#include "webapi/ApiReply.h"

#include <json/reader.h>
#include <cstdlib>
#include <cstring>
#include <memory>

ApiReply ApiReply::fromBody(const std::string& body) {
    if (body.empty()) {
        return ApiReply();
    }
    // Starting from unusable() makes each early return below report Unparsable.
    ApiReply reply = unusable();
    // strlen stops at the first NUL, so a body of "{}" then a NUL then junk parses as "{}".
    const std::size_t length = std::strlen(body.c_str());
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(body.data(), body.data() + length, &root, &errors) || !root.isObject()) {
        return reply;
    }
    reply.m_state = State::Parsed;
    reply.m_root = std::move(root);
    return reply;
}

ApiReply ApiReply::unusable() {
    ApiReply reply;
    reply.m_state = State::Unparsable;
    return reply;
}

const Json::Value& ApiReply::member(const Json::Value& object, const char* key) {
    // A function-local static gives every miss a reference that outlives the call.
    static const Json::Value null;
    if (!object.isObject()) {
        return null;
    }
    const Json::Value* found = object.find(key, key + std::strlen(key));
    return found != nullptr ? *found : null;
}

std::string ApiReply::text(const Json::Value& object, const char* key) {
    return text(member(object, key));
}

std::string ApiReply::text(const Json::Value& value) {
    return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}

bool ApiReply::flag(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isConvertibleTo(Json::booleanValue) && value.asBool();
}

int ApiReply::integer(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    if (value.isConvertibleTo(Json::intValue)) {
        return value.asInt();
    }
    // Counts sometimes come as decimal text.
    return value.isString() ? std::atoi(value.asCString()) : 0;
}
