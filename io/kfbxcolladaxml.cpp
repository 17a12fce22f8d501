// The guarded XML layer of the COLLADA reader: parsing through libxml2 with
// no document type, entity, DTD or network access, element and number access
// in place, the id index, and the checked reading of <source> arrays.
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>

#include "base/kprogress.h"
#include "io/kfbxcolladainternal.h"
#include "io/kfbxreader.h"

namespace kcollada {

namespace {

// What the parse hooks found wrong, kept in the parser context's _private.
struct ParseGuard {
    // Elements currently open while parsing, counted up in StartElement and down in EndElement.
    int mDepth = 0;
    // The first reason for refusing the document; null while nothing has been refused.
    const char* mRefusal = nullptr;
};

// Records why the document is refused and stops the parser. The guard comes from the parser's
// _private, so Parse must set it before any hook can run.
void Refuse(void* ctx, const char* why) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto* guard = static_cast<ParseGuard*>(parser->_private);
    // Only the first reason is kept, because events that come after the stop must not replace the
    // cause the caller reports.
    if (!guard->mRefusal) guard->mRefusal = why;
    xmlStopParser(parser);
}

void RefuseDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Refuse(ctx,
           "the document has a document type declaration, which COLLADA documents do not use "
           "(entities and external definitions are not read)");
}

void RefuseEntity(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Refuse(ctx, "the document declares an entity");
}

// Wraps libxml2's namespace-aware start handler so the depth limit is checked before a node is
// made.
void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                  int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                  const xmlChar** attributes) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    auto* guard = static_cast<ParseGuard*>(parser->_private);
    // The count goes up even when the limit is passed, so EndElement's decrement stays balanced.
    // For example, the 257th nested element is refused.
    if (++guard->mDepth > kMaxElementDepth) {
        Refuse(ctx, "elements are nested deeper than 256 levels");
        return;
    }
    // Only elements within the limit reach the default SAX2 handler that builds the tree.
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes,
                          nbDefaulted, attributes);
}

void EndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    auto* parser = static_cast<xmlParserCtxtPtr>(ctx);
    --static_cast<ParseGuard*>(parser->_private)->mDepth;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// The four XML white-space characters. Locale-dependent isspace is not used, so other bytes are
// never separators.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

}  // namespace

Document::~Document() {
    if (mDoc) xmlFreeDoc(mDoc);
}

