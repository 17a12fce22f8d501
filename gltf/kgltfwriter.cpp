// The write itself: the glTF model is filled part by part (kgltf*.cpp),
// then tinygltf serialises it. tinygltf reports failures by its return
// value but its JSON code may throw; every call into it is guarded so that
// nothing escapes.
#include "gltf/kgltfwriter.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sstream>

#include "gltf/kgltfinternal.h"
#include "scene/kfbxscene.h"

namespace {

namespace fs = std::filesystem;

const char* const kErrorTexts[KGltfWriter::eERROR_COUNT] = {"Bad file name.", "Out of memory.",
                                                            "File could not be written."};

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

void Prepare(KGltfContext& c, const std::string& path) {
    c.mBinary = EndsWith(path, ".glb");
    fs::path p(path);
    c.mOutDir = p.has_parent_path() ? p.parent_path().string() + "/" : "";
    c.mBaseName = p.stem().string();
    c.mModel.asset.version = "2.0";
    c.mModel.asset.generator = "Norvex FBX toolkit";
    c.mModel.buffers.resize(1);
    c.mModel.scenes.resize(1);
    c.mModel.scenes[0].name = "Scene";
    c.mModel.defaultScene = 0;
}

bool Fill(KGltfContext& c) {
    return KGltfWriteNodes(c) && KGltfWriteMeshes(c) && KGltfWriteSkinsAndShapes(c) &&
           KGltfWriteCamerasAndLights(c) && KGltfWriteAnimations(c);
}

bool WriteChunk(FILE* out, uint32_t type, const void* data, size_t bytes, char pad) {
    uint32_t padding = uint32_t((4 - bytes % 4) % 4);
    uint32_t header[2] = {uint32_t(bytes) + padding, type};
    char fill[3] = {pad, pad, pad};
    return fwrite(header, sizeof header, 1, out) == 1 &&
           (bytes == 0 || fwrite(data, bytes, 1, out) == 1) &&
           (padding == 0 || fwrite(fill, padding, 1, out) == 1);
}

// A .glb file: tinygltf gives the JSON of everything but the buffer, whose
// one entry is added here, and the buffer is written from where it stands
// (tinygltf's own binary writer would copy it first, doubling the memory
// of a large scene).
bool WriteGlb(KGltfContext& c, const std::string& path, std::string& error) {
    tinygltf::Model& m = c.mModel;
    std::vector<unsigned char> bin;
    if (!m.buffers.empty()) bin.swap(m.buffers[0].data);
    m.buffers.clear();
    std::ostringstream stream;
    tinygltf::TinyGLTF gltf;
    if (!gltf.WriteGltfSceneToStream(&m, stream, false, false)) {
        error = "tinygltf could not write the JSON of " + path;
        return false;
    }
    std::string json = stream.str();
    size_t close = json.find_last_of('}');
    size_t open = json.find_last_not_of(" \t\r\n", close == std::string::npos ? 0 : close - 1);
    if (close == std::string::npos || open == std::string::npos) {
        error = "tinygltf gave no JSON object for " + path;
        return false;
    }
    if (!bin.empty())
        json.insert(close, std::string(json[open] == '{' ? "" : ",") +
                               "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}]");
    uint64_t total = 12 + 8 + ((json.size() + 3) & ~size_t(3)) +
                     (bin.empty() ? 0 : 8 + ((bin.size() + 3) & ~size_t(3)));
    if (total > UINT32_MAX) {
        error = "the scene is too large for one .glb file (4 GiB)";
        return false;
    }
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        error = "cannot open " + path + ": " + strerror(errno);
        return false;
    }
    const uint32_t header[3] = {0x46546C67u, 2u, uint32_t(total)};  // "glTF", version 2
    bool ok = fwrite(header, sizeof header, 1, out) == 1 &&
              WriteChunk(out, 0x4E4F534Au, json.data(), json.size(), ' ') &&             // "JSON"
              (bin.empty() || WriteChunk(out, 0x004E4942u, bin.data(), bin.size(), 0));  // "BIN"
    ok = fclose(out) == 0 && ok;
    if (!ok) error = "cannot write " + path + ": " + strerror(errno);
    return ok;
}

// Serialises the model; false with `error` set.
bool Serialise(KGltfContext& c, const std::string& path, std::string& error) {
    tinygltf::Model& m = c.mModel;
    if (c.mBinary) {
        if (!WriteGlb(c, path, error)) return false;
    } else {
        if (m.buffers[0].data.empty())
            m.buffers.clear();
        else
            m.buffers[0].uri = c.mBaseName + ".bin";
        tinygltf::TinyGLTF gltf;
        if (!gltf.WriteGltfSceneToFile(&m, path, false, false, true, false)) {
            error = "tinygltf could not write " + path;
            return false;
        }
    }
    std::error_code ec;
    for (const auto& [from, to] : c.mFilesToCopy) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy " + from + " to " + to + ": " + ec.message();
            return false;
        }
    }
    return true;
}

void RemoveOutputs(const KGltfContext& c, const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (!c.mModel.buffers.empty() && !c.mModel.buffers[0].uri.empty())
        fs::remove(c.mOutDir + c.mModel.buffers[0].uri, ec);
    for (const auto& copied : c.mFilesToCopy) fs::remove(copied.second, ec);
}

}  // namespace

void KGltfContext::Note(const std::string& text) {
    mReport->mNotes.push_back(text);
}

KGltfWriter::KGltfWriter(KFbxSdkManager& manager)
    : mManager(manager), mError(kErrorTexts, eERROR_COUNT) {}

bool KGltfWriter::IsGltfFileName(const char* path) {
    std::string p = path ? path : "";
    return EndsWith(p, ".gltf") || EndsWith(p, ".glb");
}

void KGltfWriter::SetMediaFolder(const char* folder) {
    mMediaFolder = folder ? folder : "";
}

bool KGltfWriter::Write(KFbxScene& scene, const char* path) {
    mError.ClearLastError();
    mReport = KGltfReport();
    if (!path || !*path || fs::path(path).filename().empty()) {
        mError.SetLastError(eBAD_FILE_NAME, "%s", path ? path : "(null)");
        return false;
    }
    KGltfContext c;
    c.mManager = &mManager;
    c.mScene = &scene;
    c.mReport = &mReport;
    c.mMediaFolder = mMediaFolder;
    std::string error;
    bool done = false;
    try {
        Prepare(c, path);
        done = Fill(c) && Serialise(c, path, error);
    } catch (const std::bad_alloc&) {
        mError.SetLastError(eOUT_OF_MEMORY, "while writing %s", path);
        RemoveOutputs(c, path);
        return false;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unexpected failure";
    }
    if (!done) {
        mError.SetLastError(eWRITE_FAILED, "%s", error.c_str());
        RemoveOutputs(c, path);
        return false;
    }
    mReport.mNodes = int(c.mModel.nodes.size());
    mReport.mMeshes = int(c.mModel.meshes.size());
    mReport.mMaterials = int(c.mModel.materials.size());
    return true;
}
