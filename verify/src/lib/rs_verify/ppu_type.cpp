// The class Ppu: an immutable vehicle plate in all its forms.
//
//   Ppu(ppu) -> Ppu
//     .raw         the argument as given
//     .numeric     numeric form of the normalised plate (int)
//     .normalized  the normalised plate, six characters
//     .verifier    the plate's check digit
//     .format      layout of the argument: "LLLNN", "LLLNNN", "LLLLNN", "LLNNNN"
//     .complete    normalized + "-" + verifier
//
// Instances hold no Python objects (so the collector does not track them),
// have no __dict__ or weak references, and compare and hash by identity.
// The raw text is stored inline after the fixed fields: one allocation.
#include "lib/frame/compat.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/once.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_verify/entries.hpp"
#include "lib/rs_verify/exceptions.hpp"
#include "utils/plate/numeric.hpp"
#include "utils/write/text_writer.hpp"

namespace tallador::py {
namespace {

struct PpuObject {
    PyObject_VAR_HEAD  // ob_size: the byte length of raw
    std::uint32_t numeric;
    std::array<char, 6> normalized;
    char verifier;
    PpuFormat format;
    DecimalText numeric_text;
    char raw[1];
};

PpuObject* as_ppu(PyObject* self) { return reinterpret_cast<PpuObject*>(self); }

std::string_view raw_of(PyObject* self) { return {as_ppu(self)->raw, static_cast<std::size_t>(Py_SIZE(self))}; }

std::string_view normalized_of(PyObject* self) {
    return {as_ppu(self)->normalized.data(), as_ppu(self)->normalized.size()};
}

// normalized + "-" + verifier
std::array<char, 8> complete_of(PyObject* self) {
    std::array<char, 8> complete{};
    std::memcpy(complete.data(), as_ppu(self)->normalized.data(), 6);
    complete[6] = '-';
    complete[7] = as_ppu(self)->verifier;
    return complete;
}

PyObject* text(std::string_view value) {
    return PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
}

PyObject* construct(PyTypeObject* type, PyObject* argument) {
    std::string_view raw;
    if (!to_text(argument, "ppu", raw)) return nullptr;
    auto forms = plate_forms(raw);
    if (!forms) [[unlikely]]
        return raise_error(std::move(forms).error());
    PyObject* self = PyType_GenericAlloc(type, static_cast<Py_ssize_t>(raw.size()));
    if (self == nullptr) return nullptr;
    PpuObject* ppu = as_ppu(self);
    ppu->numeric = forms.value().numeric;
    ppu->normalized = forms.value().normalized;
    ppu->verifier = forms.value().verifier;
    ppu->format = forms.value().format;
    write_decimal_text(ppu->numeric_text, forms.value().numeric);
    if (!raw.empty()) std::memcpy(ppu->raw, raw.data(), raw.size());
    return self;
}

PyObject* ppu_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return tuple_entry<kPpuNew>(args, kwargs, [type](PyObject* const* bound) { return construct(type, bound[0]); });
}

PyObject* ppu_vectorcall(PyObject* type, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    return entry<kPpuNew>(args, PyVectorcall_NARGS(nargsf), kwnames, [type](PyObject* const* bound) {
        return construct(reinterpret_cast<PyTypeObject*>(type), bound[0]);
    });
}

// The layout names padded to eight bytes, for one fixed-width copy.
struct PaddedName {
    std::array<char, 8> name;
    std::size_t length;
};

constexpr std::array<PaddedName, kPpuFormatCount> kFormatNames = [] {
    std::array<PaddedName, kPpuFormatCount> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = format_name(static_cast<PpuFormat>(i));
        for (std::size_t c = 0; c < name.size(); ++c) names[i].name[c] = name[c];
        names[i].length = name.size();
    }
    return names;
}();

// What repr() shows of a plate but its raw text.
struct ReprFields {
    const std::array<char, 6>& normalized;
    const DecimalText& numeric;
    char verifier;
    const PaddedName& format;
};

// Writes "Ppu(raw='...', normalized='...', numeric='...', verifier='...',
// complete='...', format='...')" to `out`, a TextWriter or a ByteCounter.
template <class Out>
constexpr void write_repr(Out& out, std::string_view raw, const ReprFields& ppu) {
    out << "Ppu(raw='" << raw << "', normalized='" << ppu.normalized << "', numeric='"
        << Padded<10>{ppu.numeric.digits, ppu.numeric.length} << "', verifier='" << ppu.verifier << "', complete='"
        << ppu.normalized << '-' << ppu.verifier << "', format='" << Padded<8>{ppu.format.name, ppu.format.length}
        << "')";
}