// The hooks are installed on the context's SAX table after the context is created but before
// xmlParseDocument runs. The resulting tree belongs to this Document even when the parse fails,
// and the destructor frees it.
bool Document::Parse(const void* data, size_t size, KString& why) {
    // This limit also keeps the int cast of the size in xmlCreateMemoryParserCtxt from
    // overflowing.
    if (size > kMaxDocumentBytes) {
        why = "the document is larger than 1 GiB";
        return false;
    }
    xmlInitParser();
    xmlParserCtxtPtr parser =
        xmlCreateMemoryParserCtxt(static_cast<const char*>(data), static_cast<int>(size));
    if (!parser) {
        why = "out of memory starting the XML parser";
        return false;
    }
    ParseGuard guard;
    // The guard lives on this stack frame and is read only by hooks that run inside
    // xmlParseDocument below.
    parser->_private = &guard;
    // No network, no entity substitution, no DTD loading or defaults; the
    // size limits of text nodes are lifted (large arrays are one text node)
    // because no entity can be declared to amplify anything.
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA |
                                  XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A DOCTYPE, whether internal or external, is refused outright instead of being ignored, so no
    // declaration in it is ever processed.
    parser->sax->internalSubset = RefuseDoctype;
    parser->sax->externalSubset = RefuseDoctype;
    parser->sax->entityDecl = RefuseEntity;
    parser->sax->startElementNs = StartElement;
    parser->sax->endElementNs = EndElement;
    parser->sax->resolveEntity = nullptr;
    xmlParseDocument(parser);
    // The tree is taken over from the context, and the context's pointer is cleared so the tree
    // has a single owner.
    mDoc = parser->myDoc;
    parser->myDoc = nullptr;
    // A refusal counts as failure even when the XML read so far was well-formed, because the
    // parser only stopped partway through.
    bool ok = parser->wellFormed && !guard.mRefusal && mDoc;
    if (!ok) {
        const xmlError* error = xmlCtxtGetLastError(parser);
        char text[400];
        // A refusal is reported ahead of libxml's own last error, since stopping the parser can
        // leave an unrelated error message behind.
        if (guard.mRefusal)
            snprintf(text, sizeof text, "%s", guard.mRefusal);
        else if (error && error->message)
            snprintf(text, sizeof text, "line %d: %s", error->line, error->message);
        else
            snprintf(text, sizeof text, "the document is not well-formed XML");
        // Trailing newlines and spaces are trimmed from the message, so it reads as one line.
        size_t n = strlen(text);
        while (n && (text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
        why = text;
    }
    xmlFreeParserCtxt(parser);
    return ok;
}

// Skips text and comment nodes. A null parent gives null, so lookups can be chained without
// checks.
const xmlNode* FirstElement(const xmlNode* parent) {
    const xmlNode* n = parent ? parent->children : nullptr;
    while (n && !IsElement(n)) n = n->next;
    return n;
}

const xmlNode* NextElement(const xmlNode* node) {
    const xmlNode* n = node ? node->next : nullptr;
    while (n && !IsElement(n)) n = n->next;
    return n;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
    const xmlNode* n = FirstElement(parent);
    while (n && !Is(n, name)) n = NextElement(n);
    return n;
}

const xmlNode* NextNamed(const xmlNode* node, const char* name) {
    const xmlNode* n = NextElement(node);
    while (n && !Is(n, name)) n = NextElement(n);
    return n;
}

// Walks one path segment per loop. For "technique_common/accessor", strcspn gives 16, Child finds
// technique_common, then the path moves past the '/' and the next round finds accessor.
const xmlNode* Path(const xmlNode* parent, const char* path) {
    char name[64];
    while (parent && *path) {
        size_t n = strcspn(path, "/");
        // A segment of 64 or more characters gives null, since it cannot fit in the name buffer.
        if (n >= sizeof name) return nullptr;
        memcpy(name, path, n);
        name[n] = '\0';
        parent = Child(parent, name);
        // At the last segment path[n] is '\0', so the path moves to its end and the loop stops.
        path += path[n] ? n + 1 : n;
    }
    return parent;
}

const char* Attr(const xmlNode* n, const char* name) {
    if (!IsElement(n)) return nullptr;
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0) continue;
        const xmlNode* text = a->children;
        // A present attribute without a text child reads as "", which keeps it apart from a
        // missing one (null).
        return text && text->content ? reinterpret_cast<const char*>(text->content) : "";
    }
    return nullptr;
}

const char* Text(const xmlNode* n) {
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_TEXT_NODE && c->content)
            return reinterpret_cast<const char*>(c->content);
    return "";
}

// Spaces around the number are allowed. For example, " 12 " gives 12, while "12x", "-3" and ""
// give -1, and a missing attribute gives the fallback.
int IntAttr(const xmlNode* n, const char* name, int fallback) {
    const char* text = Attr(n, name);
    if (!text) return fallback;
    while (IsSpace(*text)) ++text;
    int value = 0;
    const char* end = text + strlen(text);
    auto [p, ec] = std::from_chars(text, end, value);
    while (p < end && IsSpace(*p)) ++p;
    return ec == std::errc() && p == end && value >= 0 ? value : -1;
}

// Reads only the first number, so "1.5 2" gives 1.5. An empty or malformed first token gives the
// fallback.
double Number(const xmlNode* n, double fallback) {
    if (!n) return fallback;
    NumberReader reader(n);
    double value = fallback;
    return reader.Next(value) ? value : fallback;
}

// Starts at the first text child. mP stays null when the element has no text child.
NumberReader::NumberReader(const xmlNode* element) : mNode(element ? element->children : nullptr) {
    while (mNode && mNode->type != XML_TEXT_NODE) mNode = mNode->next;
    if (mNode) mP = reinterpret_cast<const char*>(mNode->content);
}

// Returns the next run of non-space bytes. When the current text node runs out, it moves on to the
// next text sibling and skips non-text nodes.
bool NumberReader::Token(const char*& begin, const char*& end) {
    while (mNode) {
        if (mP) {
            while (IsSpace(*mP)) ++mP;
            if (*mP) {
                begin = mP;
                while (*mP && !IsSpace(*mP)) ++mP;
                end = mP;
                return true;
            }
        }
        do mNode = mNode->next;
        while (mNode && mNode->type != XML_TEXT_NODE);
        mP = mNode ? reinterpret_cast<const char*>(mNode->content) : nullptr;
    }
    return false;
}

