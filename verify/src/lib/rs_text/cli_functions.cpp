// The functions of tallador.cli that do its bulk work natively.
//
//   check_ruts(fd, column, report) -> int
//       reads the file descriptor to its end and calls
//       report(line, text, reason) for each line that is not a valid RUT;
//       returns the number of lines read
//   read_lines(fd, report) -> int
//       reads the file descriptor to its end and calls
//       report(line, text, reason) for each non-blank line; returns the
//       number of lines read
#include <Python.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "lib/frame/arguments.hpp"
#include "lib/frame/detached.hpp"
#include "lib/frame/entry.hpp"
#include "lib/frame/signature.hpp"
#include "lib/frame/call_frame.hpp"
#include "lib/frame/ptr.hpp"
#include "lib/rs_text/entries.hpp"
#include "utils/text/fd_reader.hpp"
#include "utils/text/line_reader.hpp"

namespace tallador::py {
namespace {

constexpr ArgumentSpec kCheckRuts{.function = "check_ruts", .parameters = {"fd", "column", "report"}, .required = 3};
constexpr ArgumentSpec kReadLines{.function = "read_lines", .parameters = {"fd", "report"}, .required = 2};

// None, a column number from 1, or a column name.
bool to_column(PyObject* object, ColumnChoice& column) {
    if (object == Py_None) return true;
    if (PyUnicode_Check(object)) {
        if (!to_text(object, "column", column.name)) return false;
        if (!column.name.empty()) return true;
        PyErr_SetString(PyExc_ValueError, "check_ruts() argument 'column': a column name cannot be empty");
        return false;
    }
    std::int32_t number = 0;
    if (!to_int32(object, "column", number)) return false;
    if (number >= 1) {
        column.number = static_cast<std::size_t>(number);
        return true;
    }
    PyErr_Format(PyExc_ValueError, "check_ruts() argument 'column': columns are numbered from 1, not %d", number);
    return false;
}

// The text of a finding: a str, or the bytes of a line that is not UTF-8.  An
// over-long line's first characters may end inside a character or hold a
// bad byte, each shown as U+FFFD.
PyObject* finding_text(const Finding& finding) {
    const auto size = static_cast<Py_ssize_t>(finding.text.size());
    if (finding.kind == Finding::Kind::not_utf8) return PyBytes_FromStringAndSize(finding.text.data(), size);
    const char* errors = finding.kind == Finding::Kind::too_long ? "replace" : nullptr;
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

// Reads `fd` to its end through `reader` (read_fd_lines), reporting as it
// goes.  The interpreter is left alone while a block is read and checked;
// between blocks the findings are reported and signal handlers run, so
// Ctrl-C stops the reading within one block.
template <class Reader>
bool read_fd(int fd, Reader& reader, PyObject* report) {
    struct Reporting {
        PyObject* report;
        const Reader& reader;
        std::vector<Finding> findings;
        Detached* scope;

        static bool after_block(void* self) {
            auto& reporting = *static_cast<Reporting*>(self);
            return reporting.scope->attached([&] {
                const bool stop = !report_all(reporting.report, reporting.reader, reporting.findings) ||
                                  PyErr_CheckSignals() < 0;
                reporting.findings.clear();
                return stop;
            });
        }
    };
    Reporting reporting{report, reader, {}, nullptr};
    FdRead result;
    {
        Detached detached;  // other threads run while this one reads and checks
        reporting.scope = &detached;
        result = read_fd_lines(fd, reader, reporting.findings, StopCheck(&Reporting::after_block, &reporting));
    }
    if (result.error != 0) raise_os_error(result.error, std::strerror(result.error));
    return result.complete();
}

// A callable `report`, or a TypeError.
bool to_report(PyObject* object, const char* function) {
    if (PyCallable_Check(object)) return true;
    PyErr_Format(PyExc_TypeError, "%s() argument 'report' must be callable, not %T", function, object);
    return false;
}

PyObject* check_ruts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kCheckRuts>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = 0;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        ColumnChoice column;
        if (!to_column(bound[1], column)) return nullptr;
        if (!to_report(bound[2], "check_ruts")) return nullptr;
        RutLineReader reader(column);
        if (!read_fd(fd, reader, bound[2])) return nullptr;
        return PyLong_FromUnsignedLongLong(reader.lines());
    });
}

PyObject* read_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return entry<kReadLines>(args, nargs, kwnames, [](PyObject* const* bound) -> PyObject* {
        std::int32_t fd = 0;
        if (!to_int32(bound[0], "fd", fd)) return nullptr;
        if (!to_report(bound[1], "read_lines")) return nullptr;
        TextLineReader reader;
        if (!read_fd(fd, reader, bound[1])) return nullptr;
        return PyLong_FromUnsignedLongLong(reader.lines());
    });
}

PyMethodDef methods[] = {
    {.ml_name = "check_ruts", .ml_meth = fastcall<check_ruts>(), .ml_flags = METH_FASTCALL | METH_KEYWORDS,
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
               "header line, or that member of JSON objects, one a line.  Returns the\n"
               "number of lines read.  Raises ValueError when the header does not name\n"
               "the column, OSError when fd cannot be read.">()},
    {.ml_name = "read_lines", .ml_meth = fastcall<read_lines>(), .ml_flags = METH_FASTCALL | METH_KEYWORDS,
     .ml_doc = doc<kReadLines, ""
               "Reads the file descriptor fd to its end, as check_ruts reads it, and\n"
               "calls report(line, text, reason) for each non-blank line: reason None\n"
               "and text the line as a str, or reason why the line cannot be taken and\n"
               "text its bytes (not UTF-8) or its first characters and \"...\" (longer\n"
               "than 1 MiB).  Returns the number of lines read.  Raises OSError when fd\n"
               "cannot be read.">()},
};

}  // namespace

std::span<PyMethodDef> cli_methods() noexcept { return methods; }

}  // namespace tallador::py
