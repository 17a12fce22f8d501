// The FBX 6 writer's deformers (skins and their clusters), shapes and poses.
#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxwriterfbx6internal.h"
#include "io/kstreamoptionsfbx.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxshape.h"

namespace fbx6w {
namespace {

// Answers false when the array's Add gives a negative index; the collectors pass that false
// straight up, so collection stops at the first failed Add.
bool AddEntry(Content& c, KFbxNode* model, KFbxDeformer* deformer, KFbxLink* link, int skin) {
    return c.mDeformers.Add(DeformerEntry{model, deformer, link, skin}) >= 0;
}

// A geometry's own deformers: each cluster belongs to the skin listed
// before it.
bool CollectOwn(Content& c, KFbxNode* model, KFbxGeometry& g) {
    // Clusters met before any skin keep -1 and are later connected straight to the model. For
    // example, deformers [Cluster, Skin, Cluster] on an empty list give entries with skins -1, -1,
    // 1.
    int skin = -1;
    for (int i = 0; i < g.GetDeformerCount(); ++i) {
        KFbxDeformer* d = g.GetDeformer(i);
        if (!d) continue;
        bool isSkin = d->GetKind() == KFbxDeformer::eSKIN;
        if (!AddEntry(c, model, d, nullptr, isSkin ? -1 : skin)) return false;
        // Count minus one is the skin entry just added. It is an index into the whole content
        // list, not a per-geometry position.
        if (isSkin) skin = c.mDeformers.GetCount() - 1;
    }
    return true;
}

// A geometry's links become one skin with a cluster per link.
bool CollectLinks(Content& c, KFbxNode* model, KFbxGeometry& g) {
    // A geometry with no links adds no empty skin.
    if (g.GetLinkCount() == 0) return true;
    // The count before the Add becomes the made skin's index, and each link's cluster refers to
    // it. The skin is still added when every link turns out null.
    int skin = c.mDeformers.GetCount();
    if (!AddEntry(c, model, nullptr, nullptr, -1)) return false;
    for (int i = 0; i < g.GetLinkCount(); ++i)
        if (g.GetLink(i) && !AddEntry(c, model, nullptr, g.GetLink(i), skin)) return false;
    return true;
}

}  // namespace

bool CollectDeformers(Content& c) {
    // The links option gates both a geometry's own deformers and its links. Poses are collected
    // only under the characters option.
    if (c.Option(KStreamOptionsFbx::eLinks))
        for (int i = 0; i < c.mModels.GetCount(); ++i) {
            // Models whose attribute is not a geometry contribute no deformers.
            auto* g = dynamic_cast<KFbxGeometry*>(c.mModels[i]->GetNodeAttribute());
            // Own deformers are listed before link-made ones. The && stops at the first failure,
            // leaving later models uncollected.
            if (g && !(CollectOwn(c, c.mModels[i], *g) && CollectLinks(c, c.mModels[i], *g)))
                return false;
        }
    if (c.Option(KStreamOptionsFbx::eCharacters))
        for (int i = 0; i < c.mScene.GetPoseCount(); ++i)
            if (c.mPoses.Add(c.mScene.GetPose(i)) < 0) return false;
    return true;
}

namespace {

// A link's node name without its kind prefix.
KString LinkName(const KFbxLink& link) {
    // With a node attached, its name is used. Otherwise the stored text is cut after the first
    // "::", so "Model::Arm" gives "Arm". Text with no "::" is kept whole.
    if (link.GetLink()) return link.GetLink()->GetNameOnly();
    KString name(link.GetLinkName());
    int sep = name.Find("::");
    return sep >= 0 ? name.Mid(sep + 2) : name;
}

}  // namespace

const char* DeformerType(const Content& c, int entry) {
    const DeformerEntry& e = c.mDeformers[entry];
    if (e.mDeformer) return e.mDeformer->GetTypeName();
    // A made entry has no deformer: it is a cluster when it carries a link, and a skin otherwise.
    return e.mLink ? "Cluster" : "Skin";
}

KString DeformerName(const Content& c, int entry) {
    const DeformerEntry& e = c.mDeformers[entry];
    // Any type whose name starts with 'C' is named as a sub-deformer. A made cluster for model
    // "Body" linked to "Arm" becomes "SubDeformer::Cluster Body Arm", and a made skin becomes
    // "Deformer::Skin Body". Connections rebuild these names, so they must come out the same on
    // every call.
    bool cluster = DeformerType(c, entry)[0] == 'C';
    KString name(cluster ? "SubDeformer::" : "Deformer::");
    if (e.mDeformer) {
        name += e.mDeformer->GetNameOnly();
        return name;
    }
    name += cluster ? "Cluster " : "Skin ";
    name += e.mModel->GetNameOnly();
    if (cluster) {
        name += " ";
        name += LinkName(*e.mLink);
    }
    return name;
}

namespace {

void WriteMatrix(KFbx& f, const char* name, const KgeMatrix44& m) {
    f.FieldWriteBegin(name);
    // Writes four rows of four doubles into one field, 16 values in all.
    for (int r = 0; r < 4; ++r) f.FieldWriteDoubles(m[r], 4);
    f.FieldWriteEnd();
}

void WriteUserData(KFbx& f, const char* id, const char* data) {
    f.FieldWriteBegin("UserData");
    f.FieldWriteString(id);
    f.FieldWriteString(data);
    f.FieldWriteEnd();
}

void WriteMode(KFbx& f, int mode) {
    const char* word = KFbxLink::GetLinkModeWord(mode);
    // An empty mode word writes no Mode field at all.
    if (*word) f.FieldWriteS("Mode", word);
}

// Both fields take the same count, so each array must hold at least count entries.
void WriteWeights(KFbx& f, const int* indices, const double* weights, int count) {
    f.FieldWriteBegin("Indexes");
    f.FieldWriteInts(indices, count);
    f.FieldWriteEnd();
    f.FieldWriteBegin("Weights");
    f.FieldWriteDoubles(weights, count);
    f.FieldWriteEnd();
}

void WriteAssociateModel(KFbx& f, const KFbxNode* model, const KgeMatrix44& m) {
    f.FieldWriteBegin("AssociateModel");
    f.FieldWriteString(ObjectName(*model).Buffer());
    f.FieldWriteBlockBegin();
    WriteMatrix(f, "Transform", m);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

void WriteClusterOf(KFbx& f, const KFbxDeformer& d) {
    WriteMode(f, d.GetLinkMode());
    WriteUserData(f, d.GetUserDataID(), d.GetUserData());
    WriteWeights(f, d.GetControlPointIndices(), d.GetControlPointWeights(),
                 d.GetControlPointIndicesCount());
    WriteMatrix(f, "Transform", d.GetMatrix(KFbxDeformer::eTRANSFORM));
    WriteMatrix(f, "TransformLink", d.GetMatrix(KFbxDeformer::eTRANSFORM_LINK));
    // TransformParent is written only when the deformer marks it set.
    if (d.IsTransformParentSet())
        WriteMatrix(f, "TransformParent", d.GetMatrix(KFbxDeformer::eTRANSFORM_PARENT));
}

void WriteClusterOf(KFbx& f, const KFbxLink& link) {
    WriteMode(f, link.GetLinkMode());
    WriteUserData(f, link.GetUserDataID(), link.GetUserData());
    WriteWeights(f, link.GetControlPointIndices(), link.GetControlPointWeights(),
                 link.GetControlPointIndicesCount());
    WriteMatrix(f, "Transform", link.GetTransformMatrix());
    WriteMatrix(f, "TransformLink", link.GetTransformLinkMatrix());
    // An associate model is written by its object name, with its own Transform matrix in a nested
    // block.
    if (link.GetAssociateModel())
        WriteAssociateModel(f, link.GetAssociateModel(), link.GetTransformAssociateModelMatrix());
    if (link.IsTransformParentSet())
        WriteMatrix(f, "TransformParent", link.GetTransformParentMatrix());
}

// A skin or cluster made for links carries the properties a deformer of its
// kind has, so that it reads back and writes again the same.
void WriteDeformerProperties(Content& c, const DeformerEntry& e, const char* type) {
    if (e.mDeformer) {
        WriteProperties60(c.mFile, e.mDeformer->GetPropertyHandler());
        return;
    }
    // A temporary deformer of the same type exists only to supply that type's default properties,
    // and it is deleted right after. If it cannot be made, a null handler is passed.
    KFbxDeformer* stand = KNew<KFbxDeformer>(c.mScene.GetFbxSdkManager(), "", type);
    WriteProperties60(c.mFile, stand ? stand->GetPropertyHandler() : nullptr);
    KDelete(stand);
}

}  // namespace

void WriteDeformer(Content& c, int entry) {
    KFbx& f = c.mFile;
    const DeformerEntry& e = c.mDeformers[entry];
    const char* type = DeformerType(c, entry);
    f.FieldWriteBegin("Deformer");
    f.FieldWriteString(DeformerName(c, entry).Buffer());
    f.FieldWriteString(type);
    f.FieldWriteBlockBegin();
    f.FieldWriteI("Version", 100);
    f.FieldWriteI("MultiLayer", 0);
    f.FieldWriteS("Type", type);
    WriteDeformerProperties(c, e, type);
    // Made entries have no accuracy of their own and write 50.
    f.FieldWriteD("Link_DeformAcuracy", e.mDeformer ? e.mDeformer->GetSkinningAccuracy() : 50.0);
    // Cluster data comes only from own clusters and link-made clusters; skins of either origin
    // write none.
    if (e.mDeformer && e.mDeformer->GetKind() == KFbxDeformer::eCLUSTER)
        WriteClusterOf(f, *e.mDeformer);
    else if (e.mLink)
        WriteClusterOf(f, *e.mLink);
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

namespace {

void Connect(KFbx& f, const KString& source, const KString& destination) {
    f.FieldWriteBegin("Connect");
    // Every deformer connection is object to object.
    f.FieldWriteString("OO");
    f.FieldWriteString(source.Buffer());
    f.FieldWriteString(destination.Buffer());
    f.FieldWriteEnd();
}

KFbxNode* LinkNode(const DeformerEntry& e) {
    if (e.mDeformer) return e.mDeformer->GetLink();
    // A made skin has neither deformer nor link, so it has no bound node and gets no link
    // connection.
    return e.mLink ? e.mLink->GetLink() : nullptr;
}

}  // namespace

void WriteDeformerConnections(Content& c) {
    for (int i = 0; i < c.mDeformers.GetCount(); ++i) {
        const DeformerEntry& e = c.mDeformers[i];
        KString name = DeformerName(c, i);
        // Each entry connects into its skin when it has one, otherwise into its model. A cluster
        // at entry 2 with skin 1 connects to entry 1's "Deformer::" name, and its bound node then
        // connects into the cluster.
        Connect(c.mFile, name, e.mSkin >= 0 ? DeformerName(c, e.mSkin) : ObjectName(*e.mModel));
        if (KFbxNode* link = LinkNode(e)) Connect(c.mFile, ObjectName(*link), name);
    }
}

void WritePose(Content& c, KFbxPose& pose) {
    KFbx& f = c.mFile;
    f.FieldWriteBegin("Pose");
    f.FieldWriteString(ObjectName(pose).Buffer());
    f.FieldWriteString(pose.GetTypeName());
    f.FieldWriteBlockBegin();
    f.FieldWriteS("Type", pose.GetTypeName());
    f.FieldWriteI("Version", 100);
    WriteProperties60(f, pose.GetPropertyHandler());
    f.FieldWriteI("NbPoseNodes", pose.GetCount());
    for (int i = 0; i < pose.GetCount(); ++i) {
        f.FieldWriteBegin("PoseNode");
        f.FieldWriteBlockBegin();
        KString node("Model::");
        // The "Model::" name falls back to the stored node name when the pose has no node at that
        // index.
        node += pose.GetNode(i) ? pose.GetNode(i)->GetNameOnly() : KString(pose.GetNodeName(i));
        f.FieldWriteS("Node", node.Buffer());
        WriteMatrix(f, "Matrix", pose.GetMatrix(i));
        f.FieldWriteI("Local", pose.IsLocalMatrix(i) ? 1 : 0);
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    }
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

namespace {

// The points of a shape that differ from the geometry's, as offsets.
void WriteShape(KFbx& f, const KFbxGeometry& g, const char* name, const KFbxShape& shape) {
    const KgeTVector* base = g.GetControlPoints();
    const KgeTVector* points = shape.GetControlPoints();
    // Takes the smaller of the two counts, so points beyond it on either side are ignored.
    int n = shape.GetControlPointsCount() < g.GetControlPointsCount()
                ? shape.GetControlPointsCount()
                : g.GetControlPointsCount();
    f.FieldWriteBegin("Shape");
    f.FieldWriteString(name);
    f.FieldWriteBlockBegin();
    f.FieldWriteBegin("Indexes");
    // Indexes and Vertices use the same test in the same order, so the k-th index pairs with the
    // k-th triple. Base (0,0,0),(1,0,0) with shape (0,0,0),(1,2,0) gives Indexes [1] and Vertices
    // [0,2,0].
    for (int i = 0; i < n; ++i)
        if (!(points[i] == base[i])) f.FieldWriteInt(i);
    f.FieldWriteEnd();
    f.FieldWriteBegin("Vertices");
    for (int i = 0; i < n; ++i)
        if (!(points[i] == base[i]))
            for (int k = 0; k < 3; ++k) f.FieldWriteDouble(points[i][k] - base[i][k]);
    f.FieldWriteEnd();
    // Normals is always written, always empty.
    f.FieldWriteBegin("Normals");
    f.FieldWriteEnd();
    f.FieldWriteBlockEnd();
    f.FieldWriteEnd();
}

}  // namespace

void WriteShapes(Content& c, KFbxNodeAttribute& attribute) {
    // Without the shapes option, or for a non-geometry attribute, nothing is written. Null shapes
    // are skipped.
    if (!c.Option(KStreamOptionsFbx::eShapes)) return;
    auto* g = dynamic_cast<KFbxGeometry*>(&attribute);
    if (!g) return;
    for (int i = 0; i < g->GetShapeCount(); ++i)
        if (g->GetShape(i)) WriteShape(c.mFile, *g, g->GetShapeName(i), *g->GetShape(i));
}

}  // namespace fbx6w
