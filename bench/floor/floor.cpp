// bench_floor: the floor that the benchmark measures rs_verify against.
//
// Each function has the calling convention of its rs_verify namesake
// (METH_FASTCALL | METH_KEYWORDS, bound with PyCMethod_New to this module),
// binds its arguments by the same rules (every parameter by position, the
// common call taking a direct path, keywords bound by name with the same
// checks) and converts them with the same interpreter calls, then does
// trivial work and builds a result of the same kind:
//
//   calculate_verifier(digits)        a cached one-character str
//   validate_rut(digits, verifier)    True
//   normalize_ppu(ppu)                a new six-character str
//   ppu_to_numeric(ppu)               a new int of a plate's magnitude
//   generate(n, min, max, seed=None)  a list of n dicts {"correlative", "verifier"},
//                                     the correlatives from [min, max] in a
//                                     random order
//   is_valid(text)                    True: a str -> bool call, as tallador.rut.is_valid
//   compact(text)                     a new nine-character str: a str -> str call
//   format(text)                      a new twelve-character str
//   calc_check_digit(text)            a cached one-character str
//   Plate(ppu)                        a minimal heap type holding two owned
//                                     strings, built through tp_new; .complete
//                                     and repr() build a new str of the length
//                                     that Ppu gives for " BB1234 "
//
// The binding and the conversions are written here again, plainly, rather
// than taken from the module's frame: a floor that shared the frame's code
// would hide a slow conversion in it.
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

// ---- binding ---------------------------------------------------------------

struct Signature {
    // Display already carries the parentheses because the error messages print it as it stands, as
    // in "generate() takes from 3 to 4 positional arguments but 5 were given".
    const char* display;  // "generate()"
    // Names beyond count stay empty views. Loops stop at count, so a keyword spelled "" can't
    // match one of them.
    std::array<std::string_view, 4> names;
    std::size_t count;
    // The first `required` names are the mandatory ones, so optional parameters must come last, as
    // seed does in kGenerate.
    std::size_t required;
};

// Sets the TypeError and returns false in every case, so a binder can return its result directly.
// Only positional arguments are counted in `given`; keywords are judged one by one in
// bind_keyword.
bool fail_too_many(const Signature& signature, Py_ssize_t given) {
    const char* was = given == 1 ? "was" : "were";
    if (signature.required < signature.count) {
        PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given",
                     signature.display, signature.required, signature.count, given, was);
    } else {
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", signature.display,
                     signature.count, given, was);
    }
    return false;
}

// Finds the parameter by a linear scan over the names and stores the value in its slot as a
// borrowed reference. The slots must have been null before binding began, since a null slot is
// what marks a parameter as not given yet.
bool bind_keyword(const Signature& signature, PyObject* key, PyObject* value, PyObject** slots) {
    if (!PyUnicode_Check(key)) {
        PyErr_Format(PyExc_TypeError, "%s keywords must be strings", signature.display);
        return false;
    }
    Py_ssize_t size = 0;
    const char* name = PyUnicode_AsUTF8AndSize(key, &size);
    if (name == nullptr) return false;
    const std::string_view keyword(name, static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < signature.count; ++i) {
        if (signature.names[i] != keyword) continue;
        // A filled slot means the parameter came by position or by an earlier keyword: generate(1,
        // n=2) finds slot 0 taken and fails here.
        if (slots[i] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", signature.display, name);
            return false;
        }
        slots[i] = value;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%s'", signature.display, name);
    return false;
}

// Collects every missing name before raising, so one message lists them all: generate(5) gives
// "generate() missing 2 required positional arguments: 'min', 'max'". It returns false always,
// with the error set.
bool fail_missing(const Signature& signature, PyObject* const* slots) {
    std::size_t missing = 0;
    std::string names;
    for (std::size_t i = 0; i < signature.required; ++i) {
        if (slots[i] != nullptr) continue;
        if (missing++ > 0) names += ", ";
        names.append("'").append(signature.names[i]).append("'");
    }
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional argument%s: %s", signature.display, missing,
                 missing == 1 ? "" : "s", names.c_str());
    return false;
}

