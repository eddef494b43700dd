// The batch entries over lists and tuples: rut_list, plate_list and their
// _into forms, which write the answers into a buffer and also read a buffer
// of objects (a NumPy object array) in place.  The items are the
// interpreter's objects, so the loops hold it; a long list is split among a
// the caller's threads that only read the items (split_work.hpp).
#include <Python.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/batch.hpp"
#include "lib/rs_text/threads.hpp"
#include "utils/bulk/columns.hpp"
#include "utils/bulk/frames.hpp"

namespace tallador::py::batch {
namespace {

// The UTF-8 form of the non-ASCII str `item`, of `length` code points,
// encoded from its own code units into `out` (room for 4 * length bytes):
// no cached UTF-8 copy is left on the str, and a lone surrogate is no error
// but nullopt.
std::optional<std::size_t> encode_str(PyObject* item, std::size_t length, char* out) noexcept {
    const void* data = PyUnicode_DATA(item);
    switch (PyUnicode_KIND(item)) {
        case PyUnicode_1BYTE_KIND: return encode_utf8(static_cast<const Py_UCS1*>(data), length, out);
        case PyUnicode_2BYTE_KIND: return encode_utf8(static_cast<const Py_UCS2*>(data), length, out);
        default: return encode_utf8(static_cast<const Py_UCS4*>(data), length, out);
    }
}

// A non-ASCII str longer than this is checked after the others, by the
// calling thread, in a buffer that may have to grow.
constexpr std::size_t kShortItem = 64;
constexpr std::uint8_t kLater = 2;

// 1 if `item` is a str of the kind, 0 if not, kLater for a long non-ASCII
// str.  Reads the str's fields and text only, so it may run on any thread
// while the calling thread holds the interpreter and waits.
template <TextKind Kind>
std::uint8_t check_item(PyObject* item) noexcept {
    if (!PyUnicode_Check(item)) [[unlikely]]
        return 0;
    const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(item));
    if (PyUnicode_IS_COMPACT_ASCII(item)) [[likely]] {
        return is_valid_text<Kind>(std::string_view(static_cast<const char*>(PyUnicode_DATA(item)), length));
    }
    if (length > kShortItem) return kLater;
    char text[4 * kShortItem];
    const std::optional<std::size_t> size = encode_str(item, length, text);
    return size && is_valid_text<Kind>(std::string_view(text, *size));
}

// Whether `item` is a str that check_item leaves for later.
bool is_long_non_ascii(PyObject* item) noexcept {
    return PyUnicode_Check(item) && !PyUnicode_IS_COMPACT_ASCII(item) &&
           static_cast<std::size_t>(PyUnicode_GET_LENGTH(item)) > kShortItem;
}

// The frame of a str whose UTF-8 form has at most 16 bytes, or kUnframed
// for any other item.  An ASCII str is read from its own bytes only (the
// words of written.hpp's reading: the last 8 bytes, and the first ones
// shifted into place); one of one-byte characters beyond ASCII is encoded
// first, for a kind whose frames read such characters (a plate's "·").
std::uint8_t str_frame(PyObject* item, unsigned char* frame) noexcept {
    if (PyUnicode_Check(item) && PyUnicode_IS_COMPACT_ASCII(item)) [[likely]] {
        return text_frame(static_cast<const char*>(PyUnicode_DATA(item)),
                          static_cast<std::size_t>(PyUnicode_GET_LENGTH(item)), frame);
    }
    if (PyUnicode_Check(item) && PyUnicode_KIND(item) == PyUnicode_1BYTE_KIND && PyUnicode_GET_LENGTH(item) <= 16) {
        char text[4 * 16];
        const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(item));
        const std::optional<std::size_t> size =
            encode_utf8(static_cast<const Py_UCS1*>(PyUnicode_DATA(item)), length, text);
        if (size && *size <= 16) return text_frame(text, *size, frame);
    }
    std::memset(frame, 0, 16);
    return kUnframed;
}

// How far ahead the objects are fetched: 16 items, as with blocks of 16 (a
// whole block of 32 ahead measured no better).
constexpr std::size_t kPrefetchAhead = 16;

