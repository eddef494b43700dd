#include "utils/lines/line_reader.hpp"

#include <algorithm>
#include <string_view>

#include "utils/rut/written.hpp"
#include "utils/text/blanks.hpp"
#include "utils/text/white_space.hpp"

namespace tallador {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Blanks ------------------------------------------------------------------

[[gnu::cold]] bool detail::blanks_only(std::string_view line) noexcept {
    while (!line.empty()) {
        const std::size_t length = blank_length(line);
        if (length == 0) return false;
        line.remove_prefix(length);
    }
    return true;
}

// Lines --------------------------------------------------------------------

bool LineSplitter::next(std::string_view block, bool last, std::size_t& used, Line& line) {
    for (;;) {
        if (state_ != State::lines) [[unlikely]] {
            const Resumed resumed = resume(block, last, used, line);
            if (resumed != Resumed::in_lines) return resumed == Resumed::taken;
        }
        if (used == block.size()) return false;
        const char* start = block.data() + used;
        const std::size_t left = block.size() - used;
        const char* newline = newlines_.find(start, block.data() + block.size());
        if (newline == nullptr && !last) {
            if (left <= max_line_ + 1) return false;  // it may still end within the bound
            begin_long_line(std::string_view(start, left));
            continue;
        }
        const std::size_t length = newline == nullptr ? left : static_cast<std::size_t>(newline - start);
        used += newline == nullptr ? length : length + 1;
        std::string_view text(start, length);
        if (text.ends_with('\r')) text.remove_suffix(1);
        if (take_line(text, line)) return true;
    }
}

// Out of the usual state: at the start of the input, where a byte-order
// mark may come, or within an over-long line.
[[gnu::cold]] LineSplitter::Resumed LineSplitter::resume(std::string_view block, bool last, std::size_t& used,
                                                         Line& line) {
    const std::string_view rest = block.substr(used);
    switch (state_) {
        case State::start:
            if (rest.size() < kByteOrderMark.size() && !last && kByteOrderMark.starts_with(rest)) return Resumed::wait;
            if (rest.starts_with(kByteOrderMark)) used += kByteOrderMark.size();
            break;
        case State::long_skipped: {
            const std::size_t newline = rest.find('\n');
            used = newline == std::string_view::npos ? block.size() : used + newline + 1;
            if (newline == std::string_view::npos) return Resumed::wait;
            break;
        }
        case State::long_blank:
            if (skip_blanks(block, last, used, line)) return Resumed::taken;
            if (state_ == State::long_blank) return Resumed::wait;
            return Resumed::in_lines;
        case State::lines: break;
    }
    state_ = State::lines;
    return Resumed::in_lines;
}

std::string_view LineSplitter::echo(std::string_view line) {
    // A quarter of the bound holds that many characters whatever they are,
    // so the echo does not depend on how much of the line came at once.
    echo_.assign(leading_characters(line, std::min(kEchoCharacters, max_line_ / 4)));
    echo_ += "...";
    return echo_;
}

bool LineSplitter::take_line(std::string_view text, Line& line) {
    ++line_;
    if (is_blank_line(text)) return false;
    line.number = line_;
    line.kind = Line::Kind::text;
    line.text = text;
    const bool checked = text.data() + text.size() <= utf8_until_;
    if (text.size() > max_line_ || (!checked && utf8_error_at(text) != std::string_view::npos)) [[unlikely]] {
        unreadable(line);
    }
    return true;
}

// A line too long, or one that is not UTF-8.
[[gnu::cold]] void LineSplitter::unreadable(Line& line) {
    if (line.text.size() > max_line_) {
        line = {line_, Line::Kind::too_long, echo(line.text)};
        return;
    }
    line.kind = Line::Kind::not_utf8;
    line.at = utf8_error_at(line.text);
}

[[gnu::cold]] void LineSplitter::begin_long_line(std::string_view held) {
    ++line_;
    echo(held);
    state_ = State::long_blank;
}

// Within a line past the bound whose characters have all been blank: takes
// blanks up to the line's end (a blank line after all) or to a character
// that is not blank (then the line is handed on as too long, and its rest
// skipped).  A blank cut short by the end of the block waits for the next.
[[gnu::cold]] bool LineSplitter::skip_blanks(std::string_view block, bool last, std::size_t& used, Line& line) {
    while (used < block.size()) {
        const std::string_view rest = block.substr(used);
        if (rest.front() == '\n') {
            ++used;
            state_ = State::lines;
            return false;
        }
        if (const std::size_t length = blank_length(rest); length != 0) {
            used += length;
            continue;
        }
        if (!last && may_begin_wide_white_space(rest)) return false;
        state_ = State::long_skipped;
        line = {line_, Line::Kind::too_long, echo_};
        return true;
    }
    if (last) state_ = State::lines;
    return false;
}

// The readers -------------------------------------------------------------

namespace {

// The finding of a line that is not UTF-8 or too long.
[[gnu::cold]] void add_unreadable(const Line& line, std::vector<Finding>& findings) {
    const Finding::Kind kind = line.kind == Line::Kind::not_utf8 ? Finding::Kind::not_utf8 : Finding::Kind::too_long;
    findings.push_back({line.number, kind, std::string(line.text), line.at});
}

}  // namespace

std::size_t RutLineReader::read(std::string_view block, bool last, std::vector<Finding>& findings) {
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (!rows_.stopped()) {
        pass_valid(block, used);
        if (!lines_.next(block, last, used, line)) break;
        read_line(line, findings);
    }
    return used;
}

// Passes over the lines that hold a valid RUT where the shape says, which
// need no finding, without a Line each.  Whole lines are the shape's value
// as they are.
void RutLineReader::pass_valid(std::string_view block, std::size_t& used) {
    if (rows_.shape() == RowShape::Shape::whole) {
        lines_.pass_usual(block, used, [](std::string_view text) { return is_valid_rut_text(text); });
    } else if (rows_.decided()) {
        lines_.pass_usual(block, used, [this](std::string_view text) { return rows_.usual(text); });
    }
}

void RutLineReader::read_line(const Line& line, std::vector<Finding>& findings) {
    if (line.kind != Line::Kind::text) [[unlikely]] {
        add_unreadable(line, findings);
        return;
    }
    const Field field = rows_.read(line.text);
    if (field.read == FieldRead::found) {
        if (!is_valid_rut_text(field.value)) {
            findings.push_back({line.number, Finding::Kind::invalid_rut, std::string(field.value)});
        }
    } else if (field.read != FieldRead::header) {
        findings.push_back(RowShape::finding(line.number, line.text, field));
    }
}

std::size_t TextLineReader::read(std::string_view block, bool last, std::vector<Finding>& findings) {
    lines_.begin(block);
    std::size_t used = 0;
    Line line;
    while (lines_.next(block, last, used, line)) {
        if (line.kind == Line::Kind::text) {
            findings.push_back({line.number, Finding::Kind::text, std::string(line.text)});
        } else {
            add_unreadable(line, findings);
        }
    }
    return used;
}

}  // namespace tallador
