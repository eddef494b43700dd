// The functions of tallador.cli that do its bulk work natively.
//
//   check_ruts(fd, column, report, threads=None, progress=None, delimiter=None) -> int
//       reads the file descriptor to its end and calls
//       report(line, text, reason) for each line that is not a valid RUT;
//       returns the number of lines read
//   read_lines(fd, report, progress=None) -> int
//       reads the file descriptor to its end and calls
//       report(line, text, reason) for each non-blank line; returns the
//       number of lines read
//   normalize_lines(fd, column, form, report, out, threads=None, progress=None, delimiter=None) -> int
//       reads the file descriptor to its end, writes each block rewritten
//       (every valid RUT in the form) to out, an Output (natively) or an
//       object with write(bytes), and calls report(line, text, reason)
//       for each line left as it was; returns the number of lines read
//   normalize_rut(text, form) -> str | None
//       one text in the form, as normalize_lines writes a line
//   environment_threads() -> (int, tuple[tuple[str, str], ...])
//       the thread count that the environment sets for the readers (or
//       the automatic one), and the name and the words of each variable
//       read that holds no count
//   ends_in_check_character(text) -> bool
//       whether text ends in a check character after a hyphen, as a whole
//       RUT does: what the verifier command refuses as a number
#include <Python.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/frame/signature.hpp"
#include "lib/rs_text/conversions.hpp"
#include "lib/rs_text/entries.hpp"
#include "lib/rs_text/threads.hpp"
#include "utils/cpus.hpp"
#include "utils/lines/block_reader.hpp"
#include "utils/lines/fd_reader.hpp"
#include "utils/lines/line_reader.hpp"
#include "utils/lines/normalizer.hpp"
#include "utils/rut/forms.hpp"
#include "utils/rut/written.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kCheckRuts{.function = "check_ruts",
                                  .parameters = {"fd", "column", "report", "threads", "progress", "delimiter"},
                                  .required = 3};
constexpr ArgumentSpec kReadLines{.function = "read_lines", .parameters = {"fd", "report", "progress"}, .required = 2};
constexpr ArgumentSpec kNormalizeLines{
    .function = "normalize_lines",
    .parameters = {"fd", "column", "form", "report", "out", "threads", "progress", "delimiter"},
    .required = 5};
constexpr ArgumentSpec kNormalizeRut{.function = "normalize_rut", .parameters = {"text", "form"}, .required = 2};
constexpr ArgumentSpec kEndsInCheckCharacter{
    .function = "ends_in_check_character", .parameters = {"text"}, .required = 1, .singular_count = true};

// None, a column number from 1, or a column name.
bool to_column(PyObject* object, const char* function, ColumnChoice& column) {
    if (object == Py_None) return true;
    if (PyUnicode_Check(object)) {
        if (!to_text(object, "column", column.name)) return false;
        if (!column.name.empty()) return true;
        PyErr_Format(PyExc_ValueError, "%s() argument 'column': a column name cannot be empty", function);
        return false;
    }
    std::int32_t number = 0;
    if (!to_int32(object, "column", number)) return false;
    if (number >= 1) {
        column.number = static_cast<std::size_t>(number);
        return true;
    }
    PyErr_Format(PyExc_ValueError, "%s() argument 'column': columns are numbered from 1, not %d", function, number);
    return false;
}

// None, or the one character between CSV fields: ASCII, and neither a
// letter, a digit, a double quote nor a line end.
bool to_delimiter(PyObject* object, const char* function, ColumnChoice& column) {
    if (object == nullptr || object == Py_None) return true;
    std::string_view text;
    if (!to_text(object, "delimiter", text)) return false;
    const auto c = text.size() == 1 ? static_cast<unsigned char>(text[0]) : 0u;
    const bool alphanumeric = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    const bool taken = c != 0 && c < 0x80 && c != '"' && c != '\n' && c != '\r' && !alphanumeric;
    if (taken) {
        column.delimiter = static_cast<char>(c);
        return true;
    }
    PyErr_Format(PyExc_ValueError,
                 "%s() argument 'delimiter': one ASCII character other than a letter, a digit, a double quote or a "
                 "line end was expected, not %R",
                 function, object);
    return false;
}

