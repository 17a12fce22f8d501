/*
 * Parses a module's numbered string table into a map from number to UTF-16 text, keeping a
 * per-line error list. Parse splits the buffer into lines and hands each to ParseLine, which
 * consumes number, equals sign and quoted text from a string_view in that order. A failing line
 * records "line N: ..." and adds nothing, while the other lines still go in. Parse clears both
 * containers first, so it replaces earlier results, including entries added by Set.
 */
#include "vxhost/stringtable.h"

#include <string_view>

#include "vxhost/text.h"

namespace {

// Checked after every digit, so `number` is at most 65535 before the next multiply and cannot
// overflow; "65536" fails on its fifth digit, while leading zeros pass ("007" is 7).
constexpr uint32_t kMaxNumber = 65535;

void SkipSpaces(std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// Reads the quoted text at the start of `s` (after the opening quote has been
// removed); false when the closing quote is missing.
bool ReadQuoted(std::string_view& s, std::string& text) {
    while (!s.empty()) {
        const char c = s.front();
        s.remove_prefix(1);
        if (c == '"') return true;
        // Only `\"` and `\\` are escapes; `\n` stays as two characters, and a backslash at the
        // very end is kept before the missing quote is reported.
        if (c == '\\' && !s.empty() && (s.front() == '"' || s.front() == '\\')) {
            text += s.front();
            s.remove_prefix(1);
        } else {
            text += c;
        }
    }
    // Text after the closing quote is left in `s` for the caller to reject.
    return false;
}

}  // namespace

bool VxStringTable::Parse(const char* data, size_t size) {
    entries_.clear();
    errors_.clear();
    // A null buffer reads as empty, so Parse returns true with no entries.
    std::string_view rest(data != nullptr ? data : "", data != nullptr ? size : 0);
    for (size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a further '\n' the rest is the last line; a final '\n' ends the loop rather than
        // producing an empty extra line.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Only one trailing CR is dropped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ParseLine(line, lineNumber);
    }
    return errors_.empty();
}

bool VxStringTable::ParseLine(std::string_view line, size_t lineNumber) {
    const auto fail = [&](const char* what) {
        errors_.push_back("line " + std::to_string(lineNumber) + ": " + what);
        return false;
    };
    SkipSpaces(line);
    // Lines of only spaces or tabs count as blank; ';' starts a comment even after leading spaces.
    if (line.empty() || line.front() == ';') return true;
    uint32_t number = 0;
    size_t digits = 0;
    for (; !line.empty() && line.front() >= '0' && line.front() <= '9'; ++digits) {
        number = number * 10 + uint32_t(line.front() - '0');
        if (number > kMaxNumber) return fail("string number out of range");
        line.remove_prefix(1);
    }
    if (digits == 0) return fail("expected a string number");
    SkipSpaces(line);
    if (line.empty() || line.front() != '=') return fail("expected '=' after the number");
    line.remove_prefix(1);
    SkipSpaces(line);
    if (line.empty() || line.front() != '"') return fail("expected a quoted text");
    line.remove_prefix(1);
    std::string text;
    if (!ReadQuoted(line, text)) return fail("missing closing quote");
    SkipSpaces(line);
    if (!line.empty()) return fail("unexpected text after the closing quote");
    // The first definition wins; the repeat is only reported.
    if (entries_.count(number) != 0) return fail("string number defined twice");
    // VxWiden goes byte by byte, so UTF-8 "é" (C3 A9) becomes the two units U+00C3 U+00A9.
    entries_[number] = VxWiden(text);
    return true;
}

const std::u16string* VxStringTable::Find(uint32_t number) const {
    const auto it = entries_.find(number);
    return it != entries_.end() ? &it->second : nullptr;
}
