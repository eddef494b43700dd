// The functions of tallador.plate that read vehicle plates as people write
// them ("BB-1234", "bb 1234", "BB·1234"), through their compact form:
//
//   compact(plate) -> str            blanks and the separators "-", "·", "." removed, upper-cased
//   normalize(plate) -> str          the normalised plate of the compact form: "bcd-12" -> "BCD012"
//   validate(plate) -> str           the normalised plate of a plate that has a numeric form, or raises
//   is_valid(plate) -> bool          whether validate() accepts it (False for a non-str)
//   calc_check_digit(plate) -> str   the plate's verifier
//   numeric(plate) -> int            the numeric form of its normalised plate
#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "lib/rs_text/errors.hpp"
#include "utils/plate/written.hpp"

namespace tallador::py {
namespace {

// Turns the text of a vehicle plate into its compact, normalised, numeric and verifier forms, and
// tells whether a plate is acceptable, as Python functions taking one str. An entry binds its
// argument through its spec, reads it as a UTF-8 view and hands that view to the domain functions,
// whose errors are raised as exceptions through the module object. Three of the entries share one
// template that computes all the forms at once and differ only in the form they return. The method
// table at the end ties the entries to their names and docs and leaves the file as a span.
constexpr ArgumentSpec kCompact{.function = "compact", .parameters = {"plate"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kNormalize{
    .function = "normalize", .parameters = {"plate"}, .required = 1, .singular_count = true};
// This spec is a template argument of with_forms, taken by reference, so it has to be an object
// with static storage; a local one would not compile.
constexpr ArgumentSpec kValidate{
    .function = "validate", .parameters = {"plate"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kIsValid{.function = "is_valid", .parameters = {"plate"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kCalcCheckDigit{
    .function = "calc_check_digit", .parameters = {"plate"}, .required = 1, .singular_count = true};
constexpr ArgumentSpec kNumeric{.function = "numeric", .parameters = {"plate"}, .required = 1, .singular_count = true};

// Takes no use of the module object, as no outcome of the domain is raised here: whatever the text
// is, what remains after the removals is returned.
PyObject* compact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCompact>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        // Keeps alive what the view may point into, so it has to outlive the last use of the text.
        ptr holder;
        if (!to_any_text(bound[0], "plate", text, holder)) return nullptr;
        // Made as UTF-8 rather than ASCII because the text is unchecked: a character outside ASCII
        // that is no separator stays in the result.
        return utf8_str(compact_plate(text));
    });
}

// Checks the layout only, which is why it can accept a plate that validate() refuses: 'AEI-123'
// fits 'LLLNNN' and gives 'AEI123' here, while validate() raises for its letter 'A'.
PyObject* normalize(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kNormalize>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "plate", text, holder)) return nullptr;
        // The domain compacts and widens in one call: 'bcd-12' is read as 'BCD12', of layout
        // 'LLLNN', and becomes 'BCD012'.
        const auto plate = normalize_plate_text(text);
        if (!plate) [[unlikely]]
            return raise_error(module, plate.error());
        // The str is built from the characters held in the local outcome, before that goes out of
        // scope.
        return ascii_str({plate.value().data(), plate.value().size()});
    });
}

// An entry of `Spec` whose result `make` makes of every form of the plate;
// InvalidPlate if it has none.
template <const ArgumentSpec& Spec, class Make>
PyObject* with_forms(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Make&& make) {
    // The callable is captured by reference, which holds because the entry runs to its result
    // before with_forms returns, while the caller's temporary still exists.
    return entry<Spec>(args, nargs, kwnames, [module, &make](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "plate", text, holder)) return nullptr;
        // Fails both for a text that fits no layout and for one whose letters have no numeric
        // value, so the callables below only see complete forms.
        const auto forms = plate_text_forms(text);
        if (!forms) [[unlikely]]
            return raise_error(module, forms.error());
        return make(forms.value());
    });
}

// Returns the normalised form and not the text given: 'bb-1234' comes back as 'BB1234'.
PyObject* validate(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_forms<kValidate>(module, args, nargs, kwnames, [](const PlateForms& forms) {
        return ascii_str({forms.normalized.data(), forms.normalized.size()});
    });
}

