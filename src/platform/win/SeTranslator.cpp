/*
 * Turns Win32 structured exceptions into C++ throws on the thread that runs static initialisation.
 * A file-scope Registration installs translate with _set_se_translator and restores the previous
 * translator when static objects are destroyed. translate throws the class matching the exception
 * code. Every class derives from se_translator::exception, so a single handler for the base
 * catches them all.
 */
#include "platform/win/SeTranslator.h"

#include <eh.h>

namespace se_translator {

namespace {

// The thrown object keeps only the information pointer, not a copy of the record or context.
void translate(unsigned int code, EXCEPTION_POINTERS* information) {
    switch (code) {
        case 0x80000001:
            throw guard_page(information);
        case 0x80000002:
            throw datatype_misalignment(information);
        case 0x80000003:
            throw breakpoint(information);
        case 0x80000004:
            throw single_step(information);
        case 0xC0000005:
            throw access_violation(information);
        case 0xC0000006:
            throw in_page_error(information);
        case 0xC0000008:
            throw invalid_handle(information);
        case 0xC0000017:
            throw no_memory(information);
        case 0xC000001D:
            throw illegal_instruction(information);
        case 0xC0000025:
            throw noncontinuable_exception(information);
        case 0xC0000026:
            throw invalid_disposition(information);
        case 0xC000008C:
            throw array_bounds_exceeded(information);
        case 0xC000008D:
            throw flt_denormal_operand(information);
        case 0xC000008E:
            throw flt_divide_by_zero(information);
        case 0xC000008F:
            throw flt_inexact_result(information);
        case 0xC0000090:
            throw flt_invalid_operation(information);
        case 0xC0000091:
            throw flt_overflow(information);
        case 0xC0000092:
            throw flt_stack_check(information);
        case 0xC0000093:
            throw flt_underflow(information);
        case 0xC0000094:
            throw int_divide_by_zero(information);
        case 0xC0000095:
            throw int_overflow(information);
        case 0xC0000096:
            throw priv_instruction(information);
        case 0xC00000FD:
            throw stack_overflow(information);
        case 0xE06D7363:
            throw microsoft_cpp(information);
        // Any code not matched above is still thrown, as the base class, so every code reaching
        // the translator becomes a C++ exception.
        default:
            throw exception(information);
    }
}

// Registered for the thread that runs static initialisation; the previous translator returns
// when the program exits.
class Registration {
public:
    // _set_se_translator returns the translator it replaces, which is kept for the destructor.
    Registration() : m_previous(_set_se_translator(translate)) {}
    ~Registration() { _set_se_translator(m_previous); }
    // Not copyable, since a copy's destructor would restore the translator a second time.
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

private:
    _se_translator_function m_previous;
};

// Constructed during this file's static initialisation, which is when and where the translator
// gets registered.
const Registration g_registration;

}  // namespace

// Always true: by the time any caller reaches this, static initialisation has already registered
// the translator.
bool registeredForMainThread() {
    return true;
}
}  // namespace se_translator