// Looks only at the required slots. An optional parameter that was not given stays null, and its
// converter has to accept that.
bool check_required(const Signature& signature, PyObject* const* slots) {
    for (std::size_t i = 0; i < signature.required; ++i) {
        if (slots[i] == nullptr) return fail_missing(signature, slots);
    }
    return true;
}

// Expects slots filled with nulls and at least signature.count long. Positions are bound first,
// then keywords, then the check for missing ones, so a call with several mistakes reports the
// first in that order.
bool bind_general(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                  PyObject** slots) {
    // This must come before the copy below, which would otherwise write past the end of slots.
    if (static_cast<std::size_t>(nargs) > signature.count) return fail_too_many(signature, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        // In the fastcall convention the keyword values follow the positional ones in args. For
        // generate(1, min=0, max=9), nargs is 1 and kwnames is ("min", "max"), so the values are
        // args[1] and args[2].
        if (!bind_keyword(signature, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], slots)) return false;
    }
    return check_required(signature, slots);
}

// N is the number of slots of the caller and has to be at least signature.count. The slots receive
// borrowed references, which live as long as the caller's arguments, that is, for the whole call.
template <std::size_t N>
bool bind(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
          std::array<PyObject*, N>& slots) {
    // The direct path needs every parameter by position, optional ones included: generate(n, min,
    // max) has three arguments for four slots and goes through bind_general.
    if (kwnames == nullptr && static_cast<std::size_t>(nargs) == N && signature.count == N) {
        for (std::size_t i = 0; i < N; ++i) slots[i] = args[i];
        return true;
    }
    // The callers leave the array uninitialised. The direct path overwrites every slot, but the
    // general one reads slots to find duplicates and missing arguments, so they must be null
    // first.
    slots.fill(nullptr);
    return bind_general(signature, args, nargs, kwnames, slots.data());
}

