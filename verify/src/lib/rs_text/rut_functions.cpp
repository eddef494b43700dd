// The functions of tallador.rut that read and write RUTs as people type
// them, with the interface of python-stdnum's stdnum.cl.rut:
//
//   compact(number) -> str             the compact form: "12.345.678-5" -> "123456785"
//   calc_check_digit(number) -> str    the verifier of the digits of a number
//   validate(number) -> str            the compact form of a valid RUT, or raises
//   is_valid(number) -> bool           whether it is a valid RUT (False for a non-str)
//   format(number) -> str              the written form: "12.345.678-5"
//   canonical(number) -> str           the compact form of a valid RUT without the number's leading zeros
//   look_alikes() -> dict              the characters compact() reads as ASCII, with their ASCII
//
// The domain does the work on UTF-8 text.  What needs the interpreter's own
// Unicode tables stays here, on the rare text outside ASCII: str.upper of a
// compact form that keeps a non-ASCII character, and the decimal digits of
// other scripts that int() (and so stdnum's check digit) reads.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "lib/rs_text/errors.hpp"
#include "utils/rut/look_alikes.hpp"
#include "utils/rut/written.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kCompact{.function = "compact", .parameters = {"number"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kCalcCheckDigit{
    .function = "calc_check_digit", .parameters = {"number"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kValidate{
    .function = "validate", .parameters = {"number"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kIsValid{
    .function = "is_valid", .parameters = {"number"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kFormat{.function = "format", .parameters = {"number"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kCanonical{
    .function = "canonical", .parameters = {"number"}, .required = 1, .singular_count = true};

// Room for `size` bytes: on the stack for the usual lengths.
class TextBuffer {
public:
    explicit TextBuffer(std::size_t size) {
        if (size > small_.size()) [[unlikely]]
            large_ = std::make_unique_for_overwrite<char[]>(size);
    }
    char* data() noexcept { return large_ ? large_.get() : small_.data(); }

private:
    std::array<char, 64> small_;
    std::unique_ptr<char[]> large_;
};

// The compact form of `text` (the UTF-8 form of a str) as a new str.  The
// domain upper-cases ASCII only; a form that keeps another character gets
// str.upper, which cuts nothing more (see utils/rut/written.hpp).
PyObject* compact_str(std::string_view text) {
    TextBuffer buffer(text.size());
    const std::string_view compact = compact_rut_into(text, buffer.data());
    const bool all_ascii =
        std::all_of(compact.begin(), compact.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (all_ascii) [[likely]]
        return ascii_str(compact);
    ptr kept(utf8_str(compact));
    if (!kept) return nullptr;
    return PyObject_CallMethod(kept.get(), "upper", nullptr);
}

// The compact form of a text outside ASCII, as a str into `compact` and as
// its UTF-8 into `view` (held by `holder`), for the domain to check.
bool compact_of_non_ascii(std::string_view text, ptr& compact, std::string_view& view, ptr& holder) {
    compact = ptr(compact_str(text));
    return compact && to_any_text(compact.get(), "number", view, holder);
}

PyObject* compact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCompact>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "number", text, holder)) return nullptr;
        if (PyUnicode_IS_ASCII(bound[0])) [[likely]] {
            char usual[10];
            if (const UsualCompact read = usual_compact_rut_into(text, usual); read.size != 0) [[likely]] {
                return ascii_str({usual, read.size});
            }
            TextBuffer buffer(text.size());
            return ascii_str(compact_rut_into(text, buffer.data()));
        }
        return compact_str(text);
    });
}

// The digits of a str outside ASCII as ASCII digits: each character with a
// decimal value (what int() reads) becomes its digit, any other is kept for
// the domain to name.
std::string ascii_digits(PyObject* number) {
    const int kind = PyUnicode_KIND(number);
    const void* data = PyUnicode_DATA(number);
    const Py_ssize_t length = PyUnicode_GET_LENGTH(number);
    std::string digits;
    digits.reserve(static_cast<std::size_t>(length));
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 code = PyUnicode_READ(kind, data, i);
        const int decimal = Py_UNICODE_TODECIMAL(code);
        if (decimal >= 0) digits += static_cast<char>('0' + decimal);
        else append_utf8(digits, code);
    }
    return digits;
}

PyObject* calc_check_digit(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCalcCheckDigit>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        PyObject* number = bound[0];
        if (!PyUnicode_Check(number)) return raise_downcast_error(number, "str", "number");
        const bool ascii = PyUnicode_IS_COMPACT_ASCII(number);
        if (ascii) [[likely]] {
            if (const char verifier = short_check_digit(compact_ascii_text(number)); verifier != '\0') [[likely]] {
                return PyUnicode_FromOrdinal(static_cast<unsigned char>(verifier));  // a cached str
            }
        }
        Outcome<char, RutError> verifier =
            ascii ? rut_check_digit(compact_ascii_text(number)) : rut_check_digit(ascii_digits(number));
        if (!verifier) [[unlikely]]
            return raise_error(module, verifier.error());
        return PyUnicode_FromOrdinal(static_cast<unsigned char>(verifier.value()));  // a cached str
    });
}