// The text of a finding: a str, or the bytes of a line that is not UTF-8.  An
// over-long line's first characters may end inside a character or hold a
// bad byte, each shown as U+FFFD; a JSON string may hold a lone surrogate
// escape, which json.loads reads as that surrogate.
PyObject* finding_text(const Finding& finding) {
    const auto size = static_cast<Py_ssize_t>(finding.text.size());
    if (finding.kind == Finding::Kind::not_utf8) return PyBytes_FromStringAndSize(finding.text.data(), size);
    const char* errors = finding.kind == Finding::Kind::too_long ? "replace" : "surrogatepass";
    return PyUnicode_DecodeUTF8(finding.text.data(), size, errors);
}

// report(line, text, reason) for each finding: `reason` None for an invalid
// RUT or a line of text, else why the line cannot be taken.
template <class Reader>
bool report_all(PyObject* report, const Reader& reader, const std::vector<Finding>& findings) {
    for (const Finding& finding : findings) {
        if (finding.kind == Finding::Kind::no_header_column) {
            raise_as(PyExc_ValueError, reader.describe(finding));
            return false;
        }
        ptr line(PyLong_FromUnsignedLongLong(finding.line));
        if (!line) return false;
        ptr text(finding_text(finding));
        if (!text) return false;
        const bool taken = finding.kind == Finding::Kind::invalid_rut || finding.kind == Finding::Kind::text;
        ptr reason(taken ? Py_NewRef(Py_None) : PyUnicode_FromString(reader.describe(finding).c_str()));
        if (!reason) return false;
        PyObject* call_args[] = {line.get(), text.get(), reason.get()};
        ptr result(PyObject_Vectorcall(report, call_args, 3, nullptr));
        if (!result) return false;
    }
    return true;
}

// What read_fd does after reporting a block's findings, detached (false:
// stop, with an exception set): by default nothing.
struct NoSink {
    bool operator()(Detached&) const noexcept { return true; }
};

// How read_fd reads: on how many threads, and whom it tells how far it has come.
struct Reading {
    std::size_t threads = 1;
    PyObject* progress = nullptr;  // progress(bytes, lines) after each block, or null
};

// None or a callable progress.
bool to_progress(PyObject* progress, const char* function, Reading& reading) {
    if (progress == nullptr || progress == Py_None) return true;
    if (PyCallable_Check(progress)) {
        reading.progress = progress;
        return true;
    }
    PyErr_Format(PyExc_TypeError, "%s() argument 'progress' must be callable or None, not %T", function, progress);
    return false;
}

// None (automatic) or a count from 1, as the batch calls take it; and
// None or a callable progress.
bool to_reading(PyObject* threads, PyObject* progress, const char* function, Reading& reading) {
    std::optional<std::size_t> asked;
    if (!to_threads(threads, asked)) return false;
    reading.threads = thread_limit(asked);
    return to_progress(progress, function, reading);
}

