// The .glb file: a 12-byte header, a JSON chunk and a binary chunk.
//
// tinygltf gives the JSON of everything but the buffer, whose one entry is
// added here; the buffer is written from where it stands (tinygltf's own
// binary writer would copy it first).
//
// A large buffer is not kept whole: once it has grown past the context's
// mStreamAfter bytes, what is made goes to the file at every KGltfFlushBin,
// behind a gap left for the header and the JSON, whose size is only known
// at the end. The gap is estimated from the JSON of what is written so far
// and what the rest of the scene can add; the JSON is padded with spaces to
// fill it exactly (JSON allows trailing white space). Should the JSON not
// fit, the buffer is moved back in the file to make room.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "gltf/kgltfinternal.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"

namespace {

constexpr uint32_t kMagic = 0x46546C67u;  // "glTF"
constexpr uint32_t kJson = 0x4E4F534Au;   // "JSON"
constexpr uint32_t kBin = 0x004E4942u;    // "BIN"

size_t Align4(size_t n) {
    return (n + 3) & ~size_t(3);
}

// The JSON of the model without its buffer.
bool ModelJson(KGltfContext& c, std::string& json, std::string& error) {
    tinygltf::Model& m = c.mModel;
    std::vector<tinygltf::Buffer> buffers;
    buffers.swap(m.buffers);
    std::ostringstream stream;
    tinygltf::TinyGLTF gltf;
    bool ok = gltf.WriteGltfSceneToStream(&m, stream, false, false);
    buffers.swap(m.buffers);
    if (!ok) {
        error = "tinygltf could not write the JSON of " + c.mPath;
        return false;
    }
    json = stream.str();
    return true;
}

// Adds the one buffer of `bytes` to the JSON's top-level object.
bool AddBuffer(std::string& json, size_t bytes, std::string& error) {
    size_t close = json.find_last_of('}');
    size_t open = close == std::string::npos || close == 0
                      ? std::string::npos
                      : json.find_last_not_of(" \t\r\n", close - 1);
    if (open == std::string::npos) {
        error = "tinygltf gave no JSON object";
        return false;
    }
    json.insert(close, std::string(json[open] == '{' ? "" : ",") +
                           "\"buffers\":[{\"byteLength\":" + std::to_string(bytes) + "}]");
    return true;
}

bool Put(FILE* out, const void* data, size_t bytes) {
    return bytes == 0 || fwrite(data, bytes, 1, out) == 1;
}

// The header, the JSON chunk (padded with spaces to `jsonRoom` bytes) and
// the binary chunk's header, at the file's position.
bool PutHeaders(FILE* out, const std::string& json, size_t jsonRoom, size_t binBytes) {
    uint64_t total = 12 + 8 + jsonRoom + (binBytes ? 8 + Align4(binBytes) : 0);
    const uint32_t header[3] = {kMagic, 2u, uint32_t(total)};
    const uint32_t jsonHeader[2] = {uint32_t(jsonRoom), kJson};
    const uint32_t binHeader[2] = {uint32_t(Align4(binBytes)), kBin};
    std::string padding(jsonRoom - json.size(), ' ');
    return Put(out, header, sizeof header) && Put(out, jsonHeader, sizeof jsonHeader) &&
           Put(out, json.data(), json.size()) && Put(out, padding.data(), padding.size()) &&
           (binBytes == 0 || Put(out, binHeader, sizeof binHeader));
}

bool TooLarge(size_t jsonRoom, size_t binBytes, std::string& error) {
    if (12 + 8 + jsonRoom + 8 + Align4(binBytes) <= UINT32_MAX) return false;
    error = "the scene is too large for one .glb file (4 GiB)";
    return true;
}

bool WriteWhole(KGltfContext& c, const std::string& path, std::string& error) {
    std::vector<unsigned char>& bin = c.Bin();
    std::string json;
    if (!ModelJson(c, json, error) || (!bin.empty() && !AddBuffer(json, bin.size(), error)))
        return false;
    if (TooLarge(Align4(json.size()), bin.size(), error)) return false;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    static const char kZeros[3] = {};
    bool ok = PutHeaders(out, json, Align4(json.size()), bin.size()) &&
              Put(out, bin.data(), bin.size()) && Put(out, kZeros, Align4(bin.size()) - bin.size());
    ok = fclose(out) == 0 && ok;
    if (!ok) error = "cannot write " + path + ": " + strerror(errno);
    return ok;
}

// Room for the header and the JSON: twice the JSON so far, and what the
// animated nodes (channels, samplers, accessors and views of every take)
// and the remaining objects can add.
size_t EstimateGap(KGltfContext& c) {
    std::string json, ignored;
    ModelJson(c, json, ignored);
    size_t animated = 0;
    for (int t = 0; t < c.mScene->GetTakeInfoCount(); ++t) {
        KFbxTakeInfo* info = c.mScene->GetTakeInfo(t);
        for (const KFbxNode* node : c.mNodeOrder)
            if (info && node->FindTakeNode(info->mName.Buffer()) > 0) ++animated;
    }
    return Align4(2 * json.size() + 65536 + 4096 * animated + 2048 * c.mNodeOrder.size());
}

bool StartStream(KGltfContext& c) {
    c.mBinGap = EstimateGap(c);
    c.mBinFile.reset(fopen(c.mPath.c_str(), "w+b"));
    if (!c.mBinFile || fseek(c.mBinFile.get(), long(c.mBinGap), SEEK_SET) != 0) {
        c.mError = "cannot open " + c.mPath + ": " + strerror(errno);
        return false;
    }
    return true;
}

// Moves the `bytes` of buffer at `from` in the file to `to` (further on),
// last part first.
bool MoveBack(FILE* f, size_t from, size_t to, size_t bytes) {
    std::vector<unsigned char> part(std::min<size_t>(bytes, size_t(1) << 22));
    for (size_t end = bytes; end > 0;) {
        size_t n = std::min(part.size(), end);
        end -= n;
        if (fseek(f, long(from + end), SEEK_SET) != 0 || fread(part.data(), n, 1, f) != 1 ||
            fseek(f, long(to + end), SEEK_SET) != 0 || !Put(f, part.data(), n))
            return false;
    }
    return true;
}

bool FinishStream(KGltfContext& c, std::string& error) {
    if (!KGltfFlushBin(c)) {
        error = c.mError;
        return false;
    }
    size_t binBytes = c.mBinFlushed;
    std::string json;
    if (!ModelJson(c, json, error) || !AddBuffer(json, binBytes, error)) return false;
    FILE* f = c.mBinFile.get();
    size_t gap = std::max(c.mBinGap, 12 + 8 + Align4(json.size()) + 8);
    if (TooLarge(gap - 28, binBytes, error)) return false;
    static const char kZeros[3] = {};
    bool ok = (gap == c.mBinGap || MoveBack(f, c.mBinGap, gap, binBytes)) &&
              fseek(f, long(gap + binBytes), SEEK_SET) == 0 &&
              Put(f, kZeros, Align4(binBytes) - binBytes) && fseek(f, 0, SEEK_SET) == 0 &&
              PutHeaders(f, json, gap - 28, binBytes);
    ok = fclose(c.mBinFile.release()) == 0 && ok;
    if (!ok) error = "cannot write " + c.mPath + ": " + strerror(errno);
    return ok;
}

}  // namespace

bool KGltfFlushBin(KGltfContext& c) {
    std::vector<unsigned char>& bin = c.Bin();
    if (!c.mBinary || bin.empty()) return true;
    if (!c.mBinFile) {
        if (bin.size() < c.mStreamAfter) return true;
        if (!StartStream(c)) return false;
    }
    // Whole words only, so that what stays in memory keeps its alignment.
    bin.resize(Align4(bin.size()), 0);
    if (!Put(c.mBinFile.get(), bin.data(), bin.size())) {
        c.mError = "cannot write " + c.mPath + ": " + strerror(errno);
        return false;
    }
    c.mBinFlushed += bin.size();
    bin.clear();
    return true;
}

bool KGltfWriteGlb(KGltfContext& c, const std::string& path, std::string& error) {
    return c.mBinFile ? FinishStream(c, error) : WriteWhole(c, path, error);
}