// `make(compact, str)` of the compact form of the str `object` if it is a
// valid RUT, where `str` is that form as a str when it was made as one (a
// text outside ASCII) and null otherwise; raises its InvalidRut if not.
template <class Make>
PyObject* with_valid_compact(PyObject* module, PyObject* object, Make make) {
    std::string_view text;
    ptr holder;
    if (!to_any_text(object, "number", text, holder)) return nullptr;
    if (PyUnicode_IS_ASCII(object)) [[likely]] {
        // The compact form of ASCII is ASCII: checked in the buffer, made a str only if valid.
        char usual[10];
        if (const UsualCompact read = usual_compact_rut_into(text, usual); read.valid) [[likely]] {
            return make(std::string_view(usual, read.size), ptr{});
        }
        TextBuffer buffer(text.size());
        const std::string_view compact = compact_rut_into(text, buffer.data());
        const Outcome<bool, RutError> checked = check_compact_rut(compact);
        if (!checked) return raise_error(module, checked.error());
        return make(compact, ptr{});
    }
    ptr compact;
    std::string_view compact_view;
    ptr compact_holder;
    if (!compact_of_non_ascii(text, compact, compact_view, compact_holder)) return nullptr;
    const Outcome<bool, RutError> checked = check_compact_rut(compact_view);
    if (!checked) return raise_error(module, checked.error());
    return make(compact_view, std::move(compact));
}

PyObject* validate(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kValidate>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        return with_valid_compact(module, bound[0], [](std::string_view compact, ptr str) {
            return str ? str.release() : ascii_str(compact);
        });
    });
}

PyObject* canonical(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCanonical>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        return with_valid_compact(module, bound[0], [](std::string_view compact, ptr) {
            return ascii_str(canonical_of_compact(compact));  // a valid compact form is ASCII
        });
    });
}

PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kIsValid>(args, nargs, kwnames,
                           [](PyObject* const* bound) { return text_passes<is_valid_rut_text>(bound[0]); });
}

// The written form of the compact form of an ASCII text as a new str,
// written in place.
PyObject* written_ascii_str(PyObject* module, std::string_view compact) {
    compact = written_compact(compact);
    if (compact.empty()) return raise_error(module, format_compact_rut(compact).error());
    PyObject* str = PyUnicode_New(static_cast<Py_ssize_t>(written_ascii_size(compact.size())), 127);
    if (str == nullptr) return nullptr;
    format_compact_ascii_into(compact, new_ascii_data(str));
    return str;
}

PyObject* format(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kFormat>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "number", text, holder)) return nullptr;
        if (PyUnicode_IS_ASCII(bound[0])) [[likely]] {
            char usual[10];
            if (const UsualCompact read = usual_compact_rut_into(text, usual); read.size != 0) [[likely]] {
                return written_ascii_str(module, {usual, read.size});
            }
            TextBuffer buffer(text.size());
            return written_ascii_str(module, compact_rut_into(text, buffer.data()));
        }
        ptr compact;
        std::string_view compact_view;
        ptr compact_holder;
        if (!compact_of_non_ascii(text, compact, compact_view, compact_holder)) return nullptr;
        const Outcome<std::string, RutError> written = format_compact_rut(written_compact(compact_view));
        if (!written) return raise_error(module, written.error());
        return utf8_str(written.value());
    });
}

