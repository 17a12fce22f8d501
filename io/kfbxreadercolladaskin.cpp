// The COLLADA reader's skins: a <controller><skin> becomes a skin deformer
// with one cluster per joint, its weights from <vertex_weights>, and a bind
// pose of the joints and the mesh node.
#include <cstring>
#include <string_view>

#include "io/kfbxcolladainternal.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"

namespace kcollada {

namespace {

// Gives the element's id, or an empty string when it has none, so every error message below can
// pass it to %s.
const char* IdOf(const xmlNode* n) {
    return Attr(n, "id") ? Attr(n, "id") : "";
}

// Only space, tab, newline and carriage return separate names; any other byte, a form feed
// included, counts as part of a name.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

// The names of a Name_array or IDREF_array, in place.
bool ReadNames(ReadContext& c, const xmlNode* source, KFbxArray<std::string_view>& names) {
    // A Name_array is preferred; an IDREF_array is read only when the source has no Name_array.
    const xmlNode* array = Child(source, "Name_array");
    if (!array) array = Child(source, "IDREF_array");
    if (!array) return c.Fail("Source \"%s\" has no Name_array", IdOf(source));
    // Each pass skips separators, then takes the run of non-separators up to the next separator or
    // the terminating NUL; the views point into the array's own text.
    for (const char* p = Text(array); *p;) {
        while (IsSpace(*p)) ++p;
        const char* begin = p;
        while (*p && !IsSpace(*p)) ++p;
        // Trailing separators leave begin equal to p at the NUL, and the p > begin test keeps that
        // empty run out of the list.
        if (p > begin && names.Add(std::string_view(begin, size_t(p - begin))) < 0)
            return c.OutOfMemory("joint names");
    }
    // A missing count reads as -1, which no list length can equal, so the attribute is required;
    // "a b" with count="3" fails as 3 against 2.
    int count = IntAttr(array, "count", -1);
    if (count != names.GetCount())
        return c.Fail("Source \"%s\": its name array declares %d names and holds %d", IdOf(source),
                      count, names.GetCount());
    return true;
}

// Finds the first <input> whose semantic matches and returns the node its source attribute names
// among the ids of kind "source"; when offset is given it receives the input's offset attribute,
// -1 if absent. Null when no input matches.
const xmlNode* InputSource(ReadContext& c, const xmlNode* parent, const char* semantic,
                           int* offset = nullptr) {
    for (const xmlNode* in = Child(parent, "input"); in; in = NextNamed(in, "input")) {
        const char* s = Attr(in, "semantic");
        if (!s || strcmp(s, semantic) != 0) continue;
        if (offset) *offset = IntAttr(in, "offset", -1);
        return c.mIds.Find(Attr(in, "source"), "source");
    }
    return nullptr;
}

// What ReadSkin's steps pass along: joint j has its name at mNames[j], its node at mJoints[j], its
// cluster at mClusters[j] and its inverse bind matrix as item j of mInverseBind; mWeights holds
// one number per item.
struct SkinData {
    KFbxArray<std::string_view> mNames;
    KFbxArray<KFbxNode*> mJoints;
    KFbxArray<KFbxDeformer*> mClusters;
    Accessor mInverseBind;
    Accessor mWeights;
    KgeMatrix44 mBindShape;
};

bool ReadJoints(ReadContext& c, const xmlNode* skin, SkinData& d) {
    const xmlNode* joints = Child(skin, "joints");
    const xmlNode* names = InputSource(c, joints, "JOINT");
    const xmlNode* matrices = InputSource(c, joints, "INV_BIND_MATRIX");
    if (!names || !matrices)
        return c.Fail("Skin of \"%s\": <joints> lacks its JOINT or INV_BIND_MATRIX source",
                      IdOf(skin->parent));
    // Each inverse bind matrix takes 16 numbers of its source.
    if (!ReadNames(c, names, d.mNames) || !ReadSource(c, matrices, 16, d.mInverseBind))
        return false;
    // The counts must agree, so that index j means the same joint in the names and in the
    // matrices.
    if (d.mInverseBind.mCount != d.mNames.GetCount())
        return c.Fail("Skin of \"%s\": %d joints and %d inverse bind matrices", IdOf(skin->parent),
                      d.mNames.GetCount(), d.mInverseBind.mCount);
    // Each name must match a node already known by that name; a name listed twice gives two
    // entries that link the same node.
    for (std::string_view name : d.mNames) {
        KFbxNode* node = c.mNodeNames.Find(name);
        if (!node)
            return c.Fail("Skin of \"%s\": joint \"%.*s\" names no node", IdOf(skin->parent),
                          int(name.size()), name.data());
        if (d.mJoints.Add(node) < 0) return c.OutOfMemory("joints");
    }
    return true;
}

bool MakeClusters(ReadContext& c, const xmlNode* controller, KFbxMesh& mesh, SkinData& d) {
    // The skin deformer takes the controller's name, or its id when it has no name.
    const char* name = Attr(controller, "name") ? Attr(controller, "name") : IdOf(controller);
    KFbxDeformer* skin = c.mManager.CreateKFbxDeformer(name, "skin");
    if (!skin || mesh.AddDeformer(skin) < 0) return c.OutOfMemory("a skin");
    // One cluster per entry of mJoints, appended to mClusters in the same order, so the joint
    // indices in <v> select clusters directly.
    for (int j = 0; j < d.mJoints.GetCount(); ++j) {
        KString clusterName("Cluster ");
        clusterName += d.mJoints[j]->GetNameOnly();
        KFbxDeformer* cluster = c.mManager.CreateKFbxDeformer(clusterName.Buffer(), "cluster");
        if (!cluster || !cluster->SetLink(d.mJoints[j]) || mesh.AddDeformer(cluster) < 0 ||
            d.mClusters.Add(cluster) < 0)
            return c.OutOfMemory("a cluster");
        // The document deforms by joint world x inverse bind x bind shape;
        // a cluster by link x inverse(link transform) x transform.
        KgeMatrix44 inverseBind = MatrixFromColumnMajor(d.mInverseBind.Item(j));
        // The link transform gets the inverse of the inverse bind matrix, the joint's world matrix
        // at bind time, so inverting the link transform gives back the document's inverse bind
        // matrix and the two products match.
        cluster->SetMatrix(KFbxDeformer::eTRANSFORM, d.mBindShape);
        cluster->SetMatrix(KFbxDeformer::eTRANSFORM_LINK, inverseBind.Inverse());
    }
    return true;
}

// Per vertex from 0 to count-1, <vcount> gives its number of influences and <v> gives stride
// integers per influence, among which the JOINT and WEIGHT offsets pick the joint index and the
// weight index.
bool ReadWeights(ReadContext& c, const xmlNode* skin, KFbxMesh& mesh, SkinData& d) {
    const xmlNode* vw = Child(skin, "vertex_weights");
    int jointOffset = -1, weightOffset = -1;
    const xmlNode* weights = InputSource(c, vw, "WEIGHT", &weightOffset);
    // Only the JOINT input's offset is used; its indices are read as positions in the <joints>
    // list, that is in mClusters.
    InputSource(c, vw, "JOINT", &jointOffset);
    int count = IntAttr(vw, "count", -1);
    if (!weights || jointOffset < 0 || weightOffset < 0 || count < 0)
        return c.Fail("Skin of \"%s\": <vertex_weights> lacks its count, JOINT or WEIGHT input",
                      IdOf(skin->parent));
    // Fewer vertices than control points is accepted; the control points from count on get no
    // weights.
    if (count > mesh.GetControlPointsCount())
        return c.Fail("Skin of \"%s\": weights for %d vertices on a mesh of %d", IdOf(skin->parent),
                      count, mesh.GetControlPointsCount());
    if (!ReadSource(c, weights, 1, d.mWeights)) return false;
    // With JOINT at offset 0 and WEIGHT at offset 1, stride is 2 and <v> reads as joint, weight,
    // joint, weight, and so on.
    int stride = (jointOffset > weightOffset ? jointOffset : weightOffset) + 1;
    NumberReader vcount(Child(vw, "vcount")), v(Child(vw, "v"));
    int64_t values[2] = {};
    for (int vertex = 0; vertex < count; ++vertex) {
        int64_t n = 0;
        // A negative or impossible influence count fails here, before any of its integers are
        // taken from <v>.
        if (!vcount.NextInt(n) || n < 0 || size_t(n) * stride > v.MaxLeft())
            return c.Fail("Skin of \"%s\": <vcount> or <v> is short or malformed",
                          IdOf(skin->parent));
        for (int64_t k = 0; k < n; ++k) {
            int64_t joint = -1, weight = -1;
            for (int i = 0; i < stride; ++i) {
                if (!v.NextInt(values[0])) return c.Fail("Skin: <v> ends early");
                if (i == jointOffset) joint = values[0];
                if (i == weightOffset) weight = values[0];
            }
            // Joint -1 passes and then adds no weight; joint 2 on a skin of two clusters, or a
            // weight index equal to the weight count, fails.
            if (joint < -1 || joint >= d.mClusters.GetCount() || weight < 0 ||
                weight >= d.mWeights.mCount)
                return c.Fail("Skin of \"%s\": an influence on vertex %d is out of range",
                              IdOf(skin->parent), vertex);
            // The weight is the single number of the weight source's item, given to the joint's
            // cluster for this vertex.
            if (joint >= 0 && !d.mClusters[int(joint)]->AddControlPointIndex(
                                  vertex, d.mWeights.Item(int(weight))[0]))
                return c.OutOfMemory("weights");
        }
    }
    return true;
}

// Stores the mesh node with the bind shape matrix, and each joint with its cluster's link matrix,
// in a new pose added to the scene.
bool RecordBindPose(ReadContext& c, const PendingSkin& p, const SkinData& d) {
    KFbxPose* pose = c.mManager.CreateKFbxPose("BindPose", true);
    if (!pose || !c.mScene.AddPose(pose)) return c.OutOfMemory("a pose");
    bool agreed = pose->Add(p.mNode, d.mBindShape) >= 0;
    // The Add stands before && so it still runs for every joint after an earlier entry was
    // refused.
    for (int j = 0; j < d.mClusters.GetCount(); ++j)
        agreed = pose->Add(d.mJoints[j],
                           d.mClusters[j]->GetMatrix(KFbxDeformer::eTRANSFORM_LINK)) >= 0 &&
                 agreed;
    // Refused entries bring only a warning: the skin stays read and true is returned.
    if (!agreed)
        c.Warn(
            "Skin of \"%s\": its bind matrices disagree with another bind pose; the "
            "disagreeing entries are left out of its pose",
            IdOf(p.mController));
    return true;
}

bool ReadSkin(ReadContext& c, const PendingSkin& p) {
    const xmlNode* skin = Child(p.mController, "skin");
    // A controller with no <skin> is left as it is.
    if (!skin) return true;
    SkinData d;
    // Without <bind_shape_matrix> the bind shape keeps SkinData's default; with one, exactly 16
    // numbers are read, column-major.
    if (const xmlNode* bsm = Child(skin, "bind_shape_matrix")) {
        double v[16];
        NumberReader numbers(bsm);
        for (double& x : v)
            if (!numbers.Next(x))
                return c.Fail("Skin of \"%s\": <bind_shape_matrix> needs 16 numbers",
                              IdOf(p.mController));
        d.mBindShape = MatrixFromColumnMajor(v);
    }
    // The order is required: clusters need the joints and matrices, weights index the clusters,
    // and the pose reads their link matrices; the first failure stops the rest.
    return ReadJoints(c, skin, d) && MakeClusters(c, p.mController, *p.mMesh, d) &&
           ReadWeights(c, skin, *p.mMesh, d) && RecordBindPose(c, p, d);
}

}  // namespace

// Sets geometry to the <geometry> named by the skin's source, or the morph's when there is no
// skin, and fails when it names none; a morph keeps only its base geometry, its targets dropped
// with a warning.
bool ControllerGeometry(ReadContext& c, const xmlNode* controller, const xmlNode*& geometry) {
    const xmlNode* skin = Child(controller, "skin");
    const xmlNode* morph = Child(controller, "morph");
    const char* source = Attr(skin ? skin : morph, "source");
    geometry = c.mIds.Find(source, "geometry");
    if (!geometry && skin && c.mIds.Find(source, "controller"))
        return c.Fail("Controller \"%s\": skins of other controllers are not read",
                      IdOf(controller));
    if (!geometry)
        return c.Fail("Controller \"%s\" refers to \"%s\", which is no <geometry>",
                      IdOf(controller), source ? source : "");
    if (morph) c.Warn("Controller \"%s\": morph targets are left out", IdOf(controller));
    return true;
}

// Reads each pending skin in order; a false from Step before a skin stops the loop.
bool BindSkins(ReadContext& c) {
    for (const PendingSkin& p : c.mSkins)
        if (!c.Step("Reading skins") || !ReadSkin(c, p)) return false;
    return true;
}

}  // namespace kcollada
