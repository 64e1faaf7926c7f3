/*
 * Holds PlatformData behind one mutex, together with the data file path and the listeners. modify
 * writes the file through persistLocked while still holding the lock, then releases it and has
 * announce hand the notices to the listeners. save writes on demand under the lock.
 */
#include "PlatformState.h"

#include "DataFile.h"

#include <iostream>

namespace platform {

PlatformState::PlatformState(PlatformData initial, std::string persistPath)
    : m_data(std::move(initial)), m_persistPath(std::move(persistPath)) {}

void PlatformState::addListener(std::shared_ptr<PlatformListener> listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.push_back(std::move(listener));
}

// Without a path there is nothing to write, and that counts as success.
bool PlatformState::save() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_persistPath.empty()) {
        return true;
    }
    std::string error;
    if (!DataFile::save(m_data, m_persistPath, error)) {
        std::cerr << "vantrel-platform: " << error << std::endl;
        return false;
    }
    return true;
}

// The caller holds m_mutex; modify calls this only when f reported a change.
void PlatformState::persistLocked() {
    if (m_persistPath.empty()) {
        return;
    }
    std::string error;
    // A failed write leaves the previous file intact (temp file, then rename) and the state in
    // memory; the next change tries again.
    if (!DataFile::save(m_data, m_persistPath, error)) {
        std::cerr << "vantrel-platform: " << error << std::endl;
    }
}

void PlatformState::announce(const std::vector<StateNotice>& notices) {
    if (notices.empty()) {
        return;
    }
    // The list is copied under the lock and the calls are made outside it, so a listener may read
    // or modify the state without deadlocking. The copied shared pointers keep each listener alive
    // through the calls.
    std::vector<std::shared_ptr<PlatformListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listeners = m_listeners;
    }
    // Notices go out in the order f added them, each to every listener before the next notice
    // starts.
    for (const StateNotice& notice : notices) {
        for (const auto& listener : listeners) {
            switch (notice.kind) {
                case StateNotice::Kind::UserSignIssued:
                    listener->userSignIssued(notice.user);
                    break;
                case StateNotice::Kind::ChatStored:
                    listener->chatStored(notice.post, notice.groupId);
                    break;
                case StateNotice::Kind::EventStored:
                    listener->eventStored(notice.post, notice.groupId);
                    break;
                case StateNotice::Kind::GroupRegistered:
                    listener->groupRegistered(notice.groupId, notice.members);
                    break;
            }
        }
    }
}

}  // namespace platform
