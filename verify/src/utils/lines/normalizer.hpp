// The command line's `normalize`: every RUT of a text rewritten in one form
// (utils/rut/forms.hpp) as the blocks of the text go by, and every other
// byte written as it came.  The lines are read as RutLineReader reads them,
// through the same RowShape: whole lines, or one column of CSV rows or one
// member of JSON objects.
// A line (or its field) that is not a valid RUT stays as it is and is
// reported, as are the lines that cannot be read; no line is dropped, and
// blank lines, line ends and a byte-order mark are kept.
//
// The usual line, whose value is a valid RUT in one of the usual layouts
// (written.hpp), is rewritten on a fast path, as validate passes over it
// (LineSplitter::pass_usual): its form made from the words of the text and
// written with the bytes before it through a buffer on the stack; every
// other line goes the plain way, a Line at a time through the compact form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/lines/line_reader.hpp"
#include "utils/rut/forms.hpp"

namespace tallador {

// How a normalizer reads: the usual lines on the fast path, or every line
// the plain way, the reference that the fast path is tested against.
enum class NormalizerPath : std::uint8_t { usual_first, plain };

class RutLineNormalizer {
public:
    RutLineNormalizer(ColumnChoice column, RutForm form, std::size_t max_line = kMaxLineBytes,
                      NormalizerPath path = NormalizerPath::usual_first) noexcept
        : form_(form), path_(path), rows_(column), lines_(max_line) {}

    // As RutLineReader::read, and appends to `out` the bytes of the block
    // that it used, each valid RUT in the form.  A JSON member is written
    // as a string ("123456785"), whether it was one or a number; a CSV field
    // unquoted, unless its form holds the delimiter.
    std::size_t read(std::string_view block, bool last, std::vector<Finding>& findings, std::string& out);

    // The same into output(), as read_fd_lines drives a reader; the caller
    // takes the output after each block.
    std::size_t read(std::string_view block, bool last, std::vector<Finding>& findings) {
        return read(block, last, findings, output_);
    }

    std::string& output() noexcept { return output_; }

    // True once the header lacks the chosen column: the bytes before the
    // header have been written, and no later line is read or written.
    bool stopped() const noexcept { return rows_.stopped(); }

    // As RutLineReader::settled.
    bool settled() const noexcept { return rows_.decided() && lines_.at_line_start(); }

    std::uint64_t lines() const noexcept { return lines_.lines(); }

    std::size_t max_line() const noexcept { return lines_.max_line(); }

    std::string describe(const Finding& finding) const { return rows_.describe(finding, lines_.max_line()); }

private:
    void pass_usual(std::string_view block, std::size_t& used);
    template <RutForm form, RowShape::Shape shape>
    void pass_usual_as(std::string_view block, std::size_t& used);
    bool declines_usual() const noexcept;
    void rewrite(const Line& line, std::vector<Finding>& findings);
    void replace(std::string_view raw, std::string_view value, std::uint64_t line, std::vector<Finding>& findings);
    bool holds_delimiter(const std::string& out, std::size_t start) const noexcept;

    RutForm form_;
    NormalizerPath path_;
    RowShape rows_;
    LineSplitter lines_;
    std::string compact_;
    // Within the current block: where the bytes not yet written start, and the output.
    const char* copied_ = nullptr;
    std::string* out_ = nullptr;
    std::string output_;
};

}  // namespace tallador
