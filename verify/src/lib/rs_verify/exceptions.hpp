// The module's exception classes and the raising of domain errors.
//
// Seventeen classes, each created once per process on first need with the
// dotted name "rs_verify.<Name>" and shared by every module object and
// every interpreter (immutable types, see exception_class.hpp):
//
//   Exception
//    +-- PpuException: UnknownFormat, InvalidLength, UnknownLetter,
//    |                 EmptyLetter, UnknownDigraph, EmptyDigraph, ParsingError
//    +-- VerifierException: EmptyVerifier, InvalidVerifier, UnexpectedComputation
//    +-- GenerateException: InvalidRange, InvalidInput, InsufficientRange,
//                           UnexpectedGeneration
//
// A domain error becomes a PendingException (its class and message) through
// into_exception(), and raise_pending() makes it the current exception with
// the message as the instance's only argument.
#pragma once

#include <Python.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/rut/generator.hpp"
#include "utils/plate/plate.hpp"
#include "utils/rut/verifier.hpp"

namespace tallador::py {

// The classes, in the order in which the module binds (and so creates) them.
enum class ExceptionClass : std::size_t {
    PpuException, UnknownFormat, InvalidLength, UnknownLetter, EmptyLetter, UnknownDigraph,
    EmptyDigraph, ParsingError,
    VerifierException, EmptyVerifier, InvalidVerifier, UnexpectedComputation,
    GenerateException, InvalidRange, InvalidInput, InsufficientRange, UnexpectedGeneration,
};
// The number of classes, one past the last: the size of every table of them.
inline constexpr std::size_t kExceptionClassCount = static_cast<std::size_t>(ExceptionClass::UnexpectedGeneration) + 1;

// The short name ("UnknownFormat") under which the module binds the class.
std::string_view exception_name(ExceptionClass which) noexcept;

// The class object (borrowed), created on first need, or null with the
// internal-fault exception set ("Failed to initialize new exception type.: ...").
PyObject* exception_type(ExceptionClass which);

struct PendingException {
    ExceptionClass type;
    std::string message;
};

PendingException into_exception(VerifierError&& error);
PendingException into_exception(GenerateError&& error);
PendingException into_exception(PpuError&& error);

// Makes `pending` the current exception; returns null for the caller to return.
// Cold, as every path that raises a domain error is.
[[gnu::cold]] PyObject* raise_pending(PendingException&& pending);

template <class Error>
PyObject* raise_error(Error&& error) {
    return raise_pending(into_exception(std::forward<Error>(error)));
}

}  // namespace tallador::py