// The items [begin, end), a block at a time through the frame reader of
// the kind; true if some were left for later (and answered 0 meanwhile).
template <TextKind Kind>
bool check_framed_items(FrameReader frames, PyObject* const* items, std::uint8_t* answers, std::size_t begin,
                        std::size_t end) noexcept {
    bool deferred = false;
    check_frame_blocks(
        frames, begin, end,
        [items, end](std::size_t i, unsigned char* frame) {
            // The objects of the next block are fetched while this one is read.
            if (i + kPrefetchAhead < end) __builtin_prefetch(items[i + kPrefetchAhead]);
            return str_frame(items[i], frame);
        },
        [items, &deferred](std::size_t i) {
            const std::uint8_t answer = check_item<Kind>(items[i]);
            deferred |= answer == kLater;
            return answer == 1;
        },
        [answers](std::size_t base, std::size_t n, std::uint32_t valid) {
            write_answer_bytes(valid, n, answers + base);
        });
    if (deferred) {
        for (std::size_t i = begin; i < end; ++i) {
            if (is_long_non_ascii(items[i])) answers[i] = kLater;
        }
    }
    return deferred;
}

// answers[i] for each of `count` items: those of a large list in parts
// on at most `threads` threads (their objects are only read, and the caller
// holds the interpreter meanwhile, so none of them changes), then the long
// non-ASCII ones here.
template <TextKind Kind>
void check_items(PyObject* const* items, std::size_t count, std::uint8_t* answers, std::optional<std::size_t> threads) {
    std::atomic<bool> later = false;
    const std::optional<FrameReader> frames = widest_frame_reader(Kind);  // present for a kind with frame kernels
    // Implicit captures: a kind without frame kernels uses no `frames`, which clang would warn of by name.
    split_work(count, 1, threads, ItemHome::objects, [=, &later](std::size_t, std::size_t begin, std::size_t end) {
        bool deferred = false;
        if constexpr (has_frame_kernels(Kind)) {
            deferred = check_framed_items<Kind>(*frames, items, answers, begin, end);
        } else {
            for (std::size_t i = begin; i < end; ++i) deferred |= (answers[i] = check_item<Kind>(items[i])) == kLater;
        }
        if (deferred) later.store(true, std::memory_order_relaxed);
    });
    if (!later.load(std::memory_order_relaxed)) return;
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (answers[i] != kLater) continue;
        const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(items[i]));
        text.resize(4 * length);
        const std::optional<std::size_t> size = encode_str(items[i], length, text.data());
        // Not string_view(pointer, size), which g++ 14.2 tries against the iterator-pair constructor and fails.
        answers[i] = size && is_valid_text<Kind>(std::string_view(text).substr(0, *size));
    }
}

constexpr std::size_t kStackAnswers = 256;

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* list_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<Spec>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::optional<std::size_t> threads;
        if (!to_threads(bound[1], threads)) return nullptr;
        // The answers of a short list are kept on the stack: no allocation.
        std::array<std::uint8_t, kStackAnswers> stack_answers;
        std::vector<std::uint8_t> heap_answers;
        std::uint8_t* answers = stack_answers.data();
        std::size_t total = 0;
        const bool read = read_items(bound[0], [&](PyObject* const* items, std::size_t count) {
            if (count > kStackAnswers) {
                heap_answers.resize(count);
                answers = heap_answers.data();
            }
            total = count;
            check_items<Kind>(items, count, answers, threads);
            return true;
        });
        if (!read) return nullptr;
        const auto count = static_cast<Py_ssize_t>(total);
        ptr result(PyList_New(count));
        if (!result) return nullptr;
        for (Py_ssize_t i = 0; i < count; ++i)
            PyList_SET_ITEM(result.get(), i, Py_NewRef(answers[i] ? Py_True : Py_False));
        return result.release();
    });
}

template <TextKind Kind, const ArgumentSpec& Spec>
PyObject* list_into_entry(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return answers_entry<Spec>(
        args, nargs, kwnames, [](PyObject* const* bound, std::optional<std::size_t> threads) -> PyObject* {
            HeldBuffer out;
            if (!take_answer_buffer(bound[1], out)) return nullptr;
            const auto check = [&out, threads](PyObject* const* items, std::size_t count) {
                if (!answers_fit(out.view(), count)) return false;
                check_items<Kind>(items, count, static_cast<std::uint8_t*>(out.view().buf), threads);
                return true;
            };
            PyObject* const values = bound[0];
            const bool read = PyList_Check(values) || PyTuple_Check(values) ? read_items(values, check)
                                                                            : read_object_buffer(values, check);
            if (!read) return nullptr;
            Py_RETURN_NONE;
        });
}

}  // namespace

PyObject* rut_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return list_entry<TextKind::rut, kRutList>(args, nargs, kwnames);
}

PyObject* rut_list_into(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return list_into_entry<TextKind::rut, kRutListInto>(args, nargs, kwnames);
}

PyObject* plate_list(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return list_entry<TextKind::plate, kPlateList>(args, nargs, kwnames);
}

PyObject* plate_list_into(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return list_into_entry<TextKind::plate, kPlateListInto>(args, nargs, kwnames);
}

}  // namespace tallador::py::batch
