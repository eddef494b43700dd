// The submodule `draws` of rs_text: distinct numbers chosen by the draws of
// a random generator that the caller keeps, for tallador.faker.
//
//   DistinctDraws(low, high)
//       the numbers from low to high, none given twice
//   DistinctDraws.take(word) -> int | None
//       the number of a draw of 64 bits, as random.getrandbits(64) makes
//       it; None once every number has been given
//   DistinctDraws.take_rut(word, dotted=False) -> str | None
//       that number as a RUT: "12345678-5", or "12.345.678-5"
//   len(DistinctDraws)
//       the numbers given since the drawing started (or started over)
//
// utils/random/distinct_draws.hpp says how a draw picks its number and when
// the drawing starts over.  A call takes the object's critical section (on
// a free-threaded build), so threads sharing one take distinct numbers.
#include <Python.h>

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "utils/random/distinct_draws.hpp"
#include "utils/rut/verifier.hpp"
#include "utils/write/rut_rows.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kNew{.owner = "DistinctDraws",
                            .function = "__new__",
                            .parameters = {"low", "high"},
                            .required = 2,
                            .singular_count = true};
constexpr ArgumentSpec kTake{
    .owner = "DistinctDraws", .function = "take", .parameters = {"word"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kTakeRut{.owner = "DistinctDraws",
                                .function = "take_rut",
                                .parameters = {"word", "dotted"},
                                .required = 1,
                                .defaults = {"", "False"},
                                .singular_count = true};

struct DrawsObject {
    PyObject_HEAD
    DistinctDraws draws;
};

DistinctDraws& draws_of(PyObject* self) noexcept { return reinterpret_cast<DrawsObject*>(self)->draws; }

// A draw of 64 bits (an int, or an object with __index__, from 0 to
// 2^64 - 1); the interpreter's OverflowError beyond, a TypeError naming
// `word` for anything else.
bool to_word(PyObject* object, std::uint64_t& word) {
    ptr index(PyNumber_Index(object));
    if (!index) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
        PyErr_Clear();
        raise_downcast_error(object, "int", "word");
        return false;
    }
    word = PyLong_AsUnsignedLongLong(index.get());
    return !(word == ~std::uint64_t{0} && PyErr_Occurred());
}

// The number of the draw `drawn` taken from `self` under its critical
// section; none, with no exception set, when every number is taken.
bool take_number(PyObject* self, PyObject* drawn, std::optional<std::uint32_t>& number) {
    std::uint64_t word = 0;
    if (!to_word(drawn, word)) return false;
    bool no_memory = false;
    Py_BEGIN_CRITICAL_SECTION(self);
    try {
        number = draws_of(self).take(word);
    } catch (const std::bad_alloc&) {  // caught here, so that the section is left
        no_memory = true;
    }
    Py_END_CRITICAL_SECTION();
    if (no_memory) PyErr_NoMemory();
    return !no_memory;
}

PyObject* take(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kTake>(args, nargs, kwnames, [self](PyObject* const* bound) -> PyObject* {
        std::optional<std::uint32_t> number;
        if (!take_number(self, bound[0], number)) return nullptr;
        return number ? PyLong_FromUnsignedLong(*number) : Py_NewRef(Py_None);
    });
}

PyObject* take_rut(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kTakeRut>(args, nargs, kwnames, [self](PyObject* const* bound) -> PyObject* {
        const int dotted = bound[1] == nullptr ? 0 : PyObject_IsTrue(bound[1]);
        if (dotted < 0) return nullptr;
        std::optional<std::uint32_t> number;
        if (!take_number(self, bound[0], number)) return nullptr;
        if (!number) return Py_NewRef(Py_None);
        const DrawnRut rut{*number, compute_verifier(*number)};
        std::array<char, kMaxRowBytes> row;
        const char* end = write_rows(row.data(), {&rut, 1}, {RowFormat::Plain, dotted != 0});
        return ascii_str({row.data(), static_cast<std::size_t>(end - row.data()) - 1});  // without its "\n"
    });
}

PyObject* construct(PyTypeObject* type, PyObject* const* bound) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (!to_uint32(bound[0], "low", low) || !to_uint32(bound[1], "high", high)) return nullptr;
    if (high < low) {
        PyErr_Format(PyExc_ValueError, "argument 'high' must be at least low (%R), not %R", bound[0], bound[1]);
        return nullptr;
    }
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    new (&draws_of(self)) DistinctDraws(low, high);
    return self;
}

PyObject* draws_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return tuple_entry<kNew>(args, kwargs, [type](PyObject* const* bound) { return construct(type, bound); });
}

void draws_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    draws_of(self).~DistinctDraws();
    type->tp_free(self);
    Py_DECREF(type);
}

Py_ssize_t draws_length(PyObject* self) {
    Py_ssize_t taken = 0;
    Py_BEGIN_CRITICAL_SECTION(self);
    taken = static_cast<Py_ssize_t>(draws_of(self).taken());
    Py_END_CRITICAL_SECTION();
    return taken;
}

constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef draws_methods[] = {
    {.ml_name = "take",
     .ml_meth = fastcall<take>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kTake, ""
                          "The number of the draw `word`, 64 random bits such as random.getrandbits(64) gives:\n"
                          "the word scaled onto the range, unless that number was given before, and then another\n"
                          "that the word alone picks. None once every number of the range has been given. A\n"
                          "word drawn before (its generator re-seeded) starts the drawing over.">()},
    {.ml_name = "take_rut",
     .ml_meth = fastcall<take_rut>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kTakeRut, ""
                             "The number that take(word) gives, as a RUT with its check character:\n"
                             "'12345678-5', or with dotted=True '12.345.678-5'; None as take() gives it.">()},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot draws_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(draws_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(draws_dealloc)},
    {Py_sq_length, reinterpret_cast<void*>(draws_length)},
    {Py_tp_methods, draws_methods},
    {Py_tp_doc, const_cast<char*>(doc<kNew, ""
                                            "The numbers from low to high (0 to 2**32 - 1), each given once, in the\n"
                                            "order that the draws of a random generator the caller keeps choose.">())},
    {0, nullptr},
};

PyType_Spec draws_spec = {
    .name = "tallador.core.impl.rs_text.draws.DistinctDraws",
    .basicsize = sizeof(DrawsObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = draws_slots,
};

}  // namespace

bool add_draws(PyObject* module) {
    ptr type(PyType_FromModuleAndSpec(module, &draws_spec, nullptr));
    if (!type) return false;
    PyMethodDef none[] = {{nullptr, nullptr, 0, nullptr}};
    ptr draws = new_submodule(module, "draws", nullptr, module, std::span<PyMethodDef>(none, 0));
    return draws && PyModule_AddObjectRef(draws.get(), "DistinctDraws", type.get()) == 0;
}

}  // namespace tallador::py
