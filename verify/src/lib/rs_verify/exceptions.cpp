/*
 * Describes the exception classes of rs_verify in one constant table and creates each class object
 * when it is first asked for. A request goes from exception_type to the slot of that class, which
 * is given create_class as its maker; create_class reads the record and asks exception_type for
 * the base in turn. Table and slots are both indexed by the value of ExceptionClass, and a
 * compile-time check keeps the table in step with that enum. A failed creation is turned into an
 * internal fault, whose own class is made apart from the table.
 */
#include "lib/rs_verify/exceptions.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "lib/frame/exception_class.hpp"
#include "lib/frame/once.hpp"
#include "lib/frame/ptr.hpp"

namespace tallador::py {
namespace {

struct ClassRecord {
    ExceptionClass which;
    const char* dotted_name;
    const char* doc;
    std::optional<ExceptionClass> base;  // none: the interpreter's Exception
};

using enum ExceptionClass;

// The position of a record is its key: the lookups below index by the enum's value and never
// search for `which`. InvalidRange, for example, has the value 13 and must be the fourteenth
// record.
constexpr ClassRecord kClasses[] = {
    {PpuException, "rs_verify.PpuException", "Base class for all exceptions raised by the PPU.", std::nullopt},
    {UnknownFormat, "rs_verify.UnknownFormat", "Raised when the given PPU does not match any known format.",
     PpuException},
    {InvalidLength, "rs_verify.InvalidLength", "Raised when PPU letters or digraphs are of invalid length.",
     PpuException},
    {UnknownLetter, "rs_verify.UnknownLetter", "Raised when the given PPU has letters out of the mapping.",
     PpuException},
    {EmptyLetter, "rs_verify.EmptyLetter", "Raised when internal mapping functions encounter an empty letter.",
     PpuException},
    {UnknownDigraph, "rs_verify.UnknownDigraph", "Raised when the given PPU has digraphs out of the mapping.",
     PpuException},
    {EmptyDigraph, "rs_verify.EmptyDigraph", "Raised when internal mapping functions encounter an empty digraph.",
     PpuException},
    {ParsingError, "rs_verify.ParsingError",
     "Raised when failed to create the numeric representation of the given PPU.", PpuException},
    {VerifierException, "rs_verify.VerifierException", "Base class for all exceptions raised by the verifier.",
     std::nullopt},
    {EmptyVerifier, "rs_verify.EmptyVerifier", "Raised when the given verifier is empty on RUT validation.",
     VerifierException},
    {InvalidVerifier, "rs_verify.InvalidVerifier", "Raised when the given verifier is invalid on RUT validation.",
     VerifierException},
    {UnexpectedComputation, "rs_verify.UnexpectedComputation", "Raised when the verifier computation fails.",
     VerifierException},
    {GenerateException, "rs_verify.GenerateException", "Base class for all exceptions raised by the RUT generator.",
     std::nullopt},
    {InvalidRange, "rs_verify.InvalidRange", "Raised when the generator given lower bound is greater than upper bound.",
     GenerateException},
    {InvalidInput, "rs_verify.InvalidInput", "Raised when generator's given parameters are invalid.",
     GenerateException},
    {InsufficientRange, "rs_verify.InsufficientRange",
     "Raised when the requested amount of RUTs is greater than the available range.", GenerateException},
    {UnexpectedGeneration, "rs_verify.UnexpectedGeneration",
     "Raised to support unidentified errors during RUT generation.", GenerateException},
};

constexpr std::string_view kDottedPrefix = "rs_verify.";

constexpr const char* kInternalFaultName = "rs_verify.InternalFault";
constexpr const char* kInternalFaultDoc =
    "Raised when the module meets a broken internal invariant or a failure of the system.";

// One record per class, at the class's own index, each under the dotted
// prefix and after its base (so that a base is bound, and made, first).
constexpr bool records_fit_classes() {
    if (std::size(kClasses) != kExceptionClassCount) return false;
    for (std::size_t i = 0; i < std::size(kClasses); ++i) {
        const ClassRecord& record = kClasses[i];
        if (static_cast<std::size_t>(record.which) != i) return false;
        if (!std::string_view(record.dotted_name).starts_with(kDottedPrefix)) return false;
        // The `>=` also refuses a class that names itself as base. As a base has a strictly lower
        // index, the recursion between create_class and exception_type ends and never comes back
        // to a slot still being filled.
        if (record.base && static_cast<std::size_t>(*record.base) >= i) return false;
    }
    return true;
}
// An enumerator added, removed or moved without the same change to kClasses stops the build here.
static_assert(records_fit_classes());

std::array<OnceSlot, kExceptionClassCount> class_slots;

// Replaces the interpreter's error of a failed creation by the internal
// fault "Failed to initialize new exception type.: <that error>".
void raise_creation_fault() {
    std::string message = "Failed to initialize new exception type.: ";
    // Takes the pending error and clears the indicator, so that PyObject_Str runs with no
    // exception set.
    ptr error(PyErr_GetRaisedException());
    ptr text(error ? PyObject_Str(error.get()) : nullptr);
    const char* description = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    // Either the str or its UTF-8 form can fail and set an error of its own; that one is dropped,
    // and the message ends in "unknown error".
    if (description == nullptr) PyErr_Clear();
    // `description` points into the buffer held by `text`, so it is copied while `text` is still
    // alive.
    message += description != nullptr ? description : "unknown error";
    raise_internal_fault(message.c_str());
}

PyObject* create_class(ExceptionClass which) {
    const ClassRecord& record = kClasses[static_cast<std::size_t>(which)];
    PyObject* base = record.base ? exception_type(*record.base) : PyExc_Exception;
    // The fault for a failed base was raised when that base was tried; returning here keeps it
    // from being wrapped a second time.
    if (base == nullptr) return nullptr;
    PyObject* made = new_exception_class(record.dotted_name, record.doc, base);
    if (made == nullptr) raise_creation_fault();
    return made;
}

}  // namespace

std::string_view exception_name(ExceptionClass which) noexcept {
    // "rs_verify.EmptyLetter" gives "EmptyLetter". The prefix check on the table ensures that
    // substr starts within the name and cannot throw, as noexcept requires; the view is of a
    // string literal and stays valid.
    return std::string_view(kClasses[static_cast<std::size_t>(which)].dotted_name).substr(kDottedPrefix.size());
}

PyObject* exception_type(ExceptionClass which) {
    return class_slots[static_cast<std::size_t>(which)].get([which] { return create_class(which); });
}

PyObject* make_internal_fault_class() {
    // Derived from BaseException, so a Python `except Exception` does not catch it. Unlike in
    // create_class, an error met here is left as it is.
    return new_exception_class(kInternalFaultName, kInternalFaultDoc, PyExc_BaseException);
}

const SharedClasses* shared_classes() {
    static SharedClasses shared{};
    shared.internal_fault = internal_fault_type();
    // The caller gets null in place of a struct whose internal_fault is null; the class is asked
    // for again on the next call.
    return shared.internal_fault != nullptr ? &shared : nullptr;
}

}  // namespace tallador::py