// Whether `fd` is a regular file, which the block reader may read on several threads; a pipe is read as it comes.
bool is_regular_file(int fd) noexcept {
    struct stat status{};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Calls progress(bytes, lines).
bool tell_progress(PyObject* progress, const ReadCounts& counts) {
    ptr bytes(PyLong_FromUnsignedLongLong(counts.bytes));
    if (!bytes) return false;
    ptr lines(PyLong_FromUnsignedLongLong(counts.lines));
    if (!lines) return false;
    PyObject* call_args[] = {bytes.get(), lines.get()};
    ptr result(PyObject_Vectorcall(progress, call_args, 2, nullptr));
    return static_cast<bool>(result);
}

// Reads `fd` to its end through `reader` (read_fd_lines, or read_fd_in_blocks
// for a regular file and more than one thread), reporting as it goes, then
// calling `sink` detached (false: stop, with an exception set).  The
// interpreter is left alone while a block is read and checked; between
// blocks the findings are reported, progress is told and signal handlers
// run, so Ctrl-C stops the reading within a few blocks.  The lines read, or
// nullopt with an exception set.
template <class Reader, class Sink = NoSink>
std::optional<std::uint64_t> read_fd(int fd, Reader& reader, PyObject* report, const Reading& reading, Sink sink = {}) {
    struct Reporting {
        PyObject* report;
        const Reader& reader;
        const Reading& reading;
        std::vector<Finding> findings;
        ReadCounts counts;
        Detached* scope;
        Sink& sink;

        static bool after_block(void* self) {
            auto& reporting = *static_cast<Reporting*>(self);
            const bool stop = reporting.scope->attached([&] {
                const bool stop = !report_all(reporting.report, reporting.reader, reporting.findings) ||
                                  (reporting.reading.progress != nullptr &&
                                   !tell_progress(reporting.reading.progress, reporting.counts)) ||
                                  PyErr_CheckSignals() < 0;
                reporting.findings.clear();
                return stop;
            });
            return stop || !reporting.sink(*reporting.scope);
        }
    };
    Reporting reporting{report, reader, reading, {}, {}, nullptr, sink};
    FdRead result;
    {
        Detached detached;  // other threads run while this one reads and checks
        reporting.scope = &detached;
        const StopCheck after_block(&Reporting::after_block, &reporting);
        if (reading.threads > 1 && is_regular_file(fd)) {
            result = read_fd_in_blocks(fd, reader, reporting.findings, after_block, {.threads = reading.threads},
                                       &reporting.counts);
        } else {
            result = read_fd_lines(fd, reader, reporting.findings, after_block, kReadBlock, &reporting.counts);
        }
    }
    if (result.error != 0) raise_os_error(result.error, std::strerror(result.error));
    if (!result.complete()) return std::nullopt;
    return reporting.counts.lines;
}

// A callable `report`, or a TypeError.
bool check_report(PyObject* object, const char* function) {
    if (PyCallable_Check(object)) return true;
    PyErr_Format(PyExc_TypeError, "%s() argument 'report' must be callable, not %T", function, object);
    return false;
}

PyObject* check_ruts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kCheckRuts>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = 0;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        ColumnChoice column;
        if (!to_column(bound[1], "check_ruts", column)) return nullptr;
        if (!to_delimiter(bound[5], "check_ruts", column)) return nullptr;
        if (!check_report(bound[2], "check_ruts")) return nullptr;
        Reading reading;
        if (!to_reading(bound[3], bound[4], "check_ruts", reading)) return nullptr;
        RutLineReader reader(column);
        const std::optional<std::uint64_t> lines = read_fd(fd, reader, bound[2], reading);
        if (!lines) return nullptr;
        return PyLong_FromUnsignedLongLong(*lines);
    });
}

PyObject* read_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kReadLines>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = 0;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        if (!check_report(bound[1], "read_lines")) return nullptr;
        Reading reading;
        if (!to_progress(bound[2], "read_lines", reading)) return nullptr;
        TextLineReader reader;
        const std::optional<std::uint64_t> lines = read_fd(fd, reader, bound[1], reading);
        if (!lines) return nullptr;
        return PyLong_FromUnsignedLongLong(*lines);
    });
}

// A form name, or ValueError.
bool to_form(PyObject* object, const char* function, RutForm& form) {
    std::string_view name;
    if (!to_text(object, "form", name)) return false;
    const std::optional<RutForm> named = rut_form_named(name);
    if (named) {
        form = *named;
        return true;
    }
    PyErr_Format(PyExc_ValueError, "%s() argument 'form': 'canonical', 'dotted' or 'hyphen' was expected, not %R",
                 function, object);
    return false;
}

// A callable write method of `out`, or an exception.
bool to_write(PyObject* out, ptr& write) {
    write = ptr(PyObject_GetAttrString(out, "write"));
    if (!write) return false;
    if (PyCallable_Check(write.get())) return true;
    PyErr_Format(PyExc_TypeError, "normalize_lines() argument 'out': its write must be callable, not %T", write.get());
    return false;
}

// Calls write(bytes) with the output held, when there is any.
bool write_out(PyObject* write, std::string& out) {
    if (out.empty()) return true;
    ptr data(PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size())));
    out.clear();
    if (!data) return false;
    PyObject* call_args[] = {data.get()};
    ptr result(PyObject_Vectorcall(write, call_args, 1, nullptr));
    return static_cast<bool>(result);
}

// Writes the block held to an Output, detached, as Output.write writes.
bool write_block(LineOutput& output, std::string& block, Detached& scope) {
    const LineWrite sent = output.write(block, scope.stop_check());
    block.clear();
    if (sent.error != 0) scope.attached([&] { raise_os_error(sent.error, std::strerror(sent.error)); });
    return sent.complete();
}

