// Scene nodes to glTF nodes.
//
// A node's local transform in the scene model is
//   diag(s) x R, translated by t + p
// (kfbxnodetransform.cpp), where R = Post^-1 x E(r, order) x Pre folds the
// Euler rotation in the node's rotation order with the pre- and
// post-rotation, and p is what the rotation and scaling pivots and offsets
// add. Whatever the pivots, that is one translation (t + p), one rotation
// (R as a quaternion) and one scaling (s): a single glTF TRS holds it
// exactly, so the pivots, offsets and pre/post-rotations are baked into
// the node's own TRS.
//
// Where one TRS cannot hold the node is its inheritance. glTF always
// multiplies a child's matrix by its parent's (the scene model's "RSrs");
// the default "RrSs" multiplies scalings per axis instead, so that a child
// rotated under a parent scaled unevenly is never sheared, and "Rrs" ignores
// the parent's scaling altogether. For such a node an extra glTF node
// (named "<name>:inherit") comes first and undoes the parent's scaling C:
//   RrSs:  outer T = t + p, S = 1/C;       inner R = R, S = C * s
//   Rrs:   outer T = (t + p)/C, S = 1/C;   inner R = R, S = s
// Multiplied out under the parent's glTF world T_p R_p C this gives exactly
// the scene model's global transform. The extra node is made only when it
// changes something: RrSs under a parent whose global scaling is uneven,
// Rrs under one not scaled by exactly 1, or either when an ancestor's
// scaling is animated in some take. A parent scaled by 0 on an axis cannot
// be undone there; such nodes are reported.
//
// Geometric translation, rotation and scaling place only the attribute and
// are not inherited, so a mesh with them hangs under a child node named
// "<name>:geometry" carrying that TRS (Euler XYZ, as the scene model reads
// it).
//
// The scene's root node (whose transform is the identity) is written as the
// one root of the glTF scene, named "<name>:root", so that every node, and
// so every skin's joints, share a root. Names are the nodes' names
// without their "Model::" prefix; the visibility flag, the inheritance type
// and the user properties of the node and of its attribute (numbers as
// numbers, anything else as its text) go into the node's extras.
#include <cmath>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "gltf/kgltfinternal.h"
#include "gltf/kgltfwriter.h"
#include "model/kproperty.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxnodelocal.h"
#include "scene/kfbxscene.h"