bool NumberReader::Next(double& value) {
    const char *begin, *end;
    if (mBad || !Token(begin, end)) return false;
    // A leading '+' is skipped because from_chars does not accept it.
    if (*begin == '+') ++begin;
    auto [p, ec] = std::from_chars(begin, end, value);
    // Once a token is malformed, every later call answers false, so callers can check Bad() once
    // after their loop.
    mBad = ec != std::errc() || p != end;
    return !mBad;
}

bool NumberReader::NextInt(int64_t& value) {
    // Index lists are most of a large document: digits are read inline, and
    // anything else falls back to the general parse.
    if (mBad) return false;
    const char* p = mP;
    while (p && IsSpace(*p)) ++p;
    // The fast path reads at most 18 digits, which always fits in int64_t. A longer number, a
    // sign, or a token that goes on past the digits leaves mP where it was, and the general parse
    // below reads the token again.
    if (p && *p >= '0' && *p <= '9') {
        int64_t v = 0;
        int digits = 0;
        for (; *p >= '0' && *p <= '9' && digits < 18; ++p, ++digits) v = v * 10 + (*p - '0');
        // A number that ends its text node (at '\0') also finishes here, and the next call's Token
        // moves on to the following node.
        if (*p == '\0' || IsSpace(*p)) {
            mP = p;
            value = v;
            return true;
        }
    }
    const char *begin, *end;
    if (!Token(begin, end)) return false;
    if (*begin == '+') ++begin;
    auto [q, ec] = std::from_chars(begin, end, value);
    mBad = ec != std::errc() || q != end;
    return !mBad;
}

size_t NumberReader::MaxLeft() const {
    size_t bytes = mP ? strlen(mP) : 0;
    for (const xmlNode* n = mNode ? mNode->next : nullptr; n; n = n->next)
        if (n->type == XML_TEXT_NODE && n->content)
            bytes += strlen(reinterpret_cast<const char*>(n->content));
    // Each number needs a digit and a separator, and the last needs no separator. For example, "1
    // 2 3" is 5 bytes, which gives at most 3 numbers.
    return (bytes + 1) / 2;
}

// Ids are views into the tree, so the index must not outlive the Document. Empty ids are left out.
// A failed Add leaves the index unsorted, and the function answers false.
bool IdIndex::Build(const xmlNode* root) {
    // Depth-first without recursion: the parse bounded the depth, but the
    // walk needs no stack of its own either way.
    const xmlNode* n = root;
    while (n) {
        const char* id = Attr(n, "id");
        if (id && *id && mEntries.Add({std::string_view(id), n}) < 0) return false;
        if (const xmlNode* child = FirstElement(n)) {
            n = child;
            continue;
        }
        while (n && n != root && !NextElement(n)) n = n->parent;
        // After climbing to the nearest ancestor that has a next sibling, the walk continues
        // there. Reaching root ends the walk, so siblings of root are never visited.
        n = n && n != root ? NextElement(n) : nullptr;
    }
    // The sort is stable, so duplicate ids keep document order, and Find returns the earliest one
    // of the requested element name.
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.mId < b.mId; });
    return true;
}

const xmlNode* IdIndex::Find(const char* reference, const char* element) const {
    if (!reference) return nullptr;
    // "#geom" and "geom" both look up "geom".
    std::string_view id(reference[0] == '#' ? reference + 1 : reference);
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), id,
                               [](const Entry& e, std::string_view key) { return e.mId < key; });
    for (; it != mEntries.end() && it->mId == id; ++it)
        if (!element || Is(it->mNode, element)) return it->mNode;
    return nullptr;
}

// Empty or null keys are skipped and still count as success. Find works only after Sort has been
// called.
bool NodeNames::Add(const char* key, KFbxNode* node) {
    return !key || !*key || mEntries.Add({std::string_view(key), node}) >= 0;
}

void NodeNames::Sort() {
    std::stable_sort(mEntries.begin(), mEntries.end(),
                     [](const Entry& a, const Entry& b) { return a.mKey < b.mKey; });
}

KFbxNode* NodeNames::Find(std::string_view key) const {
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                               [](const Entry& e, std::string_view k) { return e.mKey < k; });
    return it != mEntries.end() && it->mKey == key ? it->mNode : nullptr;
}

