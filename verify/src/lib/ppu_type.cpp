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
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "arguments.hpp"
#include "entry.hpp"
#include "exceptions.hpp"
#include "frame.hpp"
#include "functions.hpp"
#include "once.hpp"
#include "utils/plate_numeric.hpp"

namespace tallador::py {
namespace {

// The numeric form in decimal, written once at construction for repr():
// its digits, then padding, and their count.
struct DecimalText {
    std::array<char, 10> digits;
    std::uint8_t length;
};

struct PpuObject {
    PyObject_VAR_HEAD  // ob_size: the byte length of raw
    std::uint32_t numeric;
    std::array<char, 6> normalized;
    char verifier;
    PpuFormat format;
    DecimalText numeric_text;
    char raw[1];
};

constexpr ArgumentSpec kPpuNew{"Ppu", "__new__", {"ppu"}, 1, 1};

PpuObject* as_ppu(PyObject* self) { return reinterpret_cast<PpuObject*>(self); }

std::string_view raw_of(PyObject* self) {
    return {as_ppu(self)->raw, static_cast<std::size_t>(Py_SIZE(self))};
}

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

// The number of decimal digits of `value`, counted by comparisons, which
// do not wait on one another as a chain of divisions would.
std::size_t decimal_digits(std::uint32_t value) {
    constexpr std::uint32_t kPowers[] = {10, 100, 1000, 10000, 100000,
                                         1000000, 10000000, 100000000, 1000000000};
    std::size_t digits = 1;
    for (const std::uint32_t power : kPowers) digits += value >= power;
    return digits;
}

// "00" to "99", for writing a number two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// `value` in decimal, from the last digit back.
DecimalText decimal_text(std::uint32_t value) {
    DecimalText text{};
    text.length = static_cast<std::uint8_t>(decimal_digits(value));
    char* digit = text.digits.data() + text.length;
    for (; value >= 100; value /= 100) {
        digit -= 2;
        std::memcpy(digit, &kDigitPairs[value % 100 * 2], 2);
    }
    if (value >= 10) {
        std::memcpy(digit - 2, &kDigitPairs[value * 2], 2);
    } else {
        digit[-1] = static_cast<char>('0' + value);
    }
    return text;
}

PyObject* construct(PyTypeObject* type, PyObject* argument) {
    std::string_view raw;
    if (!to_text(argument, "ppu", raw)) return nullptr;
    auto forms = plate_forms(raw);
    if (!forms) [[unlikely]] return raise_error(std::move(forms).error());
    PyObject* self = PyType_GenericAlloc(type, static_cast<Py_ssize_t>(raw.size()));
    if (self == nullptr) return nullptr;
    PpuObject* ppu = as_ppu(self);
    ppu->numeric = forms.value().numeric;
    ppu->normalized = forms.value().normalized;
    ppu->verifier = forms.value().verifier;
    ppu->format = forms.value().format;
    ppu->numeric_text = decimal_text(forms.value().numeric);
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

// Writes repr()'s pieces one after another.  The fixed pieces are copied
// with their lengths known at compile time, so that no piece but the raw
// text goes through a general copy routine.
class ReprWriter {
public:
    explicit ReprWriter(char* out) : out_(out) {}

    char* end() const { return out_; }

    template <std::size_t N>
    ReprWriter& operator<<(const char (&piece)[N]) {
        std::memcpy(out_, piece, N - 1);
        out_ += N - 1;
        return *this;
    }
    ReprWriter& operator<<(char c) {
        *out_++ = c;
        return *this;
    }
    // Texts of 4 to 16 bytes, as plates mostly are, are copied as two
    // overlapping words, inline; others through memcpy.
    ReprWriter& operator<<(std::string_view piece) {
        const std::size_t size = piece.size();
        if (size >= 8 && size <= 16) {
            copy_overlapping<8>(piece.data(), size);
        } else if (size >= 4 && size < 8) {
            copy_overlapping<4>(piece.data(), size);
        } else {
            std::memcpy(out_, piece.data(), size);
        }
        out_ += size;
        return *this;
    }
    ReprWriter& operator<<(const std::array<char, 6>& plate) {
        std::memcpy(out_, plate.data(), plate.size());
        out_ += plate.size();
        return *this;
    }
    // A piece padded to a fixed width, copied whole: the bytes past its
    // length land where the next piece overwrites them (or in the slack
    // that the buffer keeps for this).
    template <std::size_t N>
    ReprWriter& padded(const std::array<char, N>& piece, std::size_t length) {
        std::memcpy(out_, piece.data(), N);
        out_ += length;
        return *this;
    }

private:
    // The first and the last `word` bytes of the `size` bytes at `in`
    // (word <= size <= 2 word), which together cover all of them.
    template <std::size_t word>
    void copy_overlapping(const char* in, std::size_t size) {
        char head[word];
        char tail[word];
        std::memcpy(head, in, word);
        std::memcpy(tail, in + size - word, word);
        std::memcpy(out_, head, word);
        std::memcpy(out_ + size - word, tail, word);
    }

    char* out_;
};

// The layout names padded to eight bytes, for one fixed-width copy.
struct PaddedName {
    std::array<char, 8> name;
    std::size_t length;
};

constexpr std::array<PaddedName, 4> kFormatNames = [] {
    std::array<PaddedName, 4> names{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = format_name(static_cast<PpuFormat>(i));
        for (std::size_t c = 0; c < name.size(); ++c) names[i].name[c] = name[c];
        names[i].length = name.size();
    }
    return names;
}();

// The length of repr() but for the raw text, at most, plus the slack of
// the padded copies.
constexpr std::size_t kReprMostFixed = sizeof "Ppu(raw='" + sizeof "', normalized='" + sizeof "', numeric='" +
                                       sizeof "', verifier='" + sizeof "', complete='" + sizeof "', format='" +
                                       sizeof "')" - 7 + 6 + 10 + 1 + 8 + 6 + 8;

// Writes "Ppu(raw='...', normalized='...', numeric='...', verifier='...',
// complete='...', format='...')" at `out`, which has room for the raw text
// and kReprMostFixed bytes; returns its end.
char* write_repr(const PpuObject* ppu, std::string_view raw, char* out) {
    const PaddedName& format = kFormatNames[static_cast<std::size_t>(ppu->format)];
    ReprWriter writer(out);
    writer << "Ppu(raw='" << raw << "', normalized='" << ppu->normalized << "', numeric='";
    writer.padded(ppu->numeric_text.digits, ppu->numeric_text.length);
    writer << "', verifier='" << ppu->verifier << "', complete='" << ppu->normalized << '-' << ppu->verifier
           << "', format='";
    writer.padded(format.name, format.length);
    writer << "')";
    return writer.end();
}

// repr() is written into one buffer, on the stack unless the raw text is
// long, and decoded once.
PyObject* ppu_repr(PyObject* self) {
    return call_frame([self]() -> PyObject* {
        const std::string_view raw = raw_of(self);
        char on_stack[256];
        std::string on_heap;
        char* repr = on_stack;
        if (raw.size() > sizeof on_stack - kReprMostFixed) {
            on_heap.resize(raw.size() + kReprMostFixed);
            repr = on_heap.data();
        }
        const char* end = write_repr(as_ppu(self), raw, repr);
        return text({repr, static_cast<std::size_t>(end - repr)});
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
    {Py_tp_doc, const_cast<char*>("Ppu(ppu)\n--\n\n")},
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
    return ppu_type_slot.get([] { return PyType_FromSpec(&ppu_spec); });
}

}  // namespace tallador::py
