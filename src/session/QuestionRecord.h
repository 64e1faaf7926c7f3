#pragma once

#include <string>

/// One viewer question from the question list reply.
/// Kept in the session store's question map, keyed by question id.
struct QuestionRecord {
    std::string askId;
    std::string accountId;
    std::string content;
    std::string askDate;
    std::string avatar;
    std::string acountName;
    std::string reserved;  // sent by no reply we read; kept so the record mirrors the platform's
    int orderSum = 0;
};