// The tuple-and-dict form, for tp_new.
bool bind_tuple(const Signature& signature, PyObject* args, PyObject* kwargs, PyObject** slots) {
    const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (static_cast<std::size_t>(nargs) > signature.count) return fail_too_many(signature, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = PyTuple_GET_ITEM(args, i);
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // kwargs is null when the call has no keywords. PyDict_Next lends its references, and the dict
    // must not change during the walk; bind_keyword only reads from it.
    while (kwargs != nullptr && PyDict_Next(kwargs, &position, &key, &value)) {
        if (!bind_keyword(signature, key, value, slots)) return false;
    }
    return check_required(signature, slots);
}

// ---- conversions -----------------------------------------------------------

// Rewrites a pending TypeError (exactly that class) to name the parameter.
void name_parameter(const char* parameter) {
    // An OverflowError, or any other exception that is not a TypeError, stays pending as it is.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    // This clears the pending error and hands over a reference, so each path below must either
    // give it back or release it.
    PyObject* original = PyErr_GetRaisedException();
    // The match above also accepts subclasses. Those are put back unchanged, since rebuilding them
    // as a plain TypeError would lose their class.
    if (!Py_IS_TYPE(original, reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(original);
        return;
    }
    PyObject* message = PyUnicode_FromFormat("argument '%s': %S", parameter, original);
    PyObject* rewritten = message ? PyObject_CallOneArg(PyExc_TypeError, message) : nullptr;
    Py_XDECREF(message);
    // If building the message or the exception failed, the error from that failure is already
    // pending and is left to replace the original.
    if (rewritten != nullptr) {
        // PyException_GetCause returns a new reference and PyException_SetCause takes it over, so
        // nothing has to be released here.
        if (PyObject* cause = PyException_GetCause(original)) PyException_SetCause(rewritten, cause);
        PyErr_SetRaisedException(rewritten);
    }
    Py_DECREF(original);
}

// The view points into the UTF-8 buffer that the str object keeps, so it is valid only while that
// object lives. On failure an exception is set and text is left untouched.
bool to_text(PyObject* object, const char* parameter, std::string_view& text) {
    if (!PyUnicode_Check(object)) {
        if (object == Py_None) {
            PyErr_Format(PyExc_TypeError, "argument '%s': 'None' is not an instance of 'str'", parameter);
        } else {
            PyErr_Format(PyExc_TypeError, "argument '%s': '%T' object is not an instance of 'str'", parameter, object);
        }
        return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    // A str can still fail here: a lone surrogate has no UTF-8 encoding and raises
    // UnicodeEncodeError.
    if (data == nullptr) return false;
    text = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// Accepts an int, or an object with __index__, from 0 to 4294967295. On failure an exception is
// set and value keeps what it held.
bool to_uint32(PyObject* object, const char* parameter, std::uint32_t& value) {
    unsigned long long wide = 0;
    if (PyLong_Check(object)) {
        wide = PyLong_AsUnsignedLongLong(object);
    } else {
        // PyLong_AsUnsignedLongLong takes only int objects and does not call __index__ itself, so
        // other objects are turned into an int first. That gives a new reference, released once it
        // is read.
        PyObject* index = PyNumber_Index(object);
        if (index == nullptr) {
            name_parameter(parameter);
            return false;
        }
        wide = PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
    }
    // All bits set is both the error mark and the value of 2^64 - 1, so only PyErr_Occurred tells
    // them apart. A negative int ends here with an OverflowError, which name_parameter leaves
    // alone.
    if (wide == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        name_parameter(parameter);
        return false;
    }
    // 4294967295 passes and 4294967296 does not; without this test the cast below would turn the
    // latter into 0.
    if (wide > 0xFFFFFFFFull) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    value = static_cast<std::uint32_t>(wide);
    return true;
}

// PyLong_AsLong calls __index__ by itself, so no separate step is needed as in to_uint32. As -1 is
// a valid value too, an error is recognised only together with PyErr_Occurred.
bool to_int32(PyObject* object, const char* parameter, std::int32_t& value) {
    const long wide = PyLong_AsLong(object);
    if (wide == -1 && PyErr_Occurred()) {
        name_parameter(parameter);
        return false;
    }
    // Needed where long has 64 bits. Where it has 32, PyLong_AsLong has already raised the
    // OverflowError.
    if (wide < INT32_MIN || wide > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
        return false;
    }
    value = static_cast<std::int32_t>(wide);
    return true;
}

// An absent or None seed is no seed.
bool to_optional_int64(PyObject* object, const char* parameter, bool& given, std::int64_t& value) {
    // The flag keeps a seed of 0 apart from no seed. A null object is the slot that bind left
    // empty when the argument was omitted.
    given = object != nullptr && object != Py_None;
    if (!given) return true;
    const long long wide = PyLong_AsLongLong(object);
    if (wide == -1 && PyErr_Occurred()) {
        name_parameter(parameter);
        return false;
    }
    value = wide;
    return true;
}

// ---- the functions ---------------------------------------------------------

constexpr Signature kCalculateVerifier{"calculate_verifier()", {"digits"}, 1, 1};
constexpr Signature kValidateRut{"validate_rut()", {"digits", "verifier"}, 2, 2};
constexpr Signature kNormalizePpu{"normalize_ppu()", {"ppu"}, 1, 1};
constexpr Signature kPpuToNumeric{"ppu_to_numeric()", {"ppu"}, 1, 1};
constexpr Signature kGenerate{"generate()", {"n", "min", "max", "seed"}, 4, 3};
// The keyword that a caller may use here is number, as in the three signatures below:
// is_valid(text="1") is refused as an unexpected keyword.
constexpr Signature kIsValid{"is_valid()", {"number"}, 1, 1};
constexpr Signature kCompact{"compact()", {"number"}, 1, 1};
constexpr Signature kFormat{"format()", {"number"}, 1, 1};
constexpr Signature kCalcCheckDigit{"calc_check_digit()", {"number"}, 1, 1};
constexpr Signature kPlateNew{"Plate.__new__()", {"ppu"}, 1, 1};

// The global keeps its own reference for the life of the process. Functions that return it must
// hand out a new one with Py_NewRef, or the count would drop with each call.
PyObject* cached_character = nullptr;  // "5", made when the module runs

// The argument goes through binding and conversion, so a wrong type or range raises, but the
// result does not depend on its value.
PyObject* calculate_verifier(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kCalculateVerifier, args, nargs, kwnames, bound)) return nullptr;
    std::uint32_t digits = 0;
    if (!to_uint32(bound[0], "digits", digits)) return nullptr;
    return Py_NewRef(cached_character);
}

// Converts digits before verifier, so when both are bad the error is about digits. The two are not
// compared with each other.
PyObject* validate_rut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 2> bound;
    if (!bind(kValidateRut, args, nargs, kwnames, bound)) return nullptr;
    std::uint32_t digits = 0;
    if (!to_uint32(bound[0], "digits", digits)) return nullptr;
    std::string_view verifier;
    if (!to_text(bound[1], "verifier", verifier)) return nullptr;
    Py_RETURN_TRUE;
}

PyObject* normalize_ppu(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kNormalizePpu, args, nargs, kwnames, bound)) return nullptr;
    std::string_view ppu;
    if (!to_text(bound[0], "ppu", ppu)) return nullptr;
    return PyUnicode_FromStringAndSize("BCD012", 6);
}

