#pragma once
// A scene made in the test, written as glTF and read back.
#include <gtest/gtest.h>

#include <string>

#include "gltf/kgltfwriter.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "tests/gltf/gltf_readback.h"

namespace gltftest {

struct SceneFixture {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KGltfWriter writer{manager};
    tinygltf::Model model;

    KFbxNode* AddNode(const char* name, KFbxNode* parent = nullptr) {
        KFbxNode* node = manager.CreateKFbxNode(name);
        (parent ? parent : scene->GetRootNode())->AddChild(node);
        return node;
    }
    // Writes the scene to TEST_TMPDIR/name and reads it back into `model`.
    void WriteAndRead(const std::string& name) {
        std::string path = testing::TempDir() + name;
        ASSERT_TRUE(writer.Write(*scene, path.c_str())) << writer.GetError().GetLastErrorDetail();
        std::string error;
        model = tinygltf::Model();
        ASSERT_TRUE(Load(path, model, error)) << error;
    }
    // The index of the glTF node of that name, -1 when none.
    int Find(const std::string& name) const {
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (model.nodes[i].name == name) return int(i);
        return -1;
    }
    bool Noted(const std::string& part) const {
        for (const std::string& note : writer.GetReport().mNotes)
            if (note.find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace gltftest
