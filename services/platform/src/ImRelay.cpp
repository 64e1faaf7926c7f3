/*
 * Runs one worker thread that carries out queued jobs in sequence order over a single IM session.
 * Producers add records under the mutex through queueLocked, which numbers each record and wakes
 * the worker. The worker copies a queued record and works on the copy without the lock. It then
 * writes the outcome back by sequence number and wakes waiters such as waitFor. The session is
 * opened lazily by ensureLoggedIn and groups are entered lazily by ensureJoined; a broken session
 * is dropped and the job retried once. stop() ends the loop, logs the session out and marks every
 * record still queued as failed.
 */
#include "ImRelay.h"

#include "ImCompletion.h"
#include "RelayLimits.h"

#include <imcore/IMErrors.h>

#include <chrono>
#include <iostream>

namespace platform {

namespace {

/// Codes after which the session is not usable as it is: it was logged out, lost its connection
/// or is no longer in the group. One fresh attempt is worth it then.
bool sessionBroken(int code) {
    // kIMErrInvalidParam counts as broken because a send to a group the session no longer belongs
    // to answers with it.
    return code == imcore::kIMErrNotLoggedIn || code == imcore::kIMErrNetwork ||
           code == imcore::kIMErrCancelled || code == imcore::kIMErrInvalidParam;
}

}  // namespace

ImRelay::ImRelay(imcore::IMConfig config, std::string identifier, std::string password)
    : m_config(std::move(config)),
      m_identifier(std::move(identifier)),
      m_password(std::move(password)) {}

ImRelay::~ImRelay() {
    stop();
}

void ImRelay::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second start() does nothing while the thread runs, and none starts after stop(), because
    // m_stopping is never reset.
    if (!m_thread.joinable() && !m_stopping) {
        m_thread = std::thread([this] { run(); });
    }
}

void ImRelay::setDeliveryObserver(DeliveryObserver observer) {
    m_delivered = std::move(observer);
}

void ImRelay::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // Notified after the lock is released, so the woken worker can take the lock at once.
    m_changed.notify_all();
    // stop() may run twice, explicitly and from the destructor; the second call finds the thread
    // already joined.
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The worker has exited, so queued records can no longer be sent; marking them failed also
    // wakes waitFor callers that are waiting on them.
    for (Record& record : m_records) {
        if (record.state == "queued") {
            record.state = "failed";
            record.error = "the relay stopped";
        }
    }
    m_changed.notify_all();
}

uint64_t ImRelay::enqueue(const std::string& origin, const std::string& liveId,
                          const std::string& groupId, const imcore::IMMessage& message) {
    Record record;
    record.origin = origin;
    record.liveId = liveId;
    record.groupId = groupId;
    record.message = message;
    std::string error;
    // The limits work on the record's own copy and may shorten it. A refused record is still
    // stored and numbered, but its state is not "queued", so the worker skips it.
    if (!RelayLimits::apply(record.message, error)) {
        record.state = "refused";
        record.error = error;
        std::cerr << "vantrel-platform: " << origin << " message for group " << groupId
                  << " refused: " << error << std::endl;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return queueLocked(std::move(record));
}

uint64_t ImRelay::addMembers(const std::string& groupId, const std::vector<std::string>& members) {
    Record record;
    record.origin = "members";
    record.groupId = groupId;
    record.members = members;
    std::lock_guard<std::mutex> lock(m_mutex);
    return queueLocked(std::move(record));
}

uint64_t ImRelay::queueLocked(Record record) {
    record.seq = m_nextSeq++;
    // Once stopping has begun, a new job is recorded as failed at once instead of waiting for a
    // thread that has ended.
    if (m_stopping && record.state == "queued") {
        record.state = "failed";
        record.error = "the relay stopped";
    }
    m_records.push_back(std::move(record));
    // Only finished records are forgotten, so the thread always finds what it has to send.
    while (m_records.size() > kMaxRecords && m_records.front().state != "queued") {
        m_records.pop_front();
    }
    m_changed.notify_all();
    return m_records.back().seq;
}

ImRelay::Record* ImRelay::findLocked(uint64_t seq) {
    for (Record& record : m_records) {
        if (record.seq == seq) {
            return &record;
        }
    }
    return nullptr;
}

Json::Value ImRelay::waitFor(uint64_t seq, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns early when the record is finished or has been forgotten; after the timeout the
    // record is returned as it stands, possibly still queued.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        const Record* record = findLocked(seq);
        return record == nullptr || record->state != "queued";
    });
    const Record* record = findLocked(seq);
    return record == nullptr ? Json::Value() : toJson(*record);
}

Json::Value ImRelay::records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    Json::Value list(Json::arrayValue);
    for (const Record& record : m_records) {
        list.append(toJson(record));
    }
    return list;
}

bool ImRelay::loggedIn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client != nullptr && m_client->isLoggedIn();
}