PyObject* ppu_to_numeric(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kPpuToNumeric, args, nargs, kwnames, bound)) return nullptr;
    std::string_view ppu;
    if (!to_text(bound[0], "ppu", ppu)) return nullptr;
    return PyLong_FromUnsignedLong(5681234);
}

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kIsValid, args, nargs, kwnames, bound)) return nullptr;
    // Something that is not a str gives False rather than the TypeError that to_text would raise.
    // A str that can't be encoded still raises below.
    if (!PyUnicode_Check(bound[0])) Py_RETURN_FALSE;
    std::string_view text;
    if (!to_text(bound[0], "number", text)) return nullptr;
    Py_RETURN_TRUE;
}

PyObject* compact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kCompact, args, nargs, kwnames, bound)) return nullptr;
    std::string_view text;
    if (!to_text(bound[0], "number", text)) return nullptr;
    return PyUnicode_FromStringAndSize("123456785", 9);
}

PyObject* format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kFormat, args, nargs, kwnames, bound)) return nullptr;
    std::string_view text;
    if (!to_text(bound[0], "number", text)) return nullptr;
    return PyUnicode_FromStringAndSize("12.345.678-5", 12);
}

PyObject* calc_check_digit(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 1> bound;
    if (!bind(kCalcCheckDigit, args, nargs, kwnames, bound)) return nullptr;
    std::string_view text;
    if (!to_text(bound[0], "number", text)) return nullptr;
    return Py_NewRef(cached_character);
}

// n dicts, the verifiers cycling through the cached one-character strs.  The
// correlatives come from [min, max] in a random order, as a real draw's do:
// the interpreter makes an int by a path chosen by its size (a cached small
// int, one digit or two), so ints in ascending order would spare the floor
// the branch misses and the mixed allocations that the same values in a
// random order cost (10 to 16% of the floor at n = 10^3).  A xorshift
// generator gives them for a few shifts a value, scaled onto the range by a
// multiply, with no division.
PyObject* record_list(std::int32_t n, std::int32_t min, std::int32_t max) {
    if (n <= 0 || min < 0 || max < min) {
        PyErr_SetString(PyExc_ValueError, "need n > 0 and 0 <= min <= max");
        return nullptr;
    }
    PyObject* correlative_key = PyUnicode_FromStringAndSize("correlative", 11);
    PyObject* verifier_key = PyUnicode_FromStringAndSize("verifier", 8);
    // If either key could not be made the list stays null, the loop does not start, and the
    // releases at the end serve this case too.
    PyObject* list = correlative_key && verifier_key ? PyList_New(n) : nullptr;
    // Widened before the addition, since max - min + 1 can reach 2^31, which an int32 can't hold.
    const std::uint64_t range = std::uint64_t(max) - std::uint64_t(min) + 1;
    // Any start but zero works: xorshift maps zero to itself and would then give min for ever. The
    // start is fixed, so the same arguments give the same correlatives in each call.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    std::size_t verifier_index = 0;
    for (Py_ssize_t i = 0; list != nullptr && i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The upper 32 bits, read as a fraction of 2^32, are scaled to 0..range-1. With min 100,
        // range 10 and upper bits 0x80000000 the product is 5 * 2^32, so the value is 105. The
        // product stays below 2^63 and can't overflow.
        const auto value = static_cast<unsigned long>(std::uint64_t(min) + (((state >> 32) * range) >> 32));
        // Stepped before use, so the first record gets "1", the tenth "K" (index 10) and the
        // eleventh "0".
        verifier_index = verifier_index == 10 ? 0 : verifier_index + 1;
        PyObject* record = PyDict_New();
        // Each step runs only if the one before it succeeded, so a single test of `filled` covers
        // every failure, and the releases must accept null.
        PyObject* correlative = record ? PyLong_FromUnsignedLong(value) : nullptr;
        PyObject* verifier = correlative ? PyUnicode_FromOrdinal("0123456789K"[verifier_index]) : nullptr;
        const bool filled = verifier && PyDict_SetItem(record, correlative_key, correlative) == 0 &&
                            PyDict_SetItem(record, verifier_key, verifier) == 0;
        // PyDict_SetItem takes its own references, so these two are released whether or not the
        // record was filled.
        Py_XDECREF(correlative);
        Py_XDECREF(verifier);
        if (!filled) {
            Py_XDECREF(record);
            // The list may be partly filled here. Slots not set yet are null, which the list's
            // deallocation accepts.
            Py_CLEAR(list);
            break;
        }
        // Takes over the reference to record, so it must not be released after this.
        PyList_SET_ITEM(list, i, record);
    }
    Py_XDECREF(correlative_key);
    Py_XDECREF(verifier_key);
    return list;
}