namespace {

void SetQuat(double (&out)[4], const KgeQuat& q) {
    for (int i = 0; i < 4; ++i) out[i] = q[i];
}

bool Uniform(const KgeTVector& v) {
    double m = std::fabs(v[0]);
    return std::fabs(v[1] - v[0]) <= 1e-12 * m && std::fabs(v[2] - v[0]) <= 1e-12 * m;
}

bool AllOne(const KgeTVector& v) {
    return v[0] == 1.0 && v[1] == 1.0 && v[2] == 1.0;
}

bool HasZero(const KgeTVector& v) {
    return v[0] == 0.0 || v[1] == 0.0 || v[2] == 0.0;
}

// Keys on any scaling curve of any take of the node or of an ancestor.
bool ScalingAnimatedAbove(const KGltfContext& c, const KFbxNode* node) {
    for (const KFbxNode* n = node->GetParent(); n && !KGltfIsSceneRoot(c, n); n = n->GetParent()) {
        auto* container = const_cast<KFbxNode*>(n);
        for (int take = 1; take < container->GetTakeNodeCount(); ++take)
            for (int axis = 0; axis < 3; ++axis) {
                KFCurve* curve =
                    KGltfTransformCurve(container->GetTakeNode(take), KFbxNode::eScaling, axis);
                if (curve && curve->KeyGetCount() > 0) return true;
            }
    }
    return false;
}

bool NeedsCompensation(KGltfContext& c, const KFbxNode& node) {
    const KFbxNode* parent = node.GetParent();
    if (!parent || KGltfIsSceneRoot(c, parent)) return false;
    int inherit = node.GetProperties().InheritType.GetStored();
    if (inherit == eINHERIT_RSrs) return false;
    KgeTVector scaling =
        KGltfGlobalScaling(*parent, [](const KFbxNode& n) { return KGltfDefaultValues(n); });
    bool animated = ScalingAnimatedAbove(c, &node);
    bool needed = animated || (inherit == eINHERIT_Rrs ? !AllOne(scaling) : !Uniform(scaling));
    if (needed && HasZero(scaling))
        c.Note("node \"" + KGltfNodeName(node) +
               "\": its parent is scaled by 0 on an axis, which glTF cannot undo there");
    return needed;
}

tinygltf::Node MakeNode(const std::string& name, const KGltfTRS& trs) {
    tinygltf::Node n;
    n.name = name;
    KGltfSetTRS(n, trs);
    return n;
}

int AddNode(KGltfContext& c, tinygltf::Node node, int parent) {
    int index = int(c.mModel.nodes.size());
    c.mModel.nodes.push_back(std::move(node));
    if (parent >= 0)
        c.mModel.nodes[size_t(parent)].children.push_back(index);
    else
        c.mModel.scenes[0].nodes.push_back(index);
    return index;
}

bool HasGeometricTransform(const KFbxNode& node) {
    KgeTVector t = node.GetGeometricTranslation(KFbxNode::eSOURCE_SET);
    KgeTVector r = node.GetGeometricRotation(KFbxNode::eSOURCE_SET);
    KgeTVector s = node.GetGeometricScaling(KFbxNode::eSOURCE_SET);
    return !(t == KgeTVector(0, 0, 0) && r == KgeTVector(0, 0, 0) && AllOne(s));
}

KGltfTRS GeometricTRS(const KFbxNode& node) {
    KGltfTRS trs;
    KgeTVector t = node.GetGeometricTranslation(KFbxNode::eSOURCE_SET);
    KgeTVector s = node.GetGeometricScaling(KFbxNode::eSOURCE_SET);
    KgeMatrix44 r;
    r.SetRotation(node.GetGeometricRotation(KFbxNode::eSOURCE_SET));
    SetQuat(trs.mR, r.GetQuaternion());
    for (int i = 0; i < 3; ++i) trs.mT[i] = t[i], trs.mS[i] = s[i];
    return trs;
}

// A user property's value: a number for the number kinds (when finite),
// else its text as the scene model writes it.
tinygltf::Value UserValue(KProperty& p) {
    switch (p.GetValueKind()) {
        case eKindBool:
            return tinygltf::Value(p.GetValueAsBool());
        case eKindInt:
        case eKindEnum:
            return tinygltf::Value(p.GetValueAsInt());
        case eKindFloat:
        case eKindDouble:
            if (std::isfinite(p.GetValueAsDouble())) return tinygltf::Value(p.GetValueAsDouble());
            break;
        default:
            break;
    }
    return tinygltf::Value(std::string(p.GetValueAsString().Buffer()));
}

// The user properties of `holder` as one object of extras under `key`.
void UserProperties(KObject* holder, const char* key, tinygltf::Value::Object& extras) {
    tinygltf::Value::Object values;
    for (int i = 0; holder && i < holder->GetPropertyCount(); ++i) {
        KProperty* p = holder->GetProperty(i);
        if (p && p->IsUserDefined()) values[p->GetName()] = UserValue(*p);
    }
    if (!values.empty()) extras[key] = tinygltf::Value(std::move(values));
}

void NodeExtras(const KFbxNode& node, tinygltf::Node& out) {
    tinygltf::Value::Object extras;
    extras["inheritType"] = tinygltf::Value(int(node.GetProperties().InheritType.GetStored()));
    if (!node.GetVisibility()) extras["visible"] = tinygltf::Value(false);
    // Reading a value may convert it, which the properties do not allow on a
    // const node; nothing is changed.
    auto& writable = const_cast<KFbxNode&>(node);
    UserProperties(&writable.GetProperties(), "userProperties", extras);
    if (KFbxNodeAttribute* attribute = writable.GetNodeAttribute())
        UserProperties(attribute->GetProperties(), "attributeUserProperties", extras);
    out.extras = tinygltf::Value(std::move(extras));
}

void WriteNode(KGltfContext& c, KFbxNode& node, int parentIndex) {
    KGltfNodeSlot slot;
    slot.mCompensated = NeedsCompensation(c, node);
    KgeTVector parentScaling(1.0, 1.0, 1.0);
    if (slot.mCompensated)
        parentScaling = KGltfGlobalScaling(*node.GetParent(),
                                           [](const KFbxNode& n) { return KGltfDefaultValues(n); });
    KGltfTRS outer, inner;
    KGltfNodeParts(node, KGltfDefaultValues(node), parentScaling, slot.mCompensated, outer, inner);
    std::string name = KGltfNodeName(node);
    if (slot.mCompensated) {
        slot.mOuter = AddNode(c, MakeNode(name + ":inherit", outer), parentIndex);
        slot.mInner = AddNode(c, MakeNode(name, inner), slot.mOuter);
    } else {
        slot.mInner = slot.mOuter = AddNode(c, MakeNode(name, inner), parentIndex);
    }
    NodeExtras(node, c.mModel.nodes[size_t(slot.mInner)]);
    slot.mGeometry = slot.mInner;
    if (HasGeometricTransform(node))
        slot.mGeometry = AddNode(c, MakeNode(name + ":geometry", GeometricTRS(node)), slot.mInner);
    c.mNodes[&node] = slot;
    c.mNodeOrder.push_back(&node);
}

}  // namespace

