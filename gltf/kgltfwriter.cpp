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

// Indexed by EError, so the order of these texts must follow the enum's order.
const char* const kErrorTexts[KGltfWriter::eERROR_COUNT] = {"Bad file name.", "Out of memory.",
                                                            "File could not be written."};

// Compares without regard to case, so "scene.GLB" ends with ".glb".
bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// Only a ".glb" suffix, in any case, selects the binary form. For "out/car.gltf", mOutDir becomes
// "out/" and mBaseName "car", so later names are simply appended. A bare "car.gltf" gives an empty
// mOutDir, so the outputs land in the working folder. Buffer 0 and scene 0 are made here, before
// Fill, so the parts have them to write into.
void Prepare(KGltfContext& c, const std::string& path) {
    c.mBinary = EndsWith(path, ".glb");
    c.mPath = path;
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

// The parts run in this order, and && stops at the first one that returns false. Write then takes
// the failure's text from c.mError.
bool Fill(KGltfContext& c) {
    return KGltfWriteNodes(c) && KGltfWriteMeshes(c) && KGltfWriteSkinsAndShapes(c) &&
           KGltfWriteCamerasAndLights(c) && KGltfWriteAnimations(c);
}

// Serialises the model; false with `error` set.
bool Serialise(KGltfContext& c, const std::string& path, std::string& error) {
    tinygltf::Model& m = c.mModel;
    if (c.mBinary) {
        if (!KGltfWriteGlb(c, path, error)) return false;
    } else {
        // A ".gltf" with no buffer data gets no buffer and no ".bin" file. Otherwise the buffer is
        // named relative to the JSON, e.g. "car.bin", and RemoveOutputs puts mOutDir in front of
        // it.
        if (m.buffers[0].data.empty())
            m.buffers.clear();
        else
            m.buffers[0].uri = c.mBaseName + ".bin";
        tinygltf::TinyGLTF gltf;
        // In tinygltf's argument order: images and buffers not embedded, JSON pretty-printed, not
        // written as binary.
        if (!gltf.WriteGltfSceneToFile(&m, path, false, false, true, false)) {
            error = "tinygltf could not write " + path;
            return false;
        }
    }
    std::error_code ec;
    // Images are copied only after the main file is written. The first failed copy ends the write,
    // and Write then removes every output.
    for (const auto& [from, to] : c.mFilesToCopy) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy " + from + " to " + to + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// Each removal reports into ec and its result is not checked, so an output that was never made is
// passed over.
void RemoveOutputs(KGltfContext& c, const std::string& path) {
    c.mBinFile.reset();
    std::error_code ec;
    fs::remove(path, ec);
    if (!c.mModel.buffers.empty() && !c.mModel.buffers[0].uri.empty())
        fs::remove(c.mOutDir + c.mModel.buffers[0].uri, ec);
    for (const auto& copied : c.mFilesToCopy) fs::remove(copied.second, ec);
}

}  // namespace

// mReport is set only inside Write, so notes can be taken only during a write.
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

// The error and the report are cleared first, so GetReport reflects this call alone. A name with
// no file part, such as "out/", fails before anything is made.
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
    c.mStreamAfter = mStreamAfter;
    std::string error;
    bool done = false;
    try {
        Prepare(c, path);
        done = Fill(c);
        if (!done) error = c.mError;
        // Serialise runs only when Fill succeeded, so the error text from Fill is not overwritten.
        done = done && Serialise(c, path, error);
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
    // The counts are set only after a successful write.
    mReport.mNodes = int(c.mModel.nodes.size());
    mReport.mMeshes = int(c.mModel.meshes.size());
    mReport.mMaterials = int(c.mModel.materials.size());
    return true;
}