// Converts the arguments from left to right and stops at the first failure. The seed is checked
// and converted like the rest, but does not change the records.
PyObject* generate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    std::array<PyObject*, 4> bound;
    if (!bind(kGenerate, args, nargs, kwnames, bound)) return nullptr;
    std::int32_t n = 0, min = 0, max = 0;
    if (!to_int32(bound[0], "n", n) || !to_int32(bound[1], "min", min) || !to_int32(bound[2], "max", max)) {
        return nullptr;
    }
    bool seeded = false;
    std::int64_t seed = 0;
    if (!to_optional_int64(bound[3], "seed", seeded, seed)) return nullptr;
    return record_list(n, min, max);
}

// ---- Plate: a minimal heap type holding two owned strings ------------------

struct PlateObject {
    // The header must come first, because as_plate casts between PyObject and PlateObject
    // pointers.
    PyObject_HEAD
    std::string raw;
    // The interpreter allocates the object as raw zeroed memory and runs no C++ constructor or
    // destructor. plate_new therefore constructs both strings in place and plate_dealloc destroys
    // them by hand; a member added here needs both steps.
    std::string normalized;
};

constexpr std::string_view kPlateRepr =
    "Ppu(raw=' BB1234 ', normalized='BB1234', numeric='5681234', verifier='2', complete='BB1234-2', "
    "format='LLNNNN')";

PlateObject* as_plate(PyObject* self) { return reinterpret_cast<PlateObject*>(self); }

// Makes everything that can throw before the object exists. Once tp_alloc succeeds only string
// moves remain, which do not throw, so plate_dealloc never meets a string that was not
// constructed.
PyObject* plate_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Set to null here because bind_tuple, unlike bind, does not clear the slots.
    PyObject* slots[1] = {nullptr};
    if (!bind_tuple(kPlateNew, args, kwargs, slots)) return nullptr;
    std::string_view raw;
    if (!to_text(slots[0], "ppu", raw)) return nullptr;
    try {
        std::string raw_copy(raw);
        std::string normalized("BB1234");
        PyObject* self = type->tp_alloc(type, 0);
        if (self == nullptr) return nullptr;
        new (&as_plate(self)->raw) std::string(std::move(raw_copy));
        new (&as_plate(self)->normalized) std::string(std::move(normalized));
        return self;
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// The order matters: the strings go while their memory is still there, and the type is released
// last. Each instance of a heap type holds a reference to its type, and dropping it earlier could
// free the type before tp_free is read from it.
void plate_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    as_plate(self)->raw.~basic_string();
    as_plate(self)->normalized.~basic_string();
    type->tp_free(self);
    Py_DECREF(type);
}

