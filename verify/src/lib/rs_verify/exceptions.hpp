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
// A domain error is raised by raise_error(): the class of its kind
// (error_classes.hpp) with its message as the instance's only argument.
#pragma once

#include <Python.h>

#include <string_view>

#include "lib/frame/raise.hpp"
#include "lib/rs_verify/error_classes.hpp"

namespace tallador::py {

// The short name ("UnknownFormat") under which the module binds the class.
std::string_view exception_name(ExceptionClass which) noexcept;

// The class object (borrowed), created on first need, or null with the
// internal-fault exception set ("Failed to initialize new exception type.: ...").
PyObject* exception_type(ExceptionClass which);

// Raises `error`, a domain error, as its kind's class; returns null.
template <class Error>
[[gnu::cold]] PyObject* raise_error(const Error& error) {
    return raise_as(exception_type(class_of(error.kind)), error.message());
}

// The internal fault, made if need be, for rs_text; null with an exception set.
const SharedClasses* shared_classes();

}  // namespace tallador::py
