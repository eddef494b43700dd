// What the functions of tallador.rut and tallador.plate share: reading any
// str as UTF-8 (a lone surrogate included, which a user's text may hold and
// python-stdnum reads), making a str of a domain text, and escaping a text
// for a message.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "lib/frame/arguments.hpp"
#include "lib/frame/ptr.hpp"
#include "utils/text/utf8.hpp"

namespace tallador::py {

// The UTF-8 form of the str `object` into `text`, borrowed from the str or,
// for a str with a lone surrogate, from the bytes that "surrogatepass"
// writes, held by `holder`.  A non-str raises the TypeError that names its
// type and `parameter`.
inline bool to_any_text(PyObject* object, std::string_view parameter, std::string_view& text, ptr& holder) {
    if (to_text(object, parameter, text)) [[likely]]
        return true;
    if (!PyUnicode_Check(object) || !PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
    PyErr_Clear();
    holder = ptr(PyUnicode_AsEncodedString(object, "utf-8", "surrogatepass"));
    if (!holder) return false;
    text = std::string_view(PyBytes_AS_STRING(holder.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(holder.get())));
    return true;
}

// The text of a compact ASCII str (PyUnicode_IS_COMPACT_ASCII), which
// follows its header: PyUnicode_DATA would test the kind again.
inline std::string_view compact_ascii_text(PyObject* str) noexcept {
    return {reinterpret_cast<const char*>(reinterpret_cast<const PyASCIIObject*>(str) + 1),
            static_cast<std::size_t>(PyUnicode_GET_LENGTH(str))};
}

// True or False.  Both are immortal, so no reference is taken, as
// Py_RETURN_TRUE takes none: that saves a test of the count on the hot path.
inline PyObject* bool_result(bool value) noexcept { return value ? Py_True : Py_False; }

// The characters of a new str of ASCII text (PyUnicode_New with a largest
// character of 127), which follow its header: PyUnicode_DATA would test its
// kind.
inline char* new_ascii_data(PyObject* str) noexcept {
    return reinterpret_cast<char*>(reinterpret_cast<PyASCIIObject*>(str) + 1);
}

// A new str of ASCII text.
inline PyObject* ascii_str(std::string_view text) {
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (str == nullptr) return nullptr;
    std::memcpy(new_ascii_data(str), text.data(), text.size());
    return str;
}

// Whether `object` passes `check`, a validity test of UTF-8 text: False for
// a non-str and for a str with a lone surrogate, which no RUT or plate holds.
// A compact ASCII str is read in place, without the UTF-8 call.
template <bool (*check)(std::string_view) noexcept>
inline PyObject* text_passes(PyObject* object) {
    if (!PyUnicode_Check(object)) return bool_result(false);
    if (PyUnicode_IS_COMPACT_ASCII(object)) [[likely]]
        return bool_result(check(compact_ascii_text(object)));
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return nullptr;
        PyErr_Clear();
        return bool_result(false);
    }
    return bool_result(check({data, static_cast<std::size_t>(size)}));
}

// A new str of UTF-8 text that may hold surrogates as "surrogatepass" writes them.
inline PyObject* utf8_str(std::string_view text) {
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
}

// Appends `code` to `out` as repr writes a character it escapes.
inline void append_repr_escape(std::string& out, Py_UCS4 code) {
    char escape[11];
    const char* const named = code == '\\'   ? "\\\\"
                              : code == '\t' ? "\\t"
                              : code == '\n' ? "\\n"
                              : code == '\r' ? "\\r"
                                             : nullptr;
    const int size = named != nullptr ? std::snprintf(escape, sizeof escape, "%s", named)
                     : code < 0x100   ? std::snprintf(escape, sizeof escape, "\\x%02x", code)
                     : code < 0x10000 ? std::snprintf(escape, sizeof escape, "\\u%04x", code)
                                      : std::snprintf(escape, sizeof escape, "\\U%08x", code);
    out.append(escape, static_cast<std::size_t>(size));
}

// A new str of UTF-8 text (surrogates as utf8_str reads them) in which each
// character that repr escapes (controls, format characters, blanks but " ",
// surrogates, unassigned code points) is written as repr writes it, and so is
// a backslash: a user's text quoted in a message can neither move a
// terminal's cursor nor forge a line of a log.
[[gnu::cold]] inline PyObject* escaped_str(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~' && c != '\\'; });
    if (plain) return ascii_str(text);
    ptr str(utf8_str(text));
    if (!str) return nullptr;
    std::string escaped;
    for (Py_ssize_t i = 0; i < PyUnicode_GET_LENGTH(str.get()); ++i) {
        const Py_UCS4 code = PyUnicode_READ_CHAR(str.get(), i);
        if (code != '\\' && Py_UNICODE_ISPRINTABLE(code)) append_utf8(escaped, code);
        else append_repr_escape(escaped, code);
    }
    return utf8_str(escaped);
}

}  // namespace tallador::py