// Relies on normalized holding at least six bytes, which plate_new ensures by always storing
// "BB1234". The eight bytes are "BB1234-2"; no terminator is needed, as the length is passed.
PyObject* plate_complete(PyObject* self, void*) {
    char complete[8];
    std::memcpy(complete, as_plate(self)->normalized.data(), 6);
    complete[6] = '-';
    complete[7] = '2';
    return PyUnicode_FromStringAndSize(complete, 8);
}

PyObject* plate_repr(PyObject*) {
    return PyUnicode_FromStringAndSize(kPlateRepr.data(), static_cast<Py_ssize_t>(kPlateRepr.size()));
}

// A null setter makes the attribute read-only, and the empty entry ends the table.
PyGetSetDef plate_getset[] = {
    {.name = "complete", .get = plate_complete, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {},
};

PyType_Slot plate_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(plate_new)},
    {Py_tp_repr, reinterpret_cast<void*>(plate_repr)},
    {Py_tp_getset, plate_getset},
    {Py_tp_dealloc, reinterpret_cast<void*>(plate_dealloc)},
    {0, nullptr},
};

// Without Py_TPFLAGS_BASETYPE the type can't be subclassed, so plate_new only ever allocates a
// PlateObject. It does not take part in garbage collection, which is fine while its members hold
// no Python references.
PyType_Spec plate_type_def = {
    .name = "bench_floor.Plate",
    .basicsize = static_cast<int>(sizeof(PlateObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = plate_slots,
};

// ---- the module ------------------------------------------------------------

template <auto Entry>
PyCFunction fastcall() {
    // The four-parameter functions do not have PyCFunction's type. The interpreter casts the
    // pointer back according to the flags, so each record must keep METH_FASTCALL | METH_KEYWORDS.
    // The step through void (*)() avoids the compiler's warning about mismatched function types.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Entry));
}

// Function objects keep a pointer to their record, so the table must outlive them and can't be a
// local. It is walked by a range loop and so needs no null entry at its end.
PyMethodDef function_records[] = {
    {"calculate_verifier", fastcall<calculate_verifier>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"validate_rut", fastcall<validate_rut>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"normalize_ppu", fastcall<normalize_ppu>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"ppu_to_numeric", fastcall<ppu_to_numeric>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"generate", fastcall<generate>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"is_valid", fastcall<is_valid>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"compact", fastcall<compact>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"format", fastcall<format>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
    {"calc_check_digit", fastcall<calc_check_digit>(), METH_FASTCALL | METH_KEYWORDS, nullptr},
};

// Runs each time a module object is executed. It returns 0, or -1 with an exception set, which
// makes the import fail.
int exec_floor(PyObject* module) {
    // A second execution in the same process reuses the character instead of overwriting the
    // reference.
    if (cached_character == nullptr) {
        cached_character = PyUnicode_FromOrdinal('5');
        if (cached_character == nullptr) return -1;
    }
    PyObject* module_name = PyModule_GetNameObject(module);
    if (module_name == nullptr) return -1;
    for (PyMethodDef& record : function_records) {
        PyObject* function = PyCMethod_New(&record, module, module_name, nullptr);
        // PyModule_Add takes over the reference to function even when it fails, so only
        // module_name is left to release.
        if (function == nullptr || PyModule_Add(module, record.ml_name, function) < 0) {
            Py_DECREF(module_name);
            return -1;
        }
    }
    Py_DECREF(module_name);
    // A null type needs no test of its own: PyModule_Add returns -1 and keeps the exception that
    // is already pending.
    return PyModule_Add(module, "Plate", PyType_FromModuleAndSpec(module, &plate_type_def, nullptr));
}

// The slots are why the module is initialised in two phases: exec_floor fills it after the import
// system has created it. The second entry says that importing it need not turn the GIL on in a
// free-threaded build.
PyModuleDef_Slot floor_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_floor)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef floor_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "bench_floor",
    .m_doc = "The floor of a C call, for the benchmark of rs_verify.",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = floor_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

// Returns the definition, not a finished module; the import system creates the module from it and
// then runs the slots.
PyMODINIT_FUNC PyInit_bench_floor() { return PyModuleDef_Init(&floor_module); }
