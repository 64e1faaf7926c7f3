/*
 * Lookup helpers and id generation over PlatformData's plain vectors. Each lookup is a linear scan
 * by one string member through findBy and returns a pointer into the vector, which stays valid
 * only until that vector grows or shrinks. Every generated id comes from the one shared counter
 * nextId, and addQuestion keeps drawing from it until the askId is free.
 */
#include "PlatformModel.h"

#include <algorithm>

namespace platform {

namespace {

// The pointer type follows the container's constness, so the const lookups get const pointers from
// the same template. An empty key matches nothing, not even a record whose member is empty too.
template <class Items, class Member>
auto findBy(Items& items, Member member, const std::string& key) {
    using Pointer = decltype(&*items.begin());
    if (key.empty()) {
        return Pointer(nullptr);
    }
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const auto& item) { return item.*member == key; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

User* PlatformData::userById(const std::string& userId) {
    return findBy(users, &User::userId, userId);
}

User* PlatformData::userByPhone(const std::string& phone) {
    return findBy(users, &User::phone, phone);
}

Room* PlatformData::roomById(const std::string& roomId) {
    return findBy(rooms, &Room::roomId, roomId);
}

Live* PlatformData::liveById(const std::string& liveId) {
    return findBy(lives, &Live::liveId, liveId);
}

const User* PlatformData::userById(const std::string& userId) const {
    return findBy(users, &User::userId, userId);
}

const Room* PlatformData::roomById(const std::string& roomId) const {
    return findBy(rooms, &Room::roomId, roomId);
}

const Live* PlatformData::liveById(const std::string& liveId) const {
    return findBy(lives, &Live::liveId, liveId);
}

Question* PlatformData::questionById(const std::string& askId) {
    return findBy(questions, &Question::askId, askId);
}

// An empty userId is refused first, so a room with an empty anchorId never admits an empty user.
bool PlatformData::mayUseRoom(const Room& room, const std::string& userId) {
    if (userId.empty()) {
        return false;
    }
    return room.anchorId == userId || std::find(room.assistantIds.begin(), room.assistantIds.end(),
                                                userId) != room.assistantIds.end();
}

// All kinds of id share nextId: with nextId at 1000, newId(40000) gives "41001" and leaves nextId
// at 1001.
std::string PlatformData::newId(uint64_t base) {
    return std::to_string(base + ++nextId);
}

std::string PlatformData::addQuestion(Question question) {
    // The counter may land on an askId that is already held, so it draws again until no question
    // has it.
    do {
        question.askId = newId(40000);
    } while (questionById(question.askId) != nullptr);
    // For example, two questions already stored for the same liveId give this one orderSum 3.
    if (question.orderSum < 0) {
        question.orderSum = 1 + static_cast<int>(std::count_if(
                                    questions.begin(), questions.end(), [&](const Question& q) {
                                        return q.liveId == question.liveId;
                                    }));
    }
    questions.push_back(question);
    return question.askId;
}

}  // namespace platform
