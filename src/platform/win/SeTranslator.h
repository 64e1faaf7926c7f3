#pragma once

#include <windows.h>

/// Structured (hardware and system) exceptions turned into C++ objects on the main thread. The
/// translator is registered during static initialisation for the thread that runs it and the
/// previous translator is put back at exit. Nothing catches these classes by name; they let a
/// C++ handler further up see what kind of fault it was. No virtual functions.
namespace se_translator {

class exception {
public:
    explicit exception(EXCEPTION_POINTERS* information) : m_information(information) {}
    /// The record and register context of the structured exception; owned by the system.
    EXCEPTION_POINTERS* information() const { return m_information; }

private:
    EXCEPTION_POINTERS* m_information;
};

#define VANTREL_SE_CLASS(name)                                                     \
    class name : public exception {                                                \
    public:                                                                        \
        explicit name(EXCEPTION_POINTERS* information) : exception(information) {} \
    };

VANTREL_SE_CLASS(guard_page)
VANTREL_SE_CLASS(datatype_misalignment)
VANTREL_SE_CLASS(breakpoint)
VANTREL_SE_CLASS(single_step)
VANTREL_SE_CLASS(access_violation)
VANTREL_SE_CLASS(in_page_error)
VANTREL_SE_CLASS(invalid_handle)
VANTREL_SE_CLASS(no_memory)
VANTREL_SE_CLASS(illegal_instruction)
VANTREL_SE_CLASS(noncontinuable_exception)
VANTREL_SE_CLASS(invalid_disposition)
VANTREL_SE_CLASS(array_bounds_exceeded)
VANTREL_SE_CLASS(flt_denormal_operand)
VANTREL_SE_CLASS(flt_divide_by_zero)
VANTREL_SE_CLASS(flt_inexact_result)
VANTREL_SE_CLASS(flt_invalid_operation)
VANTREL_SE_CLASS(flt_overflow)
VANTREL_SE_CLASS(flt_stack_check)
VANTREL_SE_CLASS(flt_underflow)
VANTREL_SE_CLASS(int_divide_by_zero)
VANTREL_SE_CLASS(int_overflow)
VANTREL_SE_CLASS(priv_instruction)
VANTREL_SE_CLASS(stack_overflow)
VANTREL_SE_CLASS(microsoft_cpp)

#undef VANTREL_SE_CLASS

/// True once the translator is registered. Referencing it keeps the registration's object file
/// in a static link, which would otherwise drop it as unreferenced.
bool registeredForMainThread();

}  // namespace se_translator
