/*
 * Turns the library's error values into Python exceptions whose classes are made on first use. An
 * into_exception overload picks the class for an error and takes its message; raise_pending then
 * fetches that class and sets the Python error. Classes come from a constant table through one
 * slot each, and making a derived class first asks for its base in the same way. Failures are
 * reported as a null pointer with a Python error pending.
 */
#include "exceptions.hpp"

#include <array>
#include <optional>

#include "exception_class.hpp"
#include "frame.hpp"
#include "once.hpp"
#include "ptr.hpp"

namespace tallador::py {
namespace {

// What is needed to make one class. The base is named by its enumerator rather than by pointer,
// since no class object exists when the table is compiled.
struct ClassRecord {
    const char* dotted_name;
    const char* doc;
    std::optional<ExceptionClass> base;  // none: the interpreter's Exception
};

using enum ExceptionClass;

// Indexed by the numeric value of ExceptionClass, so the rows must stay in the order of its
// enumerators. A row moved alone would give a class another's name, text and base.
constexpr std::array<ClassRecord, kExceptionClassCount> kClasses{{
    {"rs_verify.PpuException", "Base class for all exceptions raised by the PPU.", std::nullopt},
    {"rs_verify.UnknownFormat", "Raised when the given PPU does not match any known format.", PpuException},
    {"rs_verify.InvalidLength", "Raised when PPU letters or digraphs are of invalid length.", PpuException},
    {"rs_verify.UnknownLetter", "Raised when the given PPU has letters out of the mapping.", PpuException},
    {"rs_verify.EmptyLetter", "Raised when internal mapping functions encounter an empty letter.", PpuException},
    {"rs_verify.UnknownDigraph", "Raised when the given PPU has digraphs out of the mapping.", PpuException},
    {"rs_verify.EmptyDigraph", "Raised when internal mapping functions encounter an empty digraph.", PpuException},
    {"rs_verify.ParsingError", "Raised when failed to create the numeric representation of the given PPU.",
     PpuException},
    {"rs_verify.VerifierException", "Base class for all exceptions raised by the verifier.", std::nullopt},
    {"rs_verify.EmptyVerifier", "Raised when the given verifier is empty on RUT validation.", VerifierException},
    {"rs_verify.InvalidVerifier", "Raised when the given verifier is invalid on RUT validation.",
     VerifierException},
    {"rs_verify.UnexpectedComputation", "Raised when the verifier computation fails.", VerifierException},
    {"rs_verify.GenerateException", "Base class for all exceptions raised by the RUT generator.", std::nullopt},
    {"rs_verify.InvalidRange", "Raised when the generator given lower bound is greater than upper bound.",
     GenerateException},
    {"rs_verify.InvalidInput", "Raised when generator's given parameters are invalid.", GenerateException},
    {"rs_verify.InsufficientRange", "Raised when the requested amount of RUTs is greater than the available range.",
     GenerateException},
    {"rs_verify.UnexpectedGeneration", "Raised to support unidentified errors during RUT generation.",
     GenerateException},
}};

constexpr std::string_view kDottedPrefix = "rs_verify.";

// Parallel to kClasses: the same index selects the row and its slot.
std::array<OnceSlot, kExceptionClassCount> class_slots;

// Replaces the interpreter's error of a failed creation by the internal
// fault "Failed to initialize new exception type.: <that error>".
void raise_creation_fault() {
    std::string message = "Failed to initialize new exception type.: ";
    // Taking the error also clears it, so PyObject_Str runs with none pending, as the C API
    // requires.
    ptr error(PyErr_GetRaisedException());
    ptr text(error ? PyObject_Str(error.get()) : nullptr);
    const char* description = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
    // Reading the text can itself fail and set a new error, which must go before the internal
    // fault is raised.
    if (description == nullptr) PyErr_Clear();
    // The description points into storage owned by the str object, so it is copied while text is
    // still alive.
    message += description != nullptr ? description : "unknown error";
    raise_internal_fault(message.c_str());
}

PyObject* create_class(ExceptionClass which) {
    const ClassRecord& record = kClasses[static_cast<std::size_t>(which)];
    // Goes back through exception_type, so a base is made before its derived class and shared by
    // them. The recursion is one level deep, as each base named in the table has none itself.
    PyObject* base = record.base ? exception_type(*record.base) : PyExc_Exception;
    // The error from the failed base is already pending and is passed on unwrapped.
    if (base == nullptr) return nullptr;
    PyObject* made = new_exception_class(record.dotted_name, record.doc, base);
    if (made == nullptr) raise_creation_fault();
    return made;
}

}  // namespace

// Cuts the ten characters of the module prefix: rs_verify.InvalidRange gives InvalidRange. The
// view refers to a string literal, so it stays valid for the whole run.
std::string_view exception_name(ExceptionClass which) noexcept {
    return std::string_view(kClasses[static_cast<std::size_t>(which)].dotted_name).substr(kDottedPrefix.size());
}

PyObject* exception_type(ExceptionClass which) {
    return class_slots[static_cast<std::size_t>(which)].get([which] { return create_class(which); });
}

PendingException into_exception(VerifierError&& error) {
    // Indexed by the error's kind, so this list must keep the order of that enumeration; the same
    // holds in the two overloads below.
    constexpr std::array kinds{EmptyVerifier, InvalidVerifier, UnexpectedComputation};
    return {kinds[static_cast<std::size_t>(error.kind)], error.message()};
}

PendingException into_exception(GenerateError&& error) {
    constexpr std::array kinds{InvalidRange, InvalidInput, InsufficientRange, UnexpectedGeneration};
    return {kinds[static_cast<std::size_t>(error.kind)], error.message()};
}

PendingException into_exception(PpuError&& error) {
    constexpr std::array kinds{UnknownFormat, InvalidLength, UnknownLetter, EmptyLetter,
                               UnknownDigraph, EmptyDigraph, ParsingError};
    return {kinds[static_cast<std::size_t>(error.kind)], error.message()};
}

// Returns null on every path, so a caller can return its result directly. If the class or the
// message cannot be made, the error from that step stays pending instead.
PyObject* raise_pending(PendingException&& pending) {
    PyObject* type = exception_type(pending.type);
    if (type == nullptr) return nullptr;
    // Built by length, so a NUL inside the message does not cut it. Bytes that are not UTF-8 make
    // this fail with a decoding error.
    ptr message(PyUnicode_FromStringAndSize(pending.message.data(),
                                            static_cast<Py_ssize_t>(pending.message.size())));
    if (!message) return nullptr;
    PyErr_SetObject(type, message.get());
    return nullptr;
}

}  // namespace tallador::py
