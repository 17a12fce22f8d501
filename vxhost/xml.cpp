/*
 * A recursive-descent XML parser that walks a string_view with a single byte cursor `pos_` and
 * builds a VxXmlElement tree. Document handles the prolog, the root Element and the trailing Misc.
 * Element calls StartTag, which reads attribute values through AttributeValue, Entity and CharRef,
 * then recurses into children and matches the end tag. Every step returns false on error, and Fail
 * records only the first message, so the innermost cause survives the unwinding. VxParseXml caps
 * the input size and clears `root` on failure, so callers never see a partial tree.
 */
#include "vxhost/xml.h"

#include <cstdint>
#include <string_view>

#include "vxhost/text.h"

namespace {

// The size cap and the depth cap bound memory use and the recursion of Element.
constexpr size_t kMaxBytes = 1 << 20;
constexpr int kMaxDepth = 32;

bool IsNameChar(char c) {
    // Bytes from 0x80 up pass, so UTF-8 names are accepted without decoding; a name may also begin
    // with a digit, '-' or '.'.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

class Parser {
  public:
    Parser(std::string_view text) : text_(text) {}

    bool Document(VxXmlElement& root) {
        // The byte-order mark is skipped but still counted, so error offsets are offsets into the
        // original buffer.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        if (!Misc()) return false;
        if (!Peek("<")) return Fail("expected the root element");
        if (!Element(root, 1)) return false;
        if (!Misc()) return false;
        // Comments and whitespace after the root are allowed; anything else fails.
        return pos_ == text_.size() || Fail("content after the root element");
    }

    const std::string& Error() const { return error_; }

  private:
    bool Fail(const char* what) {
        // Later calls keep the first message and offset.
        if (error_.empty()) error_ = std::string(what) + " at byte " + std::to_string(pos_);
        return false;
    }
    // substr shortens the view at the end, so a Peek near the end is simply false; every move of
    // `pos_` keeps it within `text_`, which substr requires.
    bool Peek(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }
    void SkipSpaces() {
        while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
    }
    bool SkipPast(std::string_view end, const char* what) {
        const size_t at = text_.find(end, pos_);
        if (at == std::string_view::npos) return Fail(what);
        pos_ = at + end.size();
        return true;
    }

    // Whitespace, comments and processing instructions between markup.
    bool Misc() {
        for (;;) {
            SkipSpaces();
            if (Peek("<?")) {
                if (!SkipPast("?>", "unterminated processing instruction")) return false;
            } else if (Peek("<!--")) {
                if (!SkipPast("-->", "unterminated comment")) return false;
            } else if (Peek("<!")) {
                // Any other "<!" construct stops the parse instead of being skipped.
                return Fail("DOCTYPE and CDATA are not supported");
            } else {
                return true;
            }
        }
    }

    bool Name(std::string& name) {
        const size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        if (pos_ == start) return Fail("expected a name");
        name.assign(text_.substr(start, pos_ - start));
        return true;
    }

    bool Entity(std::string& out) {
        const size_t end = text_.find(';', pos_);
        // `pos_` is at '&', so at most 11 characters may precede ';'; "&#x10FFFF;" needs 9.
        if (end == std::string_view::npos || end - pos_ > 12) return Fail("bad entity");
        // `ent` excludes both '&' and ';', so "&#65;" yields "#65".
        const std::string_view ent = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.size() > 1 && ent[0] == '#')
            return CharRef(ent.substr(1), out);
        else
            return Fail("unknown entity");
        return true;
    }

    bool CharRef(std::string_view digits, std::string& out) {
        // "&#x41;" reads the hex digits "41" as 'A'; "&#233;" reads decimal 233 and appends C3 A9.
        const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
        if (hex) digits.remove_prefix(1);
        uint32_t value = 0;
        if (digits.empty()) return Fail("bad character reference");
        for (const char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0) return Fail("bad character reference");
            value = value * (hex ? 16 : 10) + uint32_t(d);
            // Checking after each digit keeps `value` at most 0x10FFFF before the next multiply,
            // so it cannot overflow.
            if (value > 0x10FFFF) return Fail("bad character reference");
        }
        // NUL and surrogate code points are refused, so VxAppendUtf8 only receives encodable
        // scalar values.
        if (value == 0 || (value >= 0xD800 && value < 0xE000))
            return Fail("bad character reference");
        VxAppendUtf8(out, value);
        return true;
    }

