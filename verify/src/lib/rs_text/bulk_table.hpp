// The one style of the entry tables of rs_text's bulk submodules, batch and
// transform: plain spelled-out records.  Each entry has its own
// constexpr ArgumentSpec, made by the maker of its shape of parameters, so
// that a shape is written once; each method record is method<Spec, Entry,
// Doc...>(), whose name, flags and signature come from its ArgumentSpec.  A text
// that many docs share is a Literal written once, joined to each doc.
//
//   inline constexpr ArgumentSpec kRutList = values_spec("rut_list");
//   method<kRutList, rut_list, "Whether each item ...">()
#pragma once

#include <Python.h>

#include <string_view>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"

namespace tallador::py::bulk {

// (values, threads=None): a list, a tuple or an array.
constexpr ArgumentSpec values_spec(std::string_view function) {
    return {.function = function, .parameters = {"values", "threads"}, .required = 1};
}

// (values, out, threads=None): answers written into the buffer `out`.
constexpr ArgumentSpec values_out_spec(std::string_view function) {
    return {.function = function, .parameters = {"values", "out", "threads"}, .required = 2};
}

// (schema, array, threads=None): the two capsules of an Arrow array.
constexpr ArgumentSpec arrow_spec(std::string_view function) {
    return {.function = function, .parameters = {"schema", "array", "threads"}, .required = 2};
}

// (stream, threads=None): the capsule of an Arrow stream.
constexpr ArgumentSpec stream_spec(std::string_view function) {
    return {.function = function, .parameters = {"stream", "threads"}, .required = 1};
}

inline constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

// The method record of the entry `Entry`, named by `Spec` (whose function
// name, a string literal, ends in its NUL), with `Spec`'s signature and `Doc`.
template <const ArgumentSpec& Spec, auto Entry, Literal... Doc>
PyMethodDef method() noexcept {
    return {.ml_name = Spec.function.data(),
            .ml_meth = fastcall<Entry>(),
            .ml_flags = kFlags,
            .ml_doc = doc<Spec, Doc...>()};
}

}  // namespace tallador::py::bulk