KFCurve* KGltfTransformCurve(KFbxTakeNode* takeNode, int channel, int component) {
    static const char* const kChannels[3] = {"T", "R", "S"};
    KFCurveNode* root = takeNode ? takeNode->GetKFCurveNode() : nullptr;
    KFCurveNode* transform = root ? root->FindChild("Transform") : nullptr;
    KFCurveNode* node = transform ? transform->FindChild(kChannels[channel]) : nullptr;
    KFCurveNode* axis = node ? node->FindChild(KFCurveNodeComponentName(component)) : nullptr;
    return axis ? axis->GetCurve() : nullptr;
}

std::string KGltfNodeName(const KFbxNode& node) {
    return node.GetNameOnly().Buffer();
}

void KGltfSetTRS(tinygltf::Node& node, const KGltfTRS& trs) {
    node.translation.clear(), node.rotation.clear(), node.scale.clear();
    if (trs.mT[0] != 0.0 || trs.mT[1] != 0.0 || trs.mT[2] != 0.0)
        node.translation.assign(trs.mT, trs.mT + 3);
    if (trs.mR[0] != 0.0 || trs.mR[1] != 0.0 || trs.mR[2] != 0.0 || trs.mR[3] != 1.0)
        node.rotation.assign(trs.mR, trs.mR + 4);
    if (trs.mS[0] != 1.0 || trs.mS[1] != 1.0 || trs.mS[2] != 1.0)
        node.scale.assign(trs.mS, trs.mS + 3);
}

namespace {

struct Limits {
    const KPropertyTemplate<KgeTVector>*mMin, *mMax;
    const KPropertyTemplate<bool>* mEnable[6];
};

Limits LimitsOf(const KFbxNode& node, int channel) {
    const KFbxNodeProperties& p = node.GetProperties();
    const Limits all[3] = {{&p.TranslationMin,
                            &p.TranslationMax,
                            {&p.TranslationMinX, &p.TranslationMinY, &p.TranslationMinZ,
                             &p.TranslationMaxX, &p.TranslationMaxY, &p.TranslationMaxZ}},
                           {&p.RotationMin,
                            &p.RotationMax,
                            {&p.RotationMinX, &p.RotationMinY, &p.RotationMinZ, &p.RotationMaxX,
                             &p.RotationMaxY, &p.RotationMaxZ}},
                           {&p.ScalingMin,
                            &p.ScalingMax,
                            {&p.ScalingMinX, &p.ScalingMinY, &p.ScalingMinZ, &p.ScalingMaxX,
                             &p.ScalingMaxY, &p.ScalingMaxZ}}};
    return all[channel];
}

}  // namespace

