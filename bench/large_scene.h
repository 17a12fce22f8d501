#pragma once
// The large scene of the import benchmarks, built through the scene API: kMeshes
// meshes of about 300,000 control points each (quads over a grid, normals by
// control point, UVs by polygon corner through an index array) and a take with
// nine transform curves on every mesh node.
#include <cmath>
#include <string>
#include <vector>

#include "animation/kfcurve.h"
#include "base/ktime.h"
#include "scene/kfbxlayer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace large_scene {

constexpr int kMeshes = 4;
constexpr int kSide = 548;  // control points per grid side: 300,304 per mesh
constexpr int kPoints = kSide * kSide;
constexpr int kQuads = (kSide - 1) * (kSide - 1);
constexpr int kCorners = 4 * kQuads;
constexpr int kKeys = 2400;  // per curve: 100 seconds at 24 frames
constexpr const char* kTake = "Bench";

inline void GridPoint(int mesh, int p, double out[3]) {
    double u = double(p / kSide) / kSide, v = double(p % kSide) / kSide;
    out[0] = 100.0 * u + mesh;
    out[1] = 10.0 * std::sin(6.283185307179586 * u) * std::cos(6.283185307179586 * v);
    out[2] = 100.0 * v;
}

inline void GridNormal(int p, double out[3]) {
    double a = 0.001 * p;
    out[0] = std::sin(a) * 0.6;
    out[1] = 0.8;
    out[2] = std::cos(a) * 0.6;
}

inline void QuadCorners(int quad, int out[4]) {
    int i = quad / (kSide - 1), j = quad % (kSide - 1);
    out[0] = i * kSide + j;
    out[1] = (i + 1) * kSide + j;
    out[2] = (i + 1) * kSide + j + 1;
    out[3] = i * kSide + j + 1;
}

inline float KeyValue(int curve, int key) {
    return float(std::sin(0.01 * key + curve) * 10.0);
}

inline KTime KeyTime(int key) {
    return KTime(KTime::kTicksPerSecond / 24 * key);
}

inline KFbxMesh* BuildMesh(KFbxSdkManager& manager, int index) {
    KFbxMesh* mesh = manager.CreateKFbxMesh();
    if (!mesh || !mesh->InitControlPoints(kPoints) || !mesh->InitNormals()) return nullptr;
    KgeTVector* points = mesh->GetControlPoints();
    KgeTVector* normals = mesh->GetNormals();
    for (int p = 0; p < kPoints; ++p) {
        GridPoint(index, p, points[p].mData);
        GridNormal(p, normals[p].mData);
    }
    if (!mesh->InitTextureUVIndices(KFbxLayerElement::eBY_POLYGON_VERTEX) ||
        !mesh->InitTextureUV(kPoints))
        return nullptr;
    KFbxVector2* uvs = mesh->GetTextureUV();
    for (int p = 0; p < kPoints; ++p)
        uvs[p] = KFbxVector2(double(p / kSide) / kSide, double(p % kSide) / kSide);
    if (!mesh->ReservePolygons(kQuads, kCorners) ||
        !mesh->GetLayer(0)->GetUVs()->GetIndexArray().Reserve(kCorners))
        return nullptr;
    for (int q = 0; q < kQuads; ++q) {
        int corners[4];
        QuadCorners(q, corners);
        mesh->BeginPolygon(-1, -1, -1);
        for (int c : corners) mesh->AddPolygon(c, c);
        mesh->EndPolygon();
    }
    return mesh;
}

// Nine transform curves of `keys` keys, 24 a second, in the node's current take.
inline bool Animate(KFbxNode* node, int keys = kKeys) {
    std::vector<KTime> times(static_cast<size_t>(keys));
    for (int k = 0; k < keys; ++k) times[size_t(k)] = KeyTime(k);
    for (int channel = 0; channel < 3; ++channel)
        for (int component = 0; component < 3; ++component) {
            KFCurve* curve = node->GetTransformCurve(KFbxNode::EChannel(channel), component, true);
            if (!curve || !curve->KeyInsert(times.data(), keys)) return false;
            for (int k = 0; k < keys; ++k)
                curve->KeySetValue(k, KeyValue(3 * channel + component, k));
        }
    return true;
}

// The scene: the meshes under the root, each animated by curves of `keys` keys.
inline KFbxScene* BuildScene(KFbxSdkManager& manager, int keys = kKeys) {
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!scene) return nullptr;
    KFbxTakeInfo info;
    info.mName = kTake;
    if (!scene->SetTakeInfo(info)) return nullptr;
    std::vector<KFbxNode*> nodes;
    for (int m = 0; m < kMeshes; ++m) {
        std::string name = "Grid" + std::to_string(m);
        KFbxNode* node = manager.CreateKFbxNode(name.c_str());
        KFbxMesh* mesh = BuildMesh(manager, m);
        if (!node || !mesh || !scene->GetRootNode()->AddChild(node)) return nullptr;
        node->SetNodeAttribute(mesh);
        if (!node->CreateTakeNode(kTake)) return nullptr;
        nodes.push_back(node);
    }
    scene->SetCurrentTake(kTake);
    for (KFbxNode* node : nodes)
        if (!Animate(node, keys)) return nullptr;
    return scene;
}

}  // namespace large_scene
