// The batch entries over buffers of UCS-4 text (a NumPy 'U' array):
// rut_ucs4 and plate_ucs4, and the answer buffers that they and the list
// entries write into.  The items are plain memory, so a long buffer is read
// detached from the interpreter.
#include <Python.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/rs_text/batch.hpp"
#include "utils/bulk/columns.hpp"

namespace tallador::py::batch {

// Asks for writable, C-contiguous memory, so that answer i can be stored at byte i without
// strides. The item size is left to answers_fit, since the number of items may not be known yet.
bool take_answer_buffer(PyObject* out, HeldBuffer& buffer) {
    return buffer.take(out, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS);
}

// The size must match exactly, so a longer buffer is refused too: for 24 items, three 8-byte
// integers fail on itemsize although they also fill 24 bytes. A negative len is ruled out before
// the cast, which would turn it into a huge count.
bool answers_fit(const Py_buffer& buffer, std::size_t count) {
    if (buffer.itemsize != 1 || buffer.len < 0 || static_cast<std::size_t>(buffer.len) != count) {
        PyErr_Format(PyExc_ValueError, "argument 'out': a buffer of %zu one-byte items was expected, not of %zd bytes",
                     count, buffer.len);
        return false;
    }
    return true;
}

namespace {

// Whether a buffer's struct format is native-order UCS-4 text, "<12w" or
// "12w" (the count may be left out).
bool is_native_ucs4_format(const char* format) {
    // In the buffer protocol a null format stands for unsigned bytes, so it is not text.
    if (format == nullptr) return false;
    constexpr char kNativeOrder = std::endian::native == std::endian::little ? '<' : '>';
    // At most one order mark is skipped. On a little-endian machine "<12w" goes on to its digits,
    // while ">12w" stays at ">" and fails the last test.
    if (*format == '@' || *format == '=' || *format == kNativeOrder) ++format;
    while (*format >= '0' && *format <= '9') ++format;
    return format[0] == 'w' && format[1] == '\0';
}

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* ucs4_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return answers_entry<Spec>(
        args, nargs, kwnames, [](PyObject* const* bound, std::optional<std::size_t> threads) -> PyObject* {
            HeldBuffer out;
            if (!take_answer_buffer(bound[1], out)) return nullptr;
            HeldBuffer values;
            if (!values.take(bound[0], PyBUF_FORMAT | PyBUF_C_CONTIGUOUS)) return nullptr;
            const Py_buffer& view = values.view();
            // An itemsize of 0 is refused here, which keeps the division below defined.
            if (!is_native_ucs4_format(view.format) || view.itemsize <= 0 || view.itemsize % 4 != 0 || view.len < 0 ||
                reinterpret_cast<std::uintptr_t>(view.buf) % alignof(std::uint32_t) != 0) {
                PyErr_Format(
                    PyExc_TypeError,
                    "argument 'values': an aligned buffer of native-order UCS-4 text was expected, not of format '%s'",
                    view.format != nullptr ? view.format : "B");
                return nullptr;
            }
            // For "<12w" an item has 48 bytes, so a view of 480 bytes gives a count of 10 and a
            // width of 12.
            const auto count = static_cast<std::size_t>(view.len / view.itemsize);
            const auto width = static_cast<std::size_t>(view.itemsize / 4);
            const auto check = [&](const Detached&, std::uint8_t* answers) {
                // Worked out once, so that the scratch space and the split use the same number of
                // parts.
                const std::size_t parts = part_count(count, threads, ItemHome::buffer);
                // A code point takes at most 4 bytes in UTF-8, hence 4 * width for each part: 4
                // parts of width 100 need 1600 bytes.
                std::string scratch(width > kShortUcs4Item ? parts * 4 * width : 0, '\0');
                check_ucs4_items(static_cast<const std::uint32_t*>(view.buf), count, width, Kind, answers,
                                 scratch.data(), parts);
            };
            if (!write_answers<Detached>(out, count, check)) return nullptr;
            Py_RETURN_NONE;
        });
}

}  // namespace

PyObject* rut_ucs4(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return ucs4_entry<TextKind::rut, kRutUcs4>(args, nargs, kwnames);
}

PyObject* plate_ucs4(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return ucs4_entry<TextKind::plate, kPlateUcs4>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