// The verifier comes from the numeric form, not from the characters. For 'bb-1234' that form is
// 5681234; its digits from the right, weighted 2 to 7 and then 2 again, sum to 130, which leaves 9
// modulo 11, and 11 - 9 gives '2'.
PyObject* calc_check_digit(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_forms<kCalcCheckDigit>(module, args, nargs, kwnames, [](const PlateForms& forms) {
        return PyUnicode_FromOrdinal(static_cast<unsigned char>(forms.verifier));  // a cached str
    });
}

// Converts the widened plate, so the added zero counts: 'bcd12' goes through 'BCD012' to 123012,
// not 12312.
PyObject* numeric(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_forms<kNumeric>(module, args, nargs, kwnames,
                                [](const PlateForms& forms) { return PyLong_FromUnsignedLong(forms.numeric); });
}

// Answers a refused plate with False instead of an exception, so it needs no module to raise from
// and does not go through with_forms.
PyObject* is_valid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kIsValid>(args, nargs, kwnames,
                           [](PyObject* const* bound) { return text_passes<is_valid_plate_text>(bound[0]); });
}

// Has to match the four-parameter signature of the entries: the interpreter picks the calling
// convention from these flags, passing an argument array, its count and the keyword names.
constexpr int kFlags = METH_FASTCALL | METH_KEYWORDS;

// Has static storage because function objects made from it keep pointing at their entries. A name,
// its function and its spec have to be kept together in an entry, as the doc is built from the
// same spec that binds the arguments.
PyMethodDef methods[] = {
    {.ml_name = "compact",
     .ml_meth = fastcall<compact>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kCompact, ""
                             "The plate with its blanks and the separators '-', '\u00b7' and '.' removed,\n"
                             "wherever they are, and its letters a-z upper-cased:\n\n"
                             "    >>> compact(' bb-12 34 ')\n    'BB1234'\n\n"
                             "The text is not checked; see validate().">()},
    {.ml_name = "normalize",
     .ml_meth = fastcall<normalize>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kNormalize, ""
                               "The normalised six-character plate of the compact form: a plate of the\n"
                               "layout 'LLLNN' is widened by a '0' before its digits:\n\n"
                               "    >>> normalize('bcd-12'), normalize('BB 1234')\n    ('BCD012', 'BB1234')\n\n"
                               "Raises InvalidPlate (a ValueError) if the compact form fits none of the\n"
                               "layouts 'LLLNN', 'LLLNNN', 'LLLLNN', 'LLNNNN'; its letters are not looked\n"
                               "up (see validate()).">()},
    {.ml_name = "validate",
     .ml_meth = fastcall<validate>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kValidate, ""
                              "The normalised plate, if the plate fits a layout and has a numeric form,\n"
                              "or raises InvalidPlate (a ValueError) saying why:\n\n"
                              "    >>> validate('bb-1234')\n    'BB1234'\n"
                              "    >>> validate('AEI-123')\n    Traceback (most recent call last):\n    ...\n"
                              "    tallador.plate.InvalidPlate: Unknown letter: 'A'.">()},
    {.ml_name = "is_valid",
     .ml_meth = fastcall<is_valid>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kIsValid, ""
                             "Whether validate() would accept the plate; False for anything that is\n"
                             "not a str:\n\n"
                             "    >>> is_valid('BB\u00b71234'), is_valid('AB-123'), is_valid(None)\n"
                             "    (True, False, False)">()},
    {.ml_name = "calc_check_digit",
     .ml_meth = fastcall<calc_check_digit>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kCalcCheckDigit, ""
                                    "The plate's verifier, '0' to '9' or 'K': the RUT check digit of the\n"
                                    "numeric form of its normalised plate (Ppu(...).verifier):\n\n"
                                    "    >>> calc_check_digit('bb-1234')\n    '2'\n\n"
                                    "Raises InvalidPlate as validate() does.">()},
    {.ml_name = "numeric",
     .ml_meth = fastcall<numeric>(),
     .ml_flags = kFlags,
     .ml_doc = doc<kNumeric, ""
                             "The numeric form of the normalised plate (Ppu(...).numeric), from which\n"
                             "its verifier is computed:\n\n"
                             "    >>> numeric('BB-1234'), numeric('bcd12')\n    (5681234, 123012)\n\n"
                             "rs_verify.ppu_to_numeric('BCD12') converts the plate as written, 12312.\n"
                             "Raises InvalidPlate as validate() does.">()},
};

}  // namespace

// The table has no null entry at its end, so its length travels with the span; code that walks it
// until a null name would run past it.
std::span<PyMethodDef> plate_text_methods() noexcept { return methods; }

}  // namespace tallador::py
