#pragma once

#include <objbase.h>

namespace avengine::devices {

/// Joins the calling thread to COM's multithreaded apartment for the guard's lifetime. The
/// library's threads belong to no apartment of their own; a thread the client has already
/// made a single-threaded one stays in it (COM objects work there too), and is not left.
class ComApartment {
public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }

    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    const HRESULT m_result;
};

}  // namespace avengine::devices
