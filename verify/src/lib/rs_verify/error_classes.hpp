// The classes of rs_verify and which one each domain error kind is raised
// as: one mapping, for every entry of rs_verify.
#pragma once

#include <cstddef>

#include "utils/plate/plate.hpp"
#include "utils/rut/generator.hpp"
#include "utils/rut/verifier.hpp"

namespace tallador::py {

// The classes, in the order in which rs_verify binds (and so creates) them.
enum class ExceptionClass : std::size_t {
    PpuException,
    UnknownFormat,
    InvalidLength,
    UnknownLetter,
    EmptyLetter,
    UnknownDigraph,
    EmptyDigraph,
    ParsingError,
    VerifierException,
    EmptyVerifier,
    InvalidVerifier,
    UnexpectedComputation,
    GenerateException,
    InvalidRange,
    InvalidInput,
    InsufficientRange,
    UnexpectedGeneration,
};
// The number of classes, one past the last: the size of every table of them.
inline constexpr std::size_t kExceptionClassCount = static_cast<std::size_t>(ExceptionClass::UnexpectedGeneration) + 1;

// The class of each error kind.  Switches without a default, so that
// -Wswitch names a kind that has none.
constexpr ExceptionClass class_of(VerifierError::Kind kind) noexcept {
    using enum ExceptionClass;
    using Kind = VerifierError::Kind;
    switch (kind) {
        case Kind::EmptyVerifier: return EmptyVerifier;
        case Kind::InvalidVerifier: return InvalidVerifier;
        case Kind::UnexpectedComputation: break;
    }
    return UnexpectedComputation;
}

constexpr ExceptionClass class_of(GenerateError::Kind kind) noexcept {
    using enum ExceptionClass;
    using Kind = GenerateError::Kind;
    switch (kind) {
        case Kind::InvalidRange: return InvalidRange;
        case Kind::InvalidInput: return InvalidInput;
        case Kind::InsufficientRange: return InsufficientRange;
        case Kind::UnexpectedGeneration: break;
    }
    return UnexpectedGeneration;
}

constexpr ExceptionClass class_of(PpuError::Kind kind) noexcept {
    using enum ExceptionClass;
    using Kind = PpuError::Kind;
    switch (kind) {
        case Kind::UnknownFormat: return UnknownFormat;
        case Kind::InvalidLength: return InvalidLength;
        case Kind::UnknownLetter: return UnknownLetter;
        case Kind::EmptyLetter: return EmptyLetter;
        case Kind::UnknownDigraph: return UnknownDigraph;
        case Kind::EmptyDigraph: return EmptyDigraph;
        case Kind::ParsingError: break;
    }
    return ParsingError;
}

}  // namespace tallador::py
