#pragma once

#include <string>

/// The bytes of a UTF-8 text in code page 936 (GBK), the encoding the platform expects for the
/// Chinese error descriptions and the trace entries that carry Chinese words. Characters that
/// GBK cannot hold become "?". Thread-safe.
std::string toCodePage936(const std::string& utf8);