Json::Value ImRelay::toJson(const Record& record) {
    Json::Value item(Json::objectValue);
    item["seq"] = Json::UInt64(record.seq);
    item["origin"] = record.origin;
    item["liveId"] = record.liveId;
    item["groupId"] = record.groupId;
    item["state"] = record.state;
    item["code"] = record.code;
    item["error"] = record.error;
    Json::Value elements(Json::arrayValue);
    for (int i = 0; i < record.message.GetElemCount(); ++i) {
        const imcore::IMElem* elem = record.message.GetElem(i);
        Json::Value element(Json::objectValue);
        // Elements of any other type appear as objects with no members.
        if (elem->type() == imcore::kIMElemText) {
            element["type"] = "text";
            element["text"] = static_cast<const imcore::IMTextElem*>(elem)->content();
        } else if (elem->type() == imcore::kIMElemCustom) {
            const auto* custom = static_cast<const imcore::IMCustomElem*>(elem);
            element["type"] = "custom";
            element["desc"] = custom->desc();
            element["data"] = custom->data();
            element["ext"] = custom->ext();
            element["sound"] = custom->sound();
        }
        elements.append(element);
    }
    item["elements"] = elements;
    if (record.origin == "members") {
        Json::Value members(Json::arrayValue);
        for (const std::string& member : record.members) {
            members.append(member);
        }
        item["members"] = members;
    }
    return item;
}

void ImRelay::run() {
    while (true) {
        Record job;
        uint64_t seq = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Each sequence number is claimed once, in order, including refused ones, which are
            // then skipped by the check below.
            m_changed.wait(lock, [this] { return m_stopping || m_nextToSend < m_nextSeq; });
            // Stopping takes precedence over pending jobs; stop() marks those left over as failed.
            if (m_stopping) {
                break;
            }
            seq = m_nextToSend++;
            Record* record = findLocked(seq);
            if (record == nullptr || record->state != "queued") {
                continue;
            }
            // Copied so the IM calls run without the lock. The record stays queued meanwhile, so
            // trimming cannot remove it before its outcome is written.
            job = *record;
        }
        std::string error;
        int code = carryOut(job, error);
        // A network error on the first try, for example, drops the client, so the second carryOut
        // logs in afresh; a failure on that second try is final.
        if (code != 0 && sessionBroken(code)) {
            // A fresh session once: the server may have restarted or dropped the connection.
            dropClient();
            error.clear();
            code = carryOut(job, error);
        }
        if (code != 0) {
            std::cerr << "vantrel-platform: relay job " << seq << " (" << job.origin
                      << ") for group " << job.groupId << " failed: " << code << " " << error
                      << std::endl;
        }
        // Only delivered messages reach the observer, not member grants, and it runs before the
        // record says "sent".
        if (code == 0 && job.origin != "members" && m_delivered) {
            m_delivered(job.liveId, job.groupId, job.message);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Record* record = findLocked(seq)) {
            record->state = code == 0 ? "sent" : "failed";
            record->code = code;
            record->error = error;
        }
        m_changed.notify_all();
    }
    // m_client is read here without the lock, which is sound because only this thread replaces it.
    if (m_client != nullptr && m_client->isLoggedIn()) {
        ImCompletion done;
        m_client->logout(&done);
        done.wait();
    }
    dropClient();
}

void ImRelay::dropClient() {
    std::unique_ptr<imcore::IMClient> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        client = std::move(m_client);
    }
    // Destroying waits for the library thread, so it happens outside the lock.
    client.reset();
    // A new session has to enter each group again.
    m_joined.clear();
}

int ImRelay::carryOut(const Record& job, std::string& error) {
    return job.origin == "members" ? grant(job.groupId, job.members, error)
                                   : deliver(job.groupId, job.message, error);
}

int ImRelay::grant(const std::string& groupId, const std::vector<std::string>& members,
                   std::string& error) {
    // A failed login ends the job with the login's own code, which can trigger the single retry in
    // run().
    if (int code = ensureLoggedIn(error)) {
        return code;
    }
    ImCompletion done;
    m_client->addGroupMembers(groupId, members, &done);
    const int code = done.wait();
    error = done.desc();
    return code;
}

int ImRelay::deliver(const std::string& groupId, const imcore::IMMessage& message,
                     std::string& error) {
    if (int code = ensureLoggedIn(error)) {
        return code;
    }
    // The session enters each group once; later sends to the same group skip the join.
    if (int code = ensureJoined(groupId, error)) {
        return code;
    }
    ImCompletion sent;
    m_client->sendGroupMessage(groupId, message, &sent);
    const int code = sent.wait();
    error = sent.desc();
    if (code == imcore::kIMErrInvalidParam) {
        // Sending to a group the session has left (a restarted server) answers this; enter anew.
        m_joined.erase(groupId);
    }
    return code;
}

int ImRelay::ensureLoggedIn(std::string& error) {
    if (m_client != nullptr && m_client->isLoggedIn()) {
        return 0;
    }
    // Any old client is destroyed first. After a failed login the new client is kept anyway, and
    // its isLoggedIn() decides whether the next job logs in again.
    dropClient();
    auto client = std::make_unique<imcore::IMClient>(m_config);
    imcore::IMUser user;
    user.identifier = m_identifier;
    ImCompletion done;
    client->login(user, m_password, &done);
    const int code = done.wait();
    error = done.desc();
    {
        // loggedIn() reads the pointer from other threads.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client = std::move(client);
    }
    m_joined.clear();
    return code;
}

int ImRelay::ensureJoined(const std::string& groupId, std::string& error) {
    if (m_joined.count(groupId) > 0) {
        return 0;
    }
    ImCompletion done;
    // The join request carries an empty application text.
    m_client->applyJoinGroup(groupId, std::string(), &done);
    int code = done.wait();
    error = done.desc();
    // Already being a member counts as success, so the group is recorded as joined.
    if (code == imcore::kIMErrAlreadyGroupMember) {
        code = 0;
    }
    if (code == 0) {
        m_joined.insert(groupId);
    }
    return code;
}

}  // namespace platform
