// calculate_verifier(digits), validate_rut(digits, verifier) and
// generate(n, min, max, seed=None), which holds the interpreter for the
// whole call and checks no signal: tallador.rut's iter_ruts and write_ruts
// are the way to draw many RUTs interruptibly, beside other threads.
#include <array>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_verify/entries.hpp"
#include "lib/rs_verify/exceptions.hpp"
#include "utils/rut/generator.hpp"
#include "utils/rut/verifier.hpp"

namespace tallador::py {
namespace {

// One character as a str: the interpreter's cached single-character strings.
PyObject* character(char c) { return PyUnicode_FromOrdinal(static_cast<unsigned char>(c)); }

// The eleven verifiers as strs, fetched once per call of generate.
class VerifierTexts {
public:
    bool fetch() {
        for (std::size_t i = 0; i < texts_.size(); ++i) {
            texts_[i] = ptr(character(kVerifiers[i]));
            if (!texts_[i]) return false;
        }
        return true;
    }
    PyObject* new_reference(char verifier) const {
        return Py_NewRef(texts_[verifier == 'K' ? 10 : verifier - '0'].get());
    }

private:
    static constexpr char kVerifiers[] = "0123456789K";
    std::array<ptr, 11> texts_;
};

// The drawn RUTs, or false with the module's internal fault set: the
// thread's generator could not be keyed (the SystemFault's message).
bool draw_ruts(const DrawArguments& asked, Outcome<RutList, GenerateError>& ruts) {
    try {
        ruts = generate_ruts(asked.n, asked.min, asked.max, asked.seed);
    } catch (const SystemFault& fault) {
        raise_internal_fault(fault.what());
        return false;
    }
    return true;
}

// [{"correlative": int, "verifier": str}, ...], the two keys shared by every dict.
// No signal check among the dicts: the collection it runs costs (bench/README.md).
PyObject* rut_dicts(const RutList& ruts) {
    ptr correlative_key(PyUnicode_FromStringAndSize("correlative", 11));
    if (!correlative_key) return nullptr;
    ptr verifier_key(PyUnicode_FromStringAndSize("verifier", 8));
    if (!verifier_key) return nullptr;
    VerifierTexts verifiers;
    if (!verifiers.fetch()) return nullptr;
    ptr list(PyList_New(static_cast<Py_ssize_t>(ruts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < ruts.size(); ++i) {
        ptr record(PyDict_New());
        if (!record) return nullptr;
        ptr correlative(PyLong_FromUnsignedLong(ruts[i].correlative));
        if (!correlative) return nullptr;
        if (PyDict_SetItem(record.get(), correlative_key.get(), correlative.get()) < 0) return nullptr;
        ptr verifier(verifiers.new_reference(ruts[i].verifier));
        if (PyDict_SetItem(record.get(), verifier_key.get(), verifier.get()) < 0) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), record.release());
    }
    return list.release();
}

}  // namespace

PyObject* calculate_verifier(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCalculateVerifier>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::uint32_t digits = 0;
        if (!to_uint32(bound[0], "digits", digits)) return nullptr;
        return character(compute_verifier(digits));
    });
}

PyObject* validate_rut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kValidateRut>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::uint32_t digits = 0;
        if (!to_uint32(bound[0], "digits", digits)) return nullptr;
        std::string_view verifier;
        if (!to_text(bound[1], "verifier", verifier)) return nullptr;
        auto valid = validate_verifier(digits, verifier);
        if (!valid) [[unlikely]]
            return raise_error(std::move(valid).error());
        return Py_NewRef(valid.value() ? Py_True : Py_False);
    });
}

PyObject* generate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kGenerate>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        DrawArguments asked;
        if (!to_draw_arguments(bound, asked)) return nullptr;
        Outcome<RutList, GenerateError> ruts{RutList{}};
        if (!draw_ruts(asked, ruts)) return nullptr;
        if (!ruts) return raise_error(std::move(ruts).error());
        return rut_dicts(ruts.value());
    });
}

}  // namespace tallador::py
