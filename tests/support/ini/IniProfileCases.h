#pragma once

// The cases every form of the INI profile adapter (platform/IniProfile.h) must answer alike: the
// Linux reader/writer and the Windows profile functions. Only ASCII here, so the answers do not
// depend on the ANSI code page; code-page cases live with each form's own tests.

#include <cstddef>

namespace ini_cases {

struct ReadCase {
    const char* name;
    /// The file's bytes; null for a missing file.
    const char* file;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* defaultValue;
    std::size_t bufferChars;
    const wchar_t* expected;
};

inline const ReadCase kReadCases[] = {
    {"missingFileGivesTheDefault", nullptr, L"default", L"user", L"fallback", 260, L"fallback"},
    {"missingSectionGivesTheDefault", "[other]\r\nuser=13900000001\r\n", L"default", L"user",
     L"fallback", 260, L"fallback"},
    {"missingKeyGivesTheDefault", "[default]\r\nmic=m\r\n", L"default", L"user", L"fallback", 260,
     L"fallback"},
    {"emptyValueIsNotTheDefault", "[default]\r\nuser=\r\n", L"default", L"user", L"fallback", 260,
     L""},
    {"readsTheValue", "[default]\r\nurl=http://127.0.0.1:9/\r\n", L"default", L"url", L"", 260,
     L"http://127.0.0.1:9/"},
    {"onlyTheNamedSectionCounts",
     "[other]\r\nuser=wrong\r\n[default]\r\nuser=right\r\n[later]\r\nuser=late\r\n", L"default",
     L"user", L"", 260, L"right"},
    {"namesCompareWithoutCase", "[DeFault]\r\nUSER=13900000001\r\n", L"default", L"user", L"", 260,
     L"13900000001"},
    {"spacesAroundNamesAndValuesAreDropped", "[default]\r\n  user  =  13900000001  \r\n",
     L"default", L"user", L"", 260, L"13900000001"},
    {"quotesAroundTheValueAreDropped", "[default]\r\nmic=\"USB mic\"\r\n", L"default", L"mic", L"",
     260, L"USB mic"},
    {"bareLineFeedsEndLinesToo", "[default]\nuser=a\nmic=b\n", L"default", L"mic", L"", 260, L"b"},
    {"commentLinesAreNoKeys", "[default]\r\n;user=commented\r\nuser=real\r\n", L"default", L"user",
     L"", 260, L"real"},
    {"theFirstOfTwoEqualKeysCounts", "[default]\r\nuser=first\r\nuser=second\r\n", L"default",
     L"user", L"", 260, L"first"},
    {"aLongValueIsCutToTheBuffer", "[default]\r\nmic=abcdefghij\r\n", L"default", L"mic", L"", 5,
     L"abcd"},
    {"theDefaultIsCutToTheBufferToo", nullptr, L"default", L"mic", L"fallback", 4, L"fal"},
    {"aBufferOfOneHoldsNothing", "[default]\r\nmic=abc\r\n", L"default", L"mic", L"", 1, L""},
    {"noBufferGivesNothing", "[default]\r\nmic=abc\r\n", L"default", L"mic", L"", 0, L""},
};

struct WriteCase {
    const char* name;
    /// The file's bytes before the write; null for a missing file.
    const char* before;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    /// The file's bytes after it.
    const char* after;
};

inline const WriteCase kWriteCases[] = {
    {"createsAMissingFile", nullptr, L"default", L"user", L"13900000001",
     "[default]\r\nuser=13900000001\r\n"},
    {"replacesTheValueAndKeepsTheOtherLines",
     "; deployment settings\r\n[default]\r\nurl=http://host/\r\nmic=old\r\n", L"default", L"mic",
     L"new", "; deployment settings\r\n[default]\r\nurl=http://host/\r\nmic=new\r\n"},
    {"addsAKeyAtTheEndOfItsSection", "[default]\r\nurl=u\r\n[other]\r\nx=1\r\n", L"default", L"mic",
     L"m", "[default]\r\nurl=u\r\nmic=m\r\n[other]\r\nx=1\r\n"},
    {"addsAMissingSection", "[other]\r\nx=1\r\n", L"default", L"user", L"u",
     "[other]\r\nx=1\r\n[default]\r\nuser=u\r\n"},
    {"writesAnEmptyValue", "[default]\r\nuser=13900000001\r\n", L"default", L"user", L"",
     "[default]\r\nuser=\r\n"},
};

}  // namespace ini_cases