KgeTVector KGltfApplyLimits(const KFbxNode& node, int channel, KgeTVector value) {
    const Limits limits = LimitsOf(node, channel);
    for (int i = 0; i < 3; ++i) {
        if (limits.mEnable[i]->GetStored() && value[i] < limits.mMin->GetStored()[i])
            value[i] = limits.mMin->GetStored()[i];
        if (limits.mEnable[i + 3]->GetStored() && value[i] > limits.mMax->GetStored()[i])
            value[i] = limits.mMax->GetStored()[i];
    }
    return value;
}

bool KGltfHasLimits(const KFbxNode& node, int channel) {
    const Limits limits = LimitsOf(node, channel);
    for (const KPropertyTemplate<bool>* enable : limits.mEnable)
        if (enable->GetStored()) return true;
    return false;
}

KGltfLocalValues KGltfDefaultValues(const KFbxNode& node) {
    return KGltfLocalValues{node.GetDefaultT(true), node.GetDefaultR(true), node.GetDefaultS(true)};
}

KgeTVector KGltfGlobalScaling(const KFbxNode& node,
                              const std::function<KGltfLocalValues(const KFbxNode&)>& valuesOf) {
    return KGltfGlobalMatrix(node, valuesOf).mScaling;
}

KFbxGlobal KGltfGlobalMatrix(const KFbxNode& node,
                             const std::function<KGltfLocalValues(const KFbxNode&)>& valuesOf) {
    // The chain from the top down, evaluated as the scene model does
    // (kfbxnodetransform.cpp); the scene root takes part with its own values.
    std::vector<const KFbxNode*> chain;
    for (const KFbxNode* n = &node; n; n = n->GetParent()) chain.push_back(n);
    KFbxGlobal g;
    bool first = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        KFbxLocal local = KFbxComputeLocal(KGltfNodeStatics(**it).Inputs(valuesOf(**it)));
        g = KFbxComposeGlobal(local, first ? nullptr : &g,
                              (*it)->GetProperties().InheritType.GetStored());
        first = false;
    }
    return g;
}

bool KGltfIsSceneRoot(const KGltfContext& c, const KFbxNode* node) {
    return node == c.mScene->GetRootNode();
}

KFbxLocalInputs KGltfNodeStatics::Inputs(const KGltfLocalValues& values) const {
    return KFbxLocalInputs{values.mT, values.mR,  values.mS,    mVectors,
                           mOrder,    mPivotBits, mRotationBits};
}

KGltfNodeStatics::KGltfNodeStatics(const KFbxNode& node) {
    for (int i = 0; i < KFbxNode::ePivotVectorCount; ++i)
        mVectors[i] = node.GetPivotVector(KFbxNode::eSOURCE_SET, KFbxNode::EPivotVector(i));
    mOrder = node.GetRotationOrder(KFbxNode::eSOURCE_SET);
    mPivotBits = node.GetPivotsInUse();
    mRotationBits = node.GetRotationsInUse();
    mRrs = node.GetProperties().InheritType.GetStored() == eINHERIT_Rrs;
}

void KGltfNodeParts(const KFbxNode& node, const KGltfLocalValues& values,
                    const KgeTVector& parentScaling, bool compensated, KGltfTRS& outer,
                    KGltfTRS& inner) {
    KGltfNodeParts(KGltfNodeStatics(node), values, parentScaling, compensated, outer, inner);
}