// Where normalize_lines writes: an Output, natively, or out.write.
struct NormalizeTarget {
    PyObject* output = nullptr;
    ptr write;
};

bool to_normalize_target(PyObject* out, const TextState& state, NormalizeTarget& target) {
    if (is_output(state, out)) {
        target.output = out;
        return true;
    }
    return to_write(out, target.write);
}

// Reads fd through the normalizer, each block going to the target.
std::optional<std::uint64_t> normalize_fd(int fd, RutLineNormalizer& normalizer, PyObject* report,
                                          const NormalizeTarget& target, const Reading& reading) {
    if (target.output != nullptr) {
        OutputClaim claim;
        if (!claim.take(target.output)) return std::nullopt;
        const auto sink = [&](Detached& scope) { return write_block(claim.output(), normalizer.output(), scope); };
        return read_fd(fd, normalizer, report, reading, sink);
    }
    const auto sink = [&](Detached& scope) {
        return scope.attached([&] { return write_out(target.write.get(), normalizer.output()); });
    };
    return read_fd(fd, normalizer, report, reading, sink);
}

PyObject* normalize_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return threaded_entry<kNormalizeLines>(args, nargs, kwnames, [module](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = 0;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        ColumnChoice column;
        if (!to_column(bound[1], "normalize_lines", column)) return nullptr;
        if (!to_delimiter(bound[7], "normalize_lines", column)) return nullptr;
        RutForm form{};
        if (!to_form(bound[2], "normalize_lines", form)) return nullptr;
        if (!check_report(bound[3], "normalize_lines")) return nullptr;
        NormalizeTarget target;
        if (!to_normalize_target(bound[4], text_state(module), target)) return nullptr;
        Reading reading;
        if (!to_reading(bound[5], bound[6], "normalize_lines", reading)) return nullptr;
        RutLineNormalizer normalizer(column, form);
        const std::optional<std::uint64_t> lines = normalize_fd(fd, normalizer, bound[3], target, reading);
        if (!lines) return nullptr;
        return PyLong_FromUnsignedLongLong(*lines);
    });
}

PyObject* normalize_rut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kNormalizeRut>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "text", text, holder)) return nullptr;
        RutForm form{};
        if (!to_form(bound[1], "normalize_rut", form)) return nullptr;
        std::string scratch;
        std::string written;
        if (!append_rut_form(text, form, scratch, written)) return Py_NewRef(Py_None);
        return ascii_str(written);
    });
}

PyObject* ends_in_check_character(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kEndsInCheckCharacter>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::string_view text;
        ptr holder;
        if (!to_any_text(bound[0], "text", text, holder)) return nullptr;
        return Py_NewRef(tallador::ends_in_check_character(text) ? Py_True : Py_False);
    });
}

PyObject* environment_threads(PyObject*, PyObject*) {
    return call_frame([]() -> PyObject* {
        const EnvironmentThreads environment = threads_from_environment();
        ptr refused(PyList_New(0));
        if (!refused) return nullptr;
        for (std::size_t which = 0; which < kThreadVariables.size(); ++which) {
            if ((environment.refused & (1u << which)) == 0) continue;
            ptr message(refused_setting_message(which));
            if (!message) return nullptr;
            ptr pair(Py_BuildValue("(s#O)", kThreadVariables[which].data(),
                                   static_cast<Py_ssize_t>(kThreadVariables[which].size()), message.get()));
            if (!pair || PyList_Append(refused.get(), pair.get()) < 0) return nullptr;
        }
        ptr pairs(PyList_AsTuple(refused.get()));
        if (!pairs) return nullptr;
        return Py_BuildValue("(nO)",
                             static_cast<Py_ssize_t>(
                                 std::min<std::size_t>(environment.count.value_or(kAutomaticThreads), PY_SSIZE_T_MAX)),
                             pairs.get());
    });
}