// Answers false so callers can write "return c.Fail(...)". Text longer than the detail buffer is
// cut off.
bool ReadContext::Fail(const char* format, ...) {
    char text[KError::kDetailSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The first error is kept, so the innermost cause is the one reported rather than a later one.
    if (!mError.HasError()) mError.SetLastError(KFbxReader::eFileCorrupted, "%s", text);
    return false;
}

void AppendLine(KString& lines, char (&text)[512], const char* format, va_list args) {
    vsnprintf(text, sizeof text, format, args);
    if (!lines.IsEmpty()) lines += '\n';
    lines += text;
}

// The same formatted line goes both to the warnings and to the progress text.
void ReadContext::Warn(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    AppendLine(mWarnings, text, format, args);
    va_end(args);
    KProgress::Get().SetText(text);
}

bool ReadContext::Step(const char* text) {
    KProgress& progress = KProgress::Get();
    // Cancellation is checked before stepping, so a cancelled read stops at its next Step call.
    if (progress.IsCancelled()) {
        mError.SetLastError(KFbxReader::eUnidentifiedError, "Operation canceled");
        return false;
    }
    progress.Step(text);
    return true;
}

namespace {

// Reads the float_array into out.mValues, refusing a count the text cannot
// hold before anything is allocated.
bool ReadFloatArray(ReadContext& c, const xmlNode* array, const char* sourceId, Accessor& out) {
    int count = IntAttr(array, "count", -1);
    NumberReader numbers(array);
    // The count is checked against the bytes in the text before anything is reserved, so a huge
    // declared count cannot trigger a large allocation. Missing or negative counts are refused.
    if (count < 0 || size_t(count) > numbers.MaxLeft())
        return c.Fail("Source \"%s\": its float_array count %s does not match its values", sourceId,
                      Attr(array, "count") ? Attr(array, "count") : "(missing)");
    if (!out.mValues.Reserve(count)) return c.OutOfMemory("a float_array");
    double value = 0.0;
    while (out.mValues.GetCount() < count && numbers.Next(value)) out.mValues.Add(value);
    if (numbers.Bad() || out.mValues.GetCount() < count)
        return c.Fail("Source \"%s\": its float_array holds %s where %d numbers were declared",
                      sourceId, numbers.Bad() ? "a malformed number" : "fewer numbers", count);
    return true;
}

}  // namespace

bool ReadSource(ReadContext& c, const xmlNode* source, int minStride, Accessor& out) {
    const char* id = Attr(source, "id") ? Attr(source, "id") : "";
    const xmlNode* array = Child(source, "float_array");
    const xmlNode* accessor = Path(source, "technique_common/accessor");
    if (!array || !accessor) return c.Fail("Source \"%s\" has no float_array and accessor", id);
    if (!ReadFloatArray(c, array, id, out)) return false;
    out.mCount = IntAttr(accessor, "count", -1);
    // A missing stride means 1. A malformed or negative attribute reads as -1 and is refused below
    // whenever minStride is 0 or more.
    out.mStride = IntAttr(accessor, "stride", 1);
    out.mOffset = IntAttr(accessor, "offset", 0);
    // Every item, the last one too, holds its whole stride.
    int64_t need = int64_t(out.mOffset) + int64_t(out.mCount) * out.mStride;
    // The need is computed in int64_t, so count times stride cannot overflow. For example, offset
    // 0, count 3 and stride 3 need 9 values. A count of 0 skips the fit check.
    if (out.mCount < 0 || out.mStride < minStride || out.mOffset < 0 ||
        (out.mCount > 0 && need > out.mValues.GetCount()))
        return c.Fail(
            "Source \"%s\": accessor count %d, stride %d and offset %d do not fit its %d values "
            "(each item needs at least %d)",
            id, out.mCount, out.mStride, out.mOffset, out.mValues.GetCount(), minStride);
    return true;
}

KgeMatrix44 MatrixFromColumnMajor(const double* v) {
    KgeMatrix44 m;
    // Transposes the 16 numbers: v[row*4+col] goes to m[col][row], so the document's translation
    // v[3], v[7] and v[11] ends up in m[3][0], m[3][1] and m[3][2].
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) m[col][row] = v[row * 4 + col];
    return m;
}

}  // namespace kcollada
