/*
 * Keeps a bounded deque of request entries behind one mutex. append stamps each entry with the
 * next sequence number and drops the oldest past capacity. toJson renders a snapshot under the
 * same lock, giving every text as valid UTF-8 and the exact bytes as hex.
 */
#include "RequestLog.h"

#include "JsonText.h"

namespace platform {

RequestLog::RequestLog(size_t capacity) : m_capacity(capacity) {}

void RequestLog::append(Entry entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // clear never resets m_nextSeq, so sequence numbers keep rising across a clear.
    entry.seq = m_nextSeq++;
    m_entries.push_back(std::move(entry));
    // With a capacity of 0, each appended entry is dropped at once.
    while (m_entries.size() > m_capacity) {
        m_entries.pop_front();
    }
}

void RequestLog::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

Json::Value RequestLog::toJson() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Entry& entry : m_entries) {
        Json::Value item(Json::objectValue);
        item["seq"] = Json::UInt64(entry.seq);
        item["method"] = entry.method;
        item["path"] = toValidUtf8(entry.path);
        item["route"] = toValidUtf8(entry.route);
        item["contentType"] = toValidUtf8(entry.contentType);
        item["body"] = toValidUtf8(entry.body);
        // The hex copy keeps the bytes that toValidUtf8 may have altered in "body".
        item["bodyHex"] = toHex(entry.body);
        item["fields"] = fieldsToJson(entry.fields);
        list.append(item);
    }
    return list;
}

Json::Value fieldsToJson(const FormFields& fields) {
    Json::Value list(Json::arrayValue);
    for (const FormField& field : fields) {
        Json::Value item(Json::objectValue);
        item["name"] = toValidUtf8(field.name);
        item["nameHex"] = toHex(field.name);
        item["value"] = toValidUtf8(field.value);
        item["valueHex"] = toHex(field.value);
        list.append(item);
    }
    return list;
}

}  // namespace platform
