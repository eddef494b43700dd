// Argument binding and conversion for the module's callables.
//
// Every parameter may be passed by position or by keyword.  Binding checks,
// in order: too many positional arguments, each keyword (unknown, or given
// twice), then missing required parameters; each failure is a TypeError
// with CPython's usual wording.  The bound arguments are then converted in
// parameter order, and a TypeError of a conversion is rewritten to name the
// parameter: "argument 'ppu': 'int' object is not an instance of 'str'".
#pragma once

#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tallador::py {

// The parameters of one callable, written with designated initialisers:
//   {.function = "generate", .parameters = {"n", "min", "max", "seed"}, .required = 3}
// `owner` is the class of a constructor or method ("Ppu" for
// "Ppu.__new__()"), empty for a module function; `defaults` are the default
// values an optional parameter shows in the signature (empty: None).  The
// members an entry may leave out have initialisers of their own, so that
// the compilers' missing-initialiser warnings keep watch over the others.
struct ArgumentSpec {
    std::string_view owner{};
    std::string_view function;
    std::array<std::string_view, 8> parameters;
    std::size_t required;
    std::array<std::string_view, 8> defaults{};
    // "takes 1 positional argument", in the singular where it is one, as
    // CPython words it; rs_verify's own wording keeps the plural.
    bool singular_count = false;

    // The parameters named, the leading non-empty ones.
    constexpr std::size_t count() const noexcept {
        std::size_t named = 0;
        while (named < parameters.size() && !parameters[named].empty()) ++named;
        return named;
    }
};

// Room for the bound arguments of a call that is not all positional: one
// borrowed object per parameter, null where absent.
template <std::size_t N>
using Bound = std::array<PyObject*, N>;

// Binds a vectorcall (`args` holds `nargs` positional arguments, then one
// value per name of `kwnames`).  False with a TypeError set on failure.
bool bind_arguments(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots);

// Binds a tuple of positional arguments and an optional dict of keywords.
bool bind_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs, PyObject** slots);

// The bound arguments of a vectorcall, one per parameter of `spec` (N of
// them), or null with a TypeError set.  The common call, every parameter by position, is bound
// as it stands: its own `args` are returned, not copied (measured faster,
// see bench/README.md).  Any other call is bound into `slots`.
template <std::size_t N>
inline PyObject* const* bind(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                             Bound<N>& slots) {
    if (kwnames == nullptr && static_cast<std::size_t>(nargs) == N) [[likely]] {
        return args;
    }
    slots.fill(nullptr);
    if (!bind_arguments(spec, args, nargs, kwnames, slots.data())) return nullptr;
    return slots.data();
}

// "'<type>' object is not an instance of '<expected>'" (or "'None' is not an
// instance of ..." for None) as a TypeError; `parameter`, when given, is
// named in front: "argument 'ppu': ...".  Always returns null.
[[gnu::cold]] PyObject* raise_downcast_error(PyObject* object, std::string_view expected,
                                             std::string_view parameter = {});

// Conversions.  Each writes the native value into its last argument and
// returns true, or returns false with an exception set (out-parameters:
// measured faster than an optional result, see bench/README.md).

// A str (or subclass) as its cached UTF-8 form, borrowed for the call.
// A compact ASCII str is its own UTF-8 form, which PyUnicode_AsUTF8AndSize
// would return; it is read in place, without the call.
inline bool to_text(PyObject* object, std::string_view parameter, std::string_view& text) {
    if (!PyUnicode_Check(object)) [[unlikely]] {
        raise_downcast_error(object, "str", parameter);
        return false;
    }
    if (PyUnicode_IS_COMPACT_ASCII(object)) [[likely]] {
        text = std::string_view(static_cast<const char*>(PyUnicode_DATA(object)),
                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(object)));
        return true;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) return false;
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// Any int-like object, through PyLong_AsUnsignedLongLong (after
// PyNumber_Index for a non-int), as to_uint32 describes.
bool to_uint32_general(PyObject* object, std::string_view parameter, std::uint32_t& converted);

// An int (or subclass, so True is 1) or an object with __index__, from 0 to
// 2^32 - 1.  An int of one digit (below 2^30), the common argument, is
// read in place: for it PyLong_AsUnsignedLongLong gives the same value or,
// when negative, the OverflowError that the general path raises.
inline bool to_uint32(PyObject* object, std::string_view parameter, std::uint32_t& converted) {
    if (PyLong_Check(object)) [[likely]] {
        const auto* number = reinterpret_cast<const PyLongObject*>(object);
        if (PyUnstable_Long_IsCompact(number)) [[likely]] {
            const Py_ssize_t value = PyUnstable_Long_CompactValue(number);
            if (value >= 0) [[likely]] {
                converted = static_cast<std::uint32_t>(value);
                return true;
            }
        }
    }
    return to_uint32_general(object, parameter, converted);
}

// An int (or object with __index__) from -2^31 to 2^31 - 1.
bool to_int32(PyObject* object, std::string_view parameter, std::int32_t& converted);

// An int from -2^63 to 2^63 - 1; an absent (null) or None object is "no
// value", nullopt.
bool to_optional_int64(PyObject* object, std::string_view parameter, std::optional<std::int64_t>& converted);

// The `threads` argument of a batch call: absent or None is the automatic
// count (nullopt); an int or an object with __index__, at least 1, is a
// cap, one past what a size_t holds the largest; below 1 is a ValueError,
// anything else (a bool too) a TypeError, each naming `threads`.  None
// costs no call into the interpreter.
bool to_threads(PyObject* object, std::optional<std::size_t>& threads);

// The arguments (n, min, max, seed=None) of generate and of its streamed
// forms, converted in that order.
struct DrawArguments {
    std::int32_t n = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::optional<std::int64_t> seed;
};

inline bool to_draw_arguments(PyObject* const* bound, DrawArguments& asked) {
    return to_int32(bound[0], "n", asked.n) && to_int32(bound[1], "min", asked.min) &&
           to_int32(bound[2], "max", asked.max) && to_optional_int64(bound[3], "seed", asked.seed);
}

}  // namespace tallador::py
