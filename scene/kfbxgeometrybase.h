#pragma once
// KFbxGeometryBase: a layer container with control points (four doubles
// each; the fourth is 1 for positions) and, through layer 0, their normals.
#include "base/kexport.h"
#include "base/kgeometry.h"
#include "scene/kfbxlayercontainer.h"

class NVX_API KFbxGeometryBase : public KFbxLayerContainer {
  public:
    explicit KFbxGeometryBase(KFbxSdkManager* manager) : KFbxLayerContainer(manager) {}

    // Clears the control points and resizes them to count points (0, 0, 0, 1).
    // False (nothing changed) for a negative count or when memory runs out.
    bool InitControlPoints(int count);
    // The same, each point made by fill(point), which sets the whole point.
    template <class Fill>
    bool InitControlPointsWith(int count, Fill fill) {
        KFbxArray<KgeTVector> points;
        if (!points.SetCountWith(count, fill)) return false;
        mControlPoints = std::move(points);
        return true;
    }
    int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    // The control points (null while there are none); writable in place.
    KgeTVector* GetControlPoints() { return mControlPoints.GetArray(); }
    const KgeTVector* GetControlPoints() const { return mControlPoints.GetArray(); }
    // Makes room for `count` control points without changing the count.
    bool ReserveControlPoints(int count) { return mControlPoints.Reserve(count); }

    // Makes sure layer 0 has a normal element; sets its reference mode to
    // direct and its mapping to by control point, or to by polygon corner when
    // count >= 1 and differs from the control-point count; resizes its direct
    // array to count normals (the control-point count when count is 0), new
    // ones (0, 0, 0, 1). False for a negative count or when memory runs out.
    bool InitNormals(int count = 0);
    // The direct array of layer 0's normal element, or null when there is none
    // (or it is empty).
    KgeTVector* GetNormals();
    int GetNormalsCount() const;

    // Grows the control points, and layer 0's normals when they exist (made
    // by control point when they do not), to index + 1 when needed, then
    // stores both. False for a negative index or when memory runs out.
    bool SetControlPointAt(const KgeTVector& point, const KgeTVector& normal, int index);
    // Stores a control point only (grows the control points as above).
    bool SetControlPointAt(const KgeTVector& point, int index);

    // Bytes held by the control points and the layers.
    virtual size_t GetMemoryUsage() const;

  protected:
    KFbxArray<KgeTVector>& ControlPointArray() { return mControlPoints; }

  private:
    KFbxArray<KgeTVector> mControlPoints;
};