// The look-alike table as a new dict, for what makes texts that compact()
// reads (tallador.hypothesis): the table itself, not a copy of it.
PyObject* look_alikes(PyObject*, PyObject*) {
    return call_frame([]() -> PyObject* {
        ptr table(PyDict_New());
        if (!table) return nullptr;
        for (const detail::LookAlike& entry : detail::kLookAlikes) {
            ptr code(PyUnicode_FromOrdinal(static_cast<int>(entry.code)));
            if (!code) return nullptr;
            ptr ascii(PyUnicode_FromOrdinal(static_cast<unsigned char>(entry.ascii)));
            if (!ascii || PyDict_SetItem(table.get(), code.get(), ascii.get()) < 0) return nullptr;
        }
        return table.release();
    });
}

constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

PyMethodDef methods[] = {
    {.ml_name = "compact",
     .ml_meth = fastcall<compact>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kCompact, ""
                             "The RUT in its compact form: look-alike characters (Unicode dashes, blanks,\n"
                             "fullwidth digits) read as ASCII, the separators ' ', '-' and '.' removed,\n"
                             "upper-cased, blanks stripped from both ends and a leading 'CL' dropped:\n\n"
                             "    >>> compact('12.345.678-k')\n    '12345678K'\n\n"
                             "The text is not checked; see validate().">()},
    {.ml_name = "calc_check_digit",
     .ml_meth = fastcall<calc_check_digit>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kCalcCheckDigit, ""
                                    "The check digit ('0' to '9' or 'K') of the digits of a RUT's number,\n"
                                    "any number of them:\n\n"
                                    "    >>> calc_check_digit('12345678')\n    '5'\n\n"
                                    "Raises InvalidFormat for a character that is not a digit.">()},
    {.ml_name = "validate",
     .ml_meth = fastcall<validate>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kValidate, ""
                              "The compact form of a valid RUT, or raises an InvalidRut (a ValueError):\n"
                              "InvalidLength unless it has 1 to 9 digits and a check character,\n"
                              "InvalidFormat for a character of the number that is not a digit,\n"
                              "InvalidChecksum for a check character that is not the number's:\n\n"
                              "    >>> validate('12.345.678-5')\n    '123456785'\n\n"
                              "A number of 1 to 6 or of 9 digits is valid too ('72041-0', '100.000.000-7'), and\n"
                              "so are leading zeros, which do not count as digits ('0012345678-5'); the\n"
                              "number 0 is not ('0-0').">()},
    {.ml_name = "is_valid",
     .ml_meth = fastcall<is_valid>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kIsValid, ""
                             "Whether validate() would accept the RUT; False for anything that is not\n"
                             "a str (None, NaN, a number):\n\n"
                             "    >>> is_valid('12.345.678-5'), is_valid('12.345.678-4'), is_valid(None)\n"
                             "    (True, False, False)">()},
    {.ml_name = "format",
     .ml_meth = fastcall<format>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kFormat, ""
                            "The RUT written the usual way: its compact form's number in groups of\n"
                            "three digits separated by dots, a hyphen and the check character:\n\n"
                            "    >>> format('123456785'), format('720410')\n    ('12.345.678-5', '72.041-0')\n\n"
                            "The text is not checked; raises InvalidLength if nothing is left of it. A valid\n"
                            "RUT whose compact form stdnum refuses is written in its canonical form:\n\n"
                            "    >>> format('012.345.678-5')\n    '12.345.678-5'">()},
    {.ml_name = "canonical",
     .ml_meth = fastcall<canonical>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kCanonical, ""
                               "The one form of a valid RUT, for storing and comparing: its compact form\n"
                               "without the zeros that pad its number, however it was written:\n\n"
                               "    >>> canonical('012.345.678-5'), canonical('0012345678-5')\n"
                               "    ('123456785', '123456785')\n\n"
                               "Raises what validate() raises.">()},
    {.ml_name = "look_alikes",
     .ml_meth = look_alikes,
     .ml_flags = METH_NOARGS,
     .ml_doc = "look_alikes($module, /)\n--\n\n"
               "The look-alike characters that compact() reads as ASCII before it removes the\n"
               "separators (Unicode dashes, blanks and dots, fullwidth and mathematical digits),\n"
               "each with its ASCII character, as a new dict:\n\n"
               "    >>> look_alikes()['\\uff15'], compact('\\uff11\\u2010\\uff19')\n    ('5', '19')"},
};

}  // namespace

std::span<PyMethodDef> rut_text_methods() noexcept { return methods; }

}  // namespace tallador::py