// The most bytes that write_repr touches but for the raw text, counted by
// write_repr itself.
constexpr std::size_t kReprMostFixed = [] {
    constexpr std::array<char, 6> normalized{};
    constexpr DecimalText numeric{};
    ByteCounter counter;
    write_repr(counter, {}, ReprFields{normalized, numeric, 'K', kFormatNames[0]});
    return counter.count();
}();

// The stack buffer of repr(), which holds it for a raw text of up to
// kReprOnStack - kReprMostFixed bytes: any plate with blanks around it.
constexpr std::size_t kReprOnStack = 256;
static_assert(kReprOnStack - kReprMostFixed >= 64);

// repr() is written into one buffer, on the stack unless the raw text is
// long, and decoded once.
PyObject* ppu_repr(PyObject* self) {
    return call_frame([self]() -> PyObject* {
        const std::string_view raw = raw_of(self);
        char on_stack[kReprOnStack];
        std::string on_heap;
        char* repr = on_stack;
        if (raw.size() > kReprOnStack - kReprMostFixed) {
            on_heap.resize(raw.size() + kReprMostFixed);
            repr = on_heap.data();
        }
        const PpuObject* ppu = as_ppu(self);
        TextWriter writer(repr);
        write_repr(writer, raw,
                   ReprFields{ppu->normalized, ppu->numeric_text, ppu->verifier,
                              kFormatNames[static_cast<std::size_t>(ppu->format)]});
        return text({repr, static_cast<std::size_t>(writer.end() - repr)});
    });
}

void ppu_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_Free(self);
    Py_DECREF(type);
}

PyObject* get_raw(PyObject* self, void*) {
    return call_frame([self] { return text(raw_of(self)); });
}

PyObject* get_numeric(PyObject* self, void*) {
    return call_frame([self] { return PyLong_FromUnsignedLong(as_ppu(self)->numeric); });
}

PyObject* get_normalized(PyObject* self, void*) {
    return call_frame([self] { return text(normalized_of(self)); });
}

PyObject* get_verifier(PyObject* self, void*) {
    return call_frame([self] { return PyUnicode_FromOrdinal(static_cast<unsigned char>(as_ppu(self)->verifier)); });
}

PyObject* get_format(PyObject* self, void*) {
    return call_frame([self] { return text(format_name(as_ppu(self)->format)); });
}

PyObject* get_complete(PyObject* self, void*) {
    return call_frame([self] {
        const auto complete = complete_of(self);
        return text({complete.data(), complete.size()});
    });
}

PyGetSetDef ppu_getset[] = {
    {.name = "raw", .get = get_raw, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {.name = "numeric", .get = get_numeric, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {.name = "normalized", .get = get_normalized, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {.name = "verifier", .get = get_verifier, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {.name = "format", .get = get_format, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {.name = "complete", .get = get_complete, .set = nullptr, .doc = nullptr, .closure = nullptr},
    {},
};

PyType_Slot ppu_slots[] = {
    {Py_tp_doc, const_cast<char*>(doc<kPpuNew, "">())},
    {Py_tp_new, reinterpret_cast<void*>(ppu_new)},
    {Py_tp_vectorcall, reinterpret_cast<void*>(ppu_vectorcall)},
    {Py_tp_repr, reinterpret_cast<void*>(ppu_repr)},
    {Py_tp_getset, ppu_getset},
    {Py_tp_alloc, reinterpret_cast<void*>(PyType_GenericAlloc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(ppu_dealloc)},
    {Py_tp_free, reinterpret_cast<void*>(PyObject_Free)},
    {0, nullptr},
};

PyType_Spec ppu_spec = {
    .name = "builtins.Ppu",
    .basicsize = static_cast<int>(offsetof(PpuObject, raw)),
    .itemsize = 1,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = ppu_slots,
};

OnceSlot ppu_type_slot;

}  // namespace

PyObject* ppu_type() {
    return ppu_type_slot.get([] { return type_from_spec(&ppu_spec); });
}

}  // namespace tallador::py