namespace {

// The quaternion of Euler angles (degrees) applied in the order's axis
// sequence, with the sign the rotation matrix's quaternion has (its largest
// component positive, w first when |w| > 1/2), computed without the matrix.
void EulerQuaternion(const KgeTVector& euler, int order, double (&q)[4]) {
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0},
                                    {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const int* axes = kAxes[order >= eEULER_XYZ && order <= eEULER_ZYX ? order : eEULER_XYZ];
    q[0] = q[1] = q[2] = 0.0, q[3] = 1.0;
    // Each later axis multiplies from the left: q = q2 q1 q0.
    for (int i = 0; i < 3; ++i) {
        double half = euler[axes[i]] * (KGE_DEG_TO_RAD / 2.0);
        double a[4] = {0.0, 0.0, 0.0, std::cos(half)};
        a[axes[i]] = std::sin(half);
        double r[4] = {a[3] * q[0] + a[0] * q[3] + a[1] * q[2] - a[2] * q[1],
                       a[3] * q[1] - a[0] * q[2] + a[1] * q[3] + a[2] * q[0],
                       a[3] * q[2] + a[0] * q[1] - a[1] * q[0] + a[2] * q[3],
                       a[3] * q[3] - a[0] * q[0] - a[1] * q[1] - a[2] * q[2]};
        std::copy(r, r + 4, q);
    }
    double x2 = q[0] * q[0], y2 = q[1] * q[1], z2 = q[2] * q[2], w2 = q[3] * q[3];
    int lead = w2 > 0.25 ? 3 : x2 >= y2 && x2 >= z2 ? 0 : y2 >= z2 ? 1 : 2;
    double norm = std::sqrt(x2 + y2 + z2 + w2);
    double scale = (q[lead] < 0.0 ? -1.0 : 1.0) / norm;
    for (double& c : q) c *= scale;
}

// The local transform's glTF parts without matrices, for a node whose
// rotation has no pre- or post-rotation and whose translation no pivot
// turned by the rotation (only a rotation offset).
void SimpleLocal(const KGltfNodeStatics& node, const KGltfLocalValues& values, KGltfTRS& local) {
    EulerQuaternion(values.mR, node.mOrder, local.mR);
    const KgeTVector& offset = node.mVectors[KFbxNode::eRotationOffset];
    for (int i = 0; i < 3; ++i) {
        local.mT[i] = values.mT[i] + (node.mPivotBits & 1 ? offset[i] : 0.0);
        local.mS[i] = values.mS[i];
    }
}

void MatrixLocal(const KGltfNodeStatics& node, const KGltfLocalValues& values, KGltfTRS& out) {
    KFbxLocal local = KFbxComputeLocal(node.Inputs(values));
    SetQuat(out.mR, local.mRotation.GetQuaternion());
    for (int i = 0; i < 3; ++i) out.mT[i] = local.mTranslation[i], out.mS[i] = local.mScaling[i];
}

}  // namespace

void KGltfNodeParts(const KGltfNodeStatics& node, const KGltfLocalValues& values,
                    const KgeTVector& parentScaling, bool compensated, KGltfTRS& outer,
                    KGltfTRS& inner) {
    KGltfTRS local;
    if (node.mRotationBits == 0 && (node.mPivotBits & 14) == 0)
        SimpleLocal(node, values, local);
    else
        MatrixLocal(node, values, local);
    inner = local;
    if (!compensated) {
        outer = inner;
        return;
    }
    bool rrs = node.mRrs;
    outer = KGltfTRS();
    for (int i = 0; i < 3; ++i) {
        double cs = parentScaling[i] != 0.0 ? parentScaling[i] : 1.0;
        outer.mS[i] = 1.0 / cs;
        outer.mT[i] = rrs ? local.mT[i] / cs : local.mT[i];
        inner.mS[i] = rrs ? local.mS[i] : local.mS[i] * cs;
    }
    for (int i = 0; i < 3; ++i) inner.mT[i] = 0.0;
}

bool KGltfWriteNodes(KGltfContext& c) {
    KFbxNode* root = c.mScene->GetRootNode();
    if (!root) return true;
    int top = AddNode(c, MakeNode(KGltfNodeName(*root) + ":root", KGltfTRS()), -1);
    // Depth-first over an explicit stack, children in order.
    std::vector<std::pair<KFbxNode*, int>> stack;
    for (int i = root->GetChildCount() - 1; i >= 0; --i) stack.push_back({root->GetChild(i), top});
    while (!stack.empty()) {
        auto [node, parentIndex] = stack.back();
        stack.pop_back();
        WriteNode(c, *node, parentIndex);
        int inner = c.mNodes[node].mInner;
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            stack.push_back({node->GetChild(i), inner});
    }
    return true;
}
