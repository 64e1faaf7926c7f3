#pragma once

// Symbols of the shared library are hidden unless marked; the marked ones form its ABI.
#if defined(_WIN32)
#if defined(IMCORE_BUILDING)
#define IMCORE_API __declspec(dllexport)
#else
#define IMCORE_API __declspec(dllimport)
#endif
#else
#define IMCORE_API __attribute__((visibility("default")))
#endif
