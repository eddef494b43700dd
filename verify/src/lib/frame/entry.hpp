// entry: the one shape of a function that the interpreter calls.
//
// An entry binds its arguments by its ArgumentSpec and hands them to a body
// that reads like an Argument Clinic _impl function: its conversions, its
// domain call and its result.
//
//   constexpr ArgumentSpec kNormalizePpu{.function = "normalize_ppu", .parameters = {"ppu"}, .required = 1};
//
//   PyObject* normalize_ppu(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
//       return entry<kNormalizePpu>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
//           std::string_view ppu;
//           if (!to_text(bound[0], "ppu", ppu)) return nullptr;
//           ...
//       });
//   }
//
// bound[i] is the argument of parameter i, borrowed, null where an optional
// one is absent.  The body runs inside call_frame, so it may throw; it
// returns a new reference or null with an exception set.  A body that needs
// the module (its state) captures it.  Any frame file may use this header.
#pragma once

#include <Python.h>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"

namespace tallador::py {

// A spec names one parameter or more, up to its room, the first `required` of them
// required, and a default only for an optional one.
constexpr bool spec_is_whole(const ArgumentSpec& spec) {
    const std::size_t count = spec.count();
    if (count == 0 || spec.required > count) return false;
    for (std::size_t i = 0; i < spec.parameters.size(); ++i) {
        if (i >= count && !spec.parameters[i].empty()) return false;
        if (i < spec.required && !spec.defaults[i].empty()) return false;
    }
    return true;
}

// A vectorcall or METH_FASTCALL | METH_KEYWORDS entry.
template <const ArgumentSpec& Spec, class Body>
inline PyObject* entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Body&& body) noexcept {
    static_assert(spec_is_whole(Spec));
    return call_frame([&]() -> PyObject* {
        Bound<Spec.count()> slots;
        PyObject* const* bound = bind(Spec, args, nargs, kwnames, slots);
        if (bound == nullptr) [[unlikely]]
            return nullptr;
        return body(bound);
    });
}

// An entry called with a tuple of positional arguments and a dict of
// keywords (or null), as tp_new is.
template <const ArgumentSpec& Spec, class Body>
inline PyObject* tuple_entry(PyObject* args, PyObject* kwargs, Body&& body) noexcept {
    static_assert(spec_is_whole(Spec));
    return call_frame([&]() -> PyObject* {
        Bound<Spec.count()> slots{};
        if (!bind_arguments(Spec, args, kwargs, slots.data())) [[unlikely]]
            return nullptr;
        return body(static_cast<PyObject* const*>(slots.data()));
    });
}

// An entry `Entry` of the fast-call shape as the PyCFunction that a method
// table holds (METH_FASTCALL | METH_KEYWORDS tells the interpreter its
// real shape).
template <auto Entry>
constexpr PyCFunction fastcall() {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry));
}

}  // namespace tallador::py