PyMethodDef methods[] = {
    {.ml_name = "check_ruts",
     .ml_meth = fastcall<check_ruts>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kCheckRuts, ""
                               "Reads the file descriptor fd to its end, one RUT a line, and calls\n"
                               "report(line, text, reason) for each line that is not a valid RUT: line\n"
                               "is its number from 1, text the RUT as read (the bytes of the line when\n"
                               "it is not UTF-8) and reason None for an invalid RUT, else why the line\n"
                               "holds none.  A byte-order mark at the start and blank lines (nothing\n"
                               "but what str.strip() removes) are skipped, and \"\\r\\n\" ends a line as\n"
                               "\"\\n\" does; a line longer than 1 MiB is reported by its first characters\n"
                               "and \"...\".  column None reads whole lines;\n"
                               "a number from 1 or a name reads that column of CSV rows, after their\n"
                               "header line, or that member of JSON objects, one a line, as json.loads\n"
                               "reads the line (a number written in digits alone is read as its text).\n"
                               "delimiter, one character, separates CSV fields; None: the first of ',',\n"
                               "';' and tab with which the header names the column (or, for a number,\n"
                               "has more than one field), else ','.  Returns the\n"
                               "number of lines read.  threads (None: TALLADOR_NUM_THREADS, else\n"
                               "OMP_NUM_THREADS, else the usable processors up to 4) reads a regular\n"
                               "file in blocks on that many threads, with the same reports in the same\n"
                               "order; progress(bytes, lines), when given, is called after each block.\n"
                               "Raises ValueError when the header does not name the column, threads\n"
                               "is below 1 or delimiter is refused, OSError when fd cannot be read.">()},
    {.ml_name = "read_lines",
     .ml_meth = fastcall<read_lines>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kReadLines, ""
                               "Reads the file descriptor fd to its end, as check_ruts reads it, and\n"
                               "calls report(line, text, reason) for each non-blank line: reason None\n"
                               "and text the line as a str, or reason why the line cannot be taken and\n"
                               "text its bytes (not UTF-8) or its first characters and \"...\" (longer\n"
                               "than 1 MiB); progress as check_ruts takes it.  Returns the number of\n"
                               "lines read.  Raises OSError when fd cannot be read.">()},
    {.ml_name = "normalize_lines",
     .ml_meth = fastcall<normalize_lines>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kNormalizeLines, ""
                                    "Reads the file descriptor fd to its end, as check_ruts reads it, and\n"
                                    "writes each block read to out, every valid RUT in it (the line, or its\n"
                                    "column) rewritten in form: 'canonical' (123456785), 'dotted'\n"
                                    "(12.345.678-5) or 'hyphen' (12345678-5); every other byte is written\n"
                                    "as it came.  out is an Output, written without a call, or an object\n"
                                    "whose write(bytes) takes each block.  Calls report(line, text, reason),\n"
                                    "as check_ruts does, for each line left as it was, before the block\n"
                                    "that holds it is written.  A JSON member is written as a string, a CSV\n"
                                    "field unquoted unless its form holds the delimiter.  threads, progress\n"
                                    "and delimiter as check_ruts takes them.  Returns the number of\n"
                                    "lines read.  Raises ValueError when the header does not name the\n"
                                    "column or delimiter is refused, OSError when fd cannot be read.">()},
    {.ml_name = "normalize_rut",
     .ml_meth = fastcall<normalize_rut>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kNormalizeRut, ""
                                  "The RUT written in text in form, as normalize_lines writes a line, or\n"
                                  "None when text is not a valid RUT.">()},
    {.ml_name = "environment_threads",
     .ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(environment_threads)),
     .ml_flags = METH_NOARGS,
     .ml_doc = "environment_threads()\n--\n\n"
               "(count, refused): the thread count that the environment sets, TALLADOR_NUM_THREADS\n"
               "else OMP_NUM_THREADS (its first count in the nested form '2,3'), else the automatic\n"
               "count, and a (name, words) pair for each of them read that holds something else\n"
               "than a count, which it falls past.  The batch calls read them so when they split\n"
               "their work, and warn of such a variable instead."},
    {.ml_name = "ends_in_check_character",
     .ml_meth = fastcall<ends_in_check_character>(),
     .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kEndsInCheckCharacter, ""
                                          "Whether text ends in a check character after a hyphen, blanks aside and\n"
                                          "look-alike characters read as tallador.rut.compact reads them\n"
                                          "('12.345.678-5', '6 - k'): a whole RUT rather than its number.">()},
};

}  // namespace

std::span<PyMethodDef> cli_methods() noexcept { return methods; }

}  // namespace tallador::py
