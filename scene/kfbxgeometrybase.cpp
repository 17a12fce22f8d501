/*
 * Implements control-point and normal storage for the geometry base. Control points live in the
 * object's own array, and normals live in the direct array of layer 0's normal element. Each write
 * grows its array up to the index it needs and fills new entries with (0, 0, 0, 1).
 */
#include "scene/kfbxgeometrybase.h"

#include <utility>

bool KFbxGeometryBase::InitControlPoints(int count) {
    if (count < 0) return false;
    KFbxArray<KgeTVector> points;
    if (!points.SetCount(count, KgeTVector(0.0, 0.0, 0.0, 1.0))) return false;
    // The new array is moved in only after its resize succeeded, so a failure leaves the previous
    // points untouched.
    mControlPoints = std::move(points);
    return true;
}

bool KFbxGeometryBase::InitNormals(int count) {
    if (count < 0) return false;
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElementNormal* normals = layer ? layer->CreateNormals() : nullptr;
    if (!normals) return false;
    int points = GetControlPointsCount();
    // A count of 0 means one normal per control point. With 10 points, InitNormals(0) makes 10
    // normals mapped by control point, while InitNormals(24) makes 24 mapped by polygon corner,
    // since 24 differs from 10.
    int size = count == 0 ? points : count;
    if (!normals->GetDirectArray().SetCount(size, KgeTVector(0.0, 0.0, 0.0, 1.0))) return false;
    normals->SetReferenceMode(KFbxLayerElement::eDIRECT);
    normals->SetMappingMode(count >= 1 && count != points ? KFbxLayerElement::eBY_POLYGON_VERTEX
                                                          : KFbxLayerElement::eBY_CONTROL_POINT);
    return true;
}

KgeTVector* KFbxGeometryBase::GetNormals() {
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    return normals ? normals->GetDirectArray().GetArray() : nullptr;
}

int KFbxGeometryBase::GetNormalsCount() const {
    KFbxLayer* layer = GetLayer(0);
    KFbxLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    return normals ? normals->GetDirectCount() : 0;
}

bool KFbxGeometryBase::SetControlPointAt(const KgeTVector& point, int index) {
    if (index < 0) return false;
    if (index >= mControlPoints.GetCount() &&
        !mControlPoints.SetCount(index + 1, KgeTVector(0.0, 0.0, 0.0, 1.0)))
        return false;
    mControlPoints[index] = point;
    return true;
}

bool KFbxGeometryBase::SetControlPointAt(const KgeTVector& point, const KgeTVector& normal,
                                         int index) {
    if (index < 0) return false;
    KFbxLayer* layer = GetOrCreateLayer0();
    KFbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    // An existing normal element keeps its mapping mode; only a newly made one is set to by
    // control point.
    if (layer && !element) {
        element = layer->CreateNormals();
        if (element) element->SetMappingMode(KFbxLayerElement::eBY_CONTROL_POINT);
    }
    if (!element) return false;
    KFbxArray<KgeTVector>& normals = element->GetDirectArray();
    if (index >= normals.GetCount() && !normals.SetCount(index + 1, KgeTVector(0.0, 0.0, 0.0, 1.0)))
        return false;
    // Both arrays have reached index + 1 before anything is written, and the normal is written
    // only after the point has been stored.
    if (!SetControlPointAt(point, index)) return false;
    normals[index] = normal;
    return true;
}

size_t KFbxGeometryBase::GetMemoryUsage() const {
    return mControlPoints.GetMemoryUsage() + GetLayersMemoryUsage();
}
