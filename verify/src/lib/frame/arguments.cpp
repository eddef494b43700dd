/*
 * Matches the arguments of a Python call to the slots of an ArgumentSpec and turns bound objects
 * into native integers. Both bind_arguments overloads take the same path: positional arguments
 * fill the leading slots, keywords fill slots by name, and a last pass looks for required slots
 * still null. The slots must therefore be null on entry, with room for spec.count() pointers, and
 * they hold borrowed references that live only as long as the caller's arguments. A failed step
 * returns false with a Python exception pending, so callers must stop there and not make further
 * interpreter calls as if nothing had happened.
 */
#include "lib/frame/arguments.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "lib/frame/ptr.hpp"
#include "lib/frame/raise.hpp"

namespace tallador::py {
namespace {

std::string display_name(const ArgumentSpec& spec) {
    std::string name;
    if (!spec.owner.empty()) {
        name.append(spec.owner);
        name.push_back('.');
    }
    name.append(spec.function);
    name.append("()");
    return name;
}

// A keyword or a type name may hold a NUL, which a C string would end at:
// the message is raised by its length.
bool fail(const std::string& message) {
    raise_as(PyExc_TypeError, message);
    return false;
}

// With required 3, four parameters and five arguments given, the text reads "takes from 3 to 4
// positional arguments but 5 were given"; without optional parameters the "from 3 to" part drops
// out.
bool fail_too_many(const ArgumentSpec& spec, Py_ssize_t given) {
    std::string message = display_name(spec) + " takes ";
    if (spec.required < spec.count()) {
        message += "from " + std::to_string(spec.required) + " to ";
    }
    // The singular also needs required to be 1: an optional single parameter reads "from 0 to 1
    // positional arguments", which stays plural.
    const bool one = spec.singular_count && spec.count() == 1 && spec.required == 1;
    message += std::to_string(spec.count()) + (one ? " positional argument but " : " positional arguments but ") +
               std::to_string(given) + (given == 1 ? " was" : " were") + " given";
    return fail(message);
}

bool fail_missing(const ArgumentSpec& spec, PyObject* const* slots) {
    // Room for four indexes, so a spec may have at most four required parameters unless this array
    // grows with it.
    std::size_t missing[4];
    std::size_t count = 0;
    for (std::size_t i = 0; i < spec.required; ++i) {
        if (slots[i] == nullptr) missing[count++] = i;
    }
    std::string message = display_name(spec) + " missing " + std::to_string(count) + " required positional " +
                          (count == 1 ? "argument" : "arguments") + ": ";
    for (std::size_t k = 0; k < count; ++k) {
        // Two names are joined as 'a' and 'b'; three as 'a', 'b', and 'c', with the comma kept
        // before the "and".
        if (k > 0) message += (count == 2) ? " and " : (k + 1 == count ? ", and " : ", ");
        message += "'" + std::string(spec.parameters[missing[k]]) + "'";
    }
    return fail(message);
}

// A keyword that has no UTF-8 form (it holds a lone surrogate) names no
// parameter; the message shows it as the str it is, as CPython's own
// functions do.
bool fail_unencodable_keyword(const ArgumentSpec& spec, PyObject* key) {
    // Another error, such as a failed allocation, stays pending and reaches the caller unchanged.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    ptr message(PyUnicode_FromFormat("%s got an unexpected keyword argument '%U'", display_name(spec).c_str(), key));
    // If the message could not be built, the error from building it is already pending, so
    // returning false still holds.
    if (message) PyErr_SetObject(PyExc_TypeError, message.get());
    return false;
}

// Places one keyword argument into its slot.
bool bind_keyword(const ArgumentSpec& spec, PyObject* key, PyObject* value, PyObject** slots) {
    if (!PyUnicode_Check(key)) return fail(display_name(spec) + " keywords must be strings");
    Py_ssize_t size = 0;
    const char* name = PyUnicode_AsUTF8AndSize(key, &size);
    if (name == nullptr) return fail_unencodable_keyword(spec, key);
    const std::string_view keyword(name, static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < spec.count(); ++i) {
        if (spec.parameters[i] != keyword) continue;
        // A filled slot came from a positional argument or from an earlier keyword; both count as
        // a duplicate.
        if (slots[i] != nullptr) {
            return fail(display_name(spec) + " got multiple values for argument '" + std::string(keyword) + "'");
        }
        slots[i] = value;
        return true;
    }
    return fail(display_name(spec) + " got an unexpected keyword argument '" + std::string(keyword) + "'");
}

bool bind_positional(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject** slots) {
    // Checked before the first write, because slots has no room past spec.count().
    if (static_cast<std::size_t>(nargs) > spec.count()) return fail_too_many(spec, nargs);
    for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
    return true;
}

bool check_required(const ArgumentSpec& spec, PyObject* const* slots) {
    for (std::size_t i = 0; i < spec.required; ++i) {
        // The first gap is enough to fail; fail_missing then scans again from the start to list
        // every missing name.
        if (slots[i] == nullptr) return fail_missing(spec, slots);
    }
    return true;
}

// Rewrites a pending TypeError (exactly that class) to name the parameter,
// keeping its cause; any other pending error is left as it is.
void name_parameter_in_type_error(std::string_view parameter) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    // Taking the exception clears the error indicator, so the formatting and the constructor call
    // below run with no error pending. From here on this function owns it and has to put something
    // back.
    ptr original(PyErr_GetRaisedException());
    // The match above also accepts subclasses of TypeError; those are restored untouched, since
    // rebuilding one as a plain TypeError would lose its class.
    if (!Py_IS_TYPE(original.get(), reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(original.release());
        return;
    }
    const std::string prefix = "argument '" + std::string(parameter) + "': ";
    ptr message(PyUnicode_FromFormat("%s%S", prefix.c_str(), original.get()));
    if (!message) return;
    ptr rewritten(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    if (!rewritten) return;
    // PyException_GetCause returns a new reference and PyException_SetCause steals it, so the
    // cause needs no release here.
    if (PyObject* cause = PyException_GetCause(original.get())) PyException_SetCause(rewritten.get(), cause);
    PyErr_SetRaisedException(rewritten.release());
}

// The value of an int-like object as unsigned 64 bits; `failed` on error.
unsigned long long as_unsigned(PyObject* object, bool& failed) {
    // Owns the int that __index__ returned; it is declared outside the branch because object
    // points at it until the conversion below is done.
    ptr index;
    if (!PyLong_Check(object)) {
        index = ptr(PyNumber_Index(object));
        if (!index) {
            failed = true;
            return 0;
        }
        object = index.get();
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(object);
    // 2^64 - 1 is both a legal result and the error mark, so only a pending exception tells them
    // apart.
    failed = value == static_cast<unsigned long long>(-1) && PyErr_Occurred();
    return value;
}

}  // namespace

bool bind_arguments(const ArgumentSpec& spec, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** slots) {
    if (!bind_positional(spec, args, nargs, slots)) return false;
    const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        // Keyword values follow the positional ones in the same array: with nargs 2, the first
        // keyword's value is args[2].
        if (!bind_keyword(spec, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], slots)) return false;
    }
    return check_required(spec, slots);
}

bool bind_arguments(const ArgumentSpec& spec, PyObject* args, PyObject* kwargs, PyObject** slots) {
    // The address of the tuple's item array lets a tuple share the vectorcall path; for an empty
    // tuple nothing is read through it.
    if (!bind_positional(spec, &PyTuple_GET_ITEM(args, 0), PyTuple_GET_SIZE(args), slots)) return false;
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    // PyDict_Next lends its key and value, which suits the borrowed slots; the dict must not
    // change during the walk.
    while (kwargs != nullptr && PyDict_Next(kwargs, &position, &key, &value)) {
        if (!bind_keyword(spec, key, value, slots)) return false;
    }
    return check_required(spec, slots);
}

PyObject* raise_downcast_error(PyObject* object, std::string_view expected, std::string_view parameter) {
    std::string message;
    if (!parameter.empty()) message = "argument '" + std::string(parameter) + "': ";
    if (object == Py_None) {
        message += "'None' is not an instance of '";
    } else {
        ptr type_name(PyType_GetQualName(Py_TYPE(object)));
        Py_ssize_t size = 0;
        const char* name = type_name ? PyUnicode_AsUTF8AndSize(type_name.get(), &size) : nullptr;
        // A type name that cannot be read must not hide the real complaint, so that error is
        // dropped and a placeholder is shown.
        if (name == nullptr) PyErr_Clear();
        const std::string_view shown = name != nullptr ? std::string_view(name, static_cast<std::size_t>(size))
                                                       : std::string_view("<failed to extract type name>");
        message += "'" + std::string(shown) + "' object is not an instance of '";
    }
    message += std::string(expected) + "'";
    return raise_as(PyExc_TypeError, message);
}

bool to_uint32_general(PyObject* object, std::string_view parameter, std::uint32_t& converted) {
    bool failed = false;
    const unsigned long long value = as_unsigned(object, failed);
    if (failed) {
        name_parameter_in_type_error(parameter);
        return false;
    }
    // Catches 2^32 up to 2^64 - 1. Negative and larger ints have already failed in as_unsigned
    // with an OverflowError, which the renaming step leaves alone.
    if (value > 0xFFFFFFFFull) {
        PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
        return false;
    }
    converted = static_cast<std::uint32_t>(value);
    return true;
}

bool to_int32(PyObject* object, std::string_view parameter, std::int32_t& converted) {
    const long value = PyLong_AsLong(object);
    if (value == -1 && PyErr_Occurred()) {
        name_parameter_in_type_error(parameter);
        return false;
    }
    // Needed where long has 64 bits: 2147483648 converts above without error and is refused here.
    // Where long has 32 bits, PyLong_AsLong itself raises the overflow.
    if (value < INT32_MIN || value > INT32_MAX) {
        PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
        return false;
    }
    converted = static_cast<std::int32_t>(value);
    return true;
}

bool to_optional_int64(PyObject* object, std::string_view parameter, std::optional<std::int64_t>& converted) {
    // Cleared first, so neither an absent argument nor a failure leaves an earlier value behind.
    converted.reset();
    if (object == nullptr || object == Py_None) return true;
    const long long value = PyLong_AsLongLong(object);
    if (value == -1 && PyErr_Occurred()) {
        name_parameter_in_type_error(parameter);
        return false;
    }
    converted = static_cast<std::int64_t>(value);
    return true;
}

bool to_threads(PyObject* object, std::optional<std::size_t>& threads) {
    threads.reset();
    if (object == nullptr || object == Py_None) [[likely]]
        return true;
    // Has to come before the int test, which a bool would pass as a subclass of int.
    if (PyBool_Check(object)) {  // an int to Python, but a flag to whoever wrote it, not a count
        PyErr_SetString(PyExc_TypeError, "argument 'threads': a count of threads is an int, not a bool");
        return false;
    }
    if (!PyLong_Check(object) && !PyIndex_Check(object)) {
        raise_downcast_error(object, "int", "threads");
        return false;
    }
    // The int is kept as an object because the ValueError below prints it, even when it is too
    // large for a long long.
    const ptr index(PyNumber_Index(object));
    if (!index) {
        name_parameter_in_type_error("threads");
        return false;
    }
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
    // An overflow also returns -1 but sets no exception, hence the test of overflow before asking
    // for an error.
    if (value == -1 && overflow == 0 && PyErr_Occurred()) return false;
    // Zero and -5 fail by value, -2^70 by its negative overflow; all give the same ValueError.
    if (overflow < 0 || (overflow == 0 && value < 1)) {
        PyErr_Format(PyExc_ValueError,
                     "argument 'threads': a count of threads is at least 1 (or None for the automatic "
                     "count), not %S",
                     index.get());
        return false;
    }
    // Too large a count saturates instead of failing: 2^70 overflows upwards and becomes SIZE_MAX.
    // The second test matters where size_t is narrower than long long; value is at least 1 by
    // then, so the unsigned cast keeps it.
    threads =
        overflow > 0 || static_cast<unsigned long long>(value) > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(value);
    return true;
}

}  // namespace tallador::py