    bool AttributeValue(std::string& value) {
        if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) {
            return Fail("expected a quoted attribute value");
        }
        // Either quote character may delimit the value, and the other one may appear inside it;
        // whitespace is kept without normalisation.
        const char quote = text_[pos_++];
        while (pos_ < text_.size() && text_[pos_] != quote) {
            const char c = text_[pos_];
            if (c == '<') return Fail("'<' in an attribute value");
            if (c == '&') {
                if (!Entity(value)) return false;
            } else {
                value += c;
                ++pos_;
            }
        }
        if (pos_ >= text_.size()) return Fail("unterminated attribute value");
        ++pos_;
        return true;
    }

    // Start tag with attributes; sets `empty` for "/>".
    bool StartTag(VxXmlElement& e, bool& empty) {
        // The caller has already seen '<' at `pos_`.
        ++pos_;  // '<'
        if (!Name(e.name)) return false;
        for (;;) {
            const size_t before = pos_;
            SkipSpaces();
            if (Peek("/>")) {
                pos_ += 2;
                empty = true;
                return true;
            }
            if (Peek(">")) {
                ++pos_;
                empty = false;
                return true;
            }
            // Each attribute must follow whitespace, so `<a b="1"c="2">` fails here.
            if (pos_ == before) return Fail("expected whitespace, '>' or '/>'");
            std::string key, value;
            if (!Name(key)) return false;
            SkipSpaces();
            if (!Peek("=")) return Fail("expected '='");
            ++pos_;
            SkipSpaces();
            if (!AttributeValue(value)) return false;
            // A repeated attribute fails the whole document.
            if (e.Attribute(key) != nullptr) return Fail("repeated attribute");
            e.attributes.emplace_back(std::move(key), std::move(value));
        }
    }

    bool Element(VxXmlElement& e, int depth) {
        // The root is depth 1, so 32 levels are allowed.
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        bool empty = false;
        if (!StartTag(e, empty)) return false;
        if (empty) return true;
        for (;;) {
            const size_t lt = text_.find('<', pos_);
            if (lt == std::string_view::npos) return Fail("missing end tag");
            // Text, including stray '&' or '>', is skipped without any checks.
            pos_ = lt;  // text content is ignored
            if (Peek("</")) break;
            if (Peek("<!--")) {
                if (!SkipPast("-->", "unterminated comment")) return false;
            } else if (Peek("<?")) {
                if (!SkipPast("?>", "unterminated processing instruction")) return false;
            } else if (Peek("<!")) {
                return Fail("DOCTYPE and CDATA are not supported");
            } else {
                e.children.emplace_back();
                // The reference to back() stays valid because the recursion only adds to the
                // child's own children, never to `e.children`.
                if (!Element(e.children.back(), depth + 1)) return false;
            }
        }
        // Steps past "</".
        pos_ += 2;
        std::string name;
        if (!Name(name)) return false;
        if (name != e.name) return Fail("end tag does not match the start tag");
        SkipSpaces();
        if (!Peek(">")) return Fail("expected '>'");
        ++pos_;
        return true;
    }

    std::string_view text_;
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// This is a linear scan that returns the first match.
const std::string* VxXmlElement::Attribute(const std::string& key) const {
    for (const auto& [k, v] : attributes) {
        if (k == key) return &v;
    }
    return nullptr;
}

bool VxParseXml(const char* data, size_t size, VxXmlElement& root, std::string& error) {
    // Clearing `root` first drops anything it held from an earlier call.
    root = VxXmlElement();
    if (data == nullptr || size > kMaxBytes) {
        error = "document missing or larger than 1 MiB";
        return false;
    }
    Parser parser(std::string_view(data, size));
    if (parser.Document(root)) return true;
    error = parser.Error();
    // The partial tree built before the error is discarded.
    root = VxXmlElement();
    return false;
}
