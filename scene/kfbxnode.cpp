/*
 * Implements the scene node: its parent and children are links between the nodes' property objects
 * (KFbxNodeProperties connections), it holds at most one node attribute, and it keeps its default
 * translation, rotation and scaling in three animated "Lcl" properties. PropertyValueChanged is
 * the hub that keeps derived state in line: it copies pivot properties into the source pivot set
 * and its in-use bits, copies the rotation order, and writes Lcl and Visibility values as curve
 * defaults of the first take node. CreateTakeNodeChannels builds the Transform/T,R,S and
 * Visibility curve nodes that WriteChannelDefaults and GetTransformCurve later look up by name.
 * The constructor must create the Lcl and Visibility properties before ResetNode, which writes
 * through them.
 */
#include "scene/kfbxnode.h"

#include <cstring>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "model/kdatatype.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnodeattribute.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxskeleton.h"

KCLASS_IMPLEMENT(KFbxNode, KFbxTakeNodeContainer)

namespace {

// Indexed by the node's error codes and handed to mError with eErrorCount, so the order of these
// texts must follow the codes.
const char* const kErrorTexts[KFbxNode::eErrorCount] = {
    "Take node error",
    "Node name clash",
    "Material name clash",
    "Texture name clash",
    "Target node is not a child of this object",
    "Index out of range",
    "Operation with a target of the entity would generate a cyclic graph"};

constexpr const char* kModelPrefix = "Model::";
// Must stay equal to the length of kModelPrefix, as it is used with strncmp and as the offset that
// skips the prefix.
constexpr int kModelPrefixLength = 7;
// Mode n is the letter at index n-1: 'W' is mode 1 and 'Y' is mode 3, the mode ResetNode sets.
constexpr const char kShadingLetters[] = "WFYTU";  // modes 1..5

// The name of a node without its "Model::" prefix (or anything up to the first
// "::"), as GetNameOnly answers it, without copying.
const char* NameOnly(const char* stored) {
    // "Model::Arm" gives "Arm", "Light::Key" gives "Key" (everything after the first "::"), and
    // "Arm" is answered unchanged.
    if (strncmp(stored, kModelPrefix, kModelPrefixLength) == 0) return stored + kModelPrefixLength;
    const char* separator = strstr(stored, "::");
    return separator ? separator + 2 : stored;
}

// With initialName any prefix is ignored, so "Light::Arm" matches "Arm"; without it the stored
// name must carry exactly "Model::" before the name, so the same node does not match.
bool NameMatches(const KFbxNode* node, const char* name, bool initialName) {
    const char* stored = node->GetName();
    if (initialName) return strcmp(NameOnly(stored), name) == 0;
    return strncmp(stored, kModelPrefix, kModelPrefixLength) == 0 &&
           strcmp(stored + kModelPrefixLength, name) == 0;
}

}  // namespace

// A zero letter is filtered first because strchr finds the terminator for '\0', which would answer
// mode 6; letters outside "WFYTU" give 0.
int KFbxNode::ShadingModeFromLetter(char letter) {
    const char* found = letter ? strchr(kShadingLetters, letter) : nullptr;
    return found ? static_cast<int>(found - kShadingLetters) + 1 : 0;
}

// Modes outside 1..5 answer '\0', which ShadingModeFromLetter maps back to 0.
char KFbxNode::ShadingModeLetter(int mode) {
    return mode >= 1 && mode <= 5 ? kShadingLetters[mode - 1] : '\0';
}

KFbxNode::KFbxNode(KFbxSdkManager* manager, const char* name)
    : KFbxTakeNodeContainer(manager, &mError), mError(kErrorTexts, eErrorCount), mProperties(this) {
    SetPropertyHandler(&mProperties, false);
    SetName(name);
    // A property that cannot be created leaves its member null; every later use of
    // mLclTranslation, mLclRotation, mLclScaling and mVisibility checks for null.
    auto animated = [this](const char* propertyName, const KDataType* type) {
        KFbxPropertyRef* ref = CreateProperty(propertyName, type, eKindUnknown, true, false);
        if (ref) ref->GetProperty()->SetFlag(ePropertyStateAnimated, true);
        return ref;
    };
    mLclTranslation = animated("Lcl Translation", KDataTypeLclTranslation::Get());
    mLclRotation = animated("Lcl Rotation", KDataTypeLclRotation::Get());
    mLclScaling = animated("Lcl Scaling", KDataTypeLclScaling::Get());
    mVisibility = animated("Visibility", KDataTypeVisibility::Get());
    // Runs last because it writes the defaults through the properties just created.
    ResetNode();
}

KFbxNode::~KFbxNode() {
    // Set before any disconnection, so change notices raised while the node is taken apart are
    // ignored by PropertyValueChanged.
    mDestroying = true;
    if (KFbxNode* parent = GetParent()) parent->RemoveChild(this);
    while (int n = GetChildCount()) RemoveChild(GetChild(n - 1));
    if (mAttribute) mAttribute->SetNode(nullptr);
    mAttribute = nullptr;
}

// Every declared property takes its default, the pivot sets are cleared, the
// node is visible, shaded in mode 3 and keeps its translation, rotation and
// scaling at (0,0,0), (0,0,0), (1,1,1).
void KFbxNode::ResetNode() {
    // Every geometric vector, scaling included, is zeroed first, then scaling is set to (1,1,1),
    // so the destination set starts from the same values the properties reset to.
    mProperties.Reset();
    for (PivotSet& set : mPivotSets) {
        for (KgeTVector& v : set.mVectors) v = KgeTVector(0.0, 0.0, 0.0);
        set.mVectors[eGeometricScaling] = KgeTVector(1.0, 1.0, 1.0);
        set.mOrder = eEULER_XYZ;
    }
    mPivotBits = mRotationBits = 0;
    mShadingMode = 3;
    if (mLclTranslation) mLclTranslation->Set3(0.0, 0.0, 0.0);
    if (mLclRotation) mLclRotation->Set3(0.0, 0.0, 0.0);
    if (mLclScaling) mLclScaling->Set3(1.0, 1.0, 1.0);
    SetVisibility(true);
    InvalidateGlobal();
}

// Hierarchy ------------------------------------------------------------------------

KFbxNode* KFbxNode::GetParent() const {
    // The parent is whatever node owns the properties that this node's properties are connected
    // under.
    const KFbxNodeProperties* parent = mProperties.GetParentProperties();
    return parent ? parent->GetNode() : nullptr;
}

bool KFbxNode::IsAncestorOrSelf(const KFbxNode* node) const {
    return node && mProperties.IsAncestorOrSelf(&node->mProperties);
}

bool KFbxNode::AddChild(KFbxNode* child) {
    if (!child) return false;
    // A child for which the properties' ancestry test holds (the node itself or one that would
    // close a loop) is refused, and nothing changes.
    if (IsAncestorOrSelf(child)) {
        mError.SetLastError(eCyclicGraph, "%s", child->GetName());
        return false;
    }
    // The child leaves its former parent before joining this one; if the new connection fails it
    // is connected back, so it is not left without a parent.
    KFbxNode* former = child->GetParent();
    if (former) former->mProperties.DisconnectSrc(&child->mProperties);
    if (mProperties.ConnectSrc(&child->mProperties)) return true;
    if (former) former->mProperties.ConnectSrc(&child->mProperties);
    return false;
}

KFbxNode* KFbxNode::RemoveChild(KFbxNode* child) {
    // Only a direct child is accepted; null or another node's child records eNotAChild and answers
    // null. The removed child is returned, not destroyed.
    if (!child || child->GetParent() != this) {
        mError.SetLastError(eNotAChild, "%s", child ? child->GetName() : "(null)");
        return nullptr;
    }
    mProperties.DisconnectSrc(&child->mProperties);
    return child;
}

int KFbxNode::GetChildCount(bool recursive) const {
    // Example: two children with one child each give 2 without recursion and 4 with it. When the
    // stack cannot grow, the count reached so far is answered.
    int count = mProperties.GetChildCount();
    if (!recursive) return count;
    // Depth-first over an explicit stack: a chain of any depth is fine.
    KBlockArrayOf<const KFbxNodeProperties*> stack(64);
    for (int i = 0; i < count; ++i)
        if (stack.Add(mProperties.GetChildProperties(i)) < 0) return count;
    int total = 0;
    while (int n = stack.GetCount()) {
        const KFbxNodeProperties* p = stack[n - 1];
        stack.RemoveAt(n - 1);
        ++total;
        for (int i = 0; i < p->GetChildCount(); ++i)
            if (stack.Add(p->GetChildProperties(i)) < 0) return total;
    }
    return total;
}

KFbxNode* KFbxNode::GetChild(int index) const {
    const KFbxNodeProperties* child = mProperties.GetChildProperties(index);
    return child ? child->GetNode() : nullptr;
}

KFbxNode* KFbxNode::FindChild(const char* name, bool recursive, bool initialName) const {
    if (!name) return nullptr;
    if (!recursive) {
        // Direct children only, checked in index order; the first match wins.
        for (int i = 0; i < GetChildCount(); ++i)
            if (NameMatches(GetChild(i), name, initialName)) return GetChild(i);
        return nullptr;
    }
    // Pre-order: a child, then its descendants, then the next child.
    struct Frame {
        const KFbxNode* mNode;
        // Index of the next child of mNode to visit; GetChild answering null past the last child
        // is what pops the frame.
        int mNext;
    };
    KBlockArrayOf<Frame> stack(64);
    if (stack.Add(Frame{this, 0}) < 0) return nullptr;
    while (int n = stack.GetCount()) {
        Frame& top = stack[n - 1];
        // mNext is advanced before any Add, so the frame's position is already saved should the
        // stack grow.
        KFbxNode* child = top.mNode->GetChild(top.mNext++);
        if (!child) {
            stack.RemoveAt(n - 1);
            continue;
        }
        if (NameMatches(child, name, initialName)) return child;
        // A childless node is not pushed. When pushing fails, null is answered, as for a name not
        // found.
        if (child->GetChildCount() && stack.Add(Frame{child, 0}) < 0) return nullptr;
    }
    return nullptr;
}

// Attribute ------------------------------------------------------------------------

KFbxNodeAttribute* KFbxNode::SetNodeAttribute(KFbxNodeAttribute* attribute) {
    // Setting the attribute already held (null included) answers null and changes nothing.
    // Otherwise the former attribute is detached and returned to the caller.
    if (attribute == mAttribute) return nullptr;
    KFbxNodeAttribute* previous = mAttribute;
    if (previous) previous->SetNode(nullptr);
    mAttribute = nullptr;
    if (!attribute) return previous;
    // An attribute can belong to one node only, so it is first taken from the node that holds it.
    if (KFbxNode* other = attribute->GetNode()) other->SetNodeAttribute(nullptr);
    attribute->SetNode(this);
    mAttribute = attribute;
    // Take nodes that already carry the node's channels get the attribute's.
    for (int i = 0; i < GetTakeNodeCount(); ++i) {
        KFCurveNode* root = GetTakeNode(i)->GetKFCurveNode();
        if (root && root->GetCount() > 0) attribute->CreateTakeNodeChannels(root);
    }
    return previous;
}

// Unlike SetNodeAttribute(nullptr), only the pointer is dropped and the attribute's own node link
// is left alone.
void KFbxNode::ForgetAttribute(KFbxNodeAttribute* attribute) {
    if (attribute && attribute == mAttribute) mAttribute = nullptr;
}

// The type is checked before the static_cast, so a getter for the wrong kind answers null rather
// than a miscast pointer.
template <class T>
static T* AttributeOfType(KFbxNodeAttribute* attribute, KFbxNodeAttribute::EAttributeType type) {
    return attribute && attribute->GetAttributeType() == type ? static_cast<T*>(attribute)
                                                              : nullptr;
}

KFbxNull* KFbxNode::GetNull() const {
    return AttributeOfType<KFbxNull>(mAttribute, KFbxNodeAttribute::eNULL);
}
KFbxMarker* KFbxNode::GetMarker() const {
    return AttributeOfType<KFbxMarker>(mAttribute, KFbxNodeAttribute::eMARKER);
}
KFbxSkeleton* KFbxNode::GetSkeleton() const {
    return AttributeOfType<KFbxSkeleton>(mAttribute, KFbxNodeAttribute::eSKELETON);
}
KFbxMesh* KFbxNode::GetMesh() const {
    return AttributeOfType<KFbxMesh>(mAttribute, KFbxNodeAttribute::eMESH);
}
KFbxNurb* KFbxNode::GetNurb() const {
    return AttributeOfType<KFbxNurb>(mAttribute, KFbxNodeAttribute::eNURB);
}
KFbxPatch* KFbxNode::GetPatch() const {
    return AttributeOfType<KFbxPatch>(mAttribute, KFbxNodeAttribute::ePATCH);
}
KFbxCamera* KFbxNode::GetCamera() const {
    return AttributeOfType<KFbxCamera>(mAttribute, KFbxNodeAttribute::eCAMERA);
}
KFbxCameraSwitcher* KFbxNode::GetCameraSwitcher() const {
    return AttributeOfType<KFbxCameraSwitcher>(mAttribute, KFbxNodeAttribute::eCAMERA_SWITCHER);
}
KFbxLight* KFbxNode::GetLight() const {
    return AttributeOfType<KFbxLight>(mAttribute, KFbxNodeAttribute::eLIGHT);
}

// Default transform ------------------------------------------------------------------

KgeTVector KFbxNode::ReadVector(KProperty& property) const {
    // Takes the first three doubles of the property's stored value as X, Y, Z.
    const double* v = property.GetStoredValue().mVector;
    return KgeTVector(v[0], v[1], v[2]);
}

// Each setter does nothing when its Lcl property could not be created.
void KFbxNode::SetDefaultT(const KgeTVector& t) {
    if (mLclTranslation) mLclTranslation->Set3(t[0], t[1], t[2]);
}
void KFbxNode::SetDefaultR(const KgeTVector& r) {
    if (mLclRotation) mLclRotation->Set3(r[0], r[1], r[2]);
}
void KFbxNode::SetDefaultS(const KgeTVector& s) {
    if (mLclScaling) mLclScaling->Set3(s[0], s[1], s[2]);
}
KgeTVector KFbxNode::GetDefaultT(bool applyLimits) const {
    return ReadLimited(eTranslation, applyLimits);
}
KgeTVector KFbxNode::GetDefaultR(bool applyLimits) const {
    return ReadLimited(eRotation, applyLimits);
}
KgeTVector KFbxNode::GetDefaultS(bool applyLimits) const {
    return ReadLimited(eScaling, applyLimits);
}

// The limit record of a channel: bits 2, 4, 8 enable the minimum of X, Y, Z and
// 16, 32, 64 the maximum (bit 1, the channel's "Active" flag, is kept for files
// and does not gate the clamping).
KgeTVector KFbxNode::ReadLimited(int channel, bool applyLimits) const {
    // A missing property reads as (1,1,1) for scaling and (0,0,0) for translation or rotation.
    static const KgeTVector kUnit(1.0, 1.0, 1.0);
    KFbxPropertyRef* refs[eChannelCount] = {mLclTranslation, mLclRotation, mLclScaling};
    KFbxPropertyRef* ref = refs[channel];
    KgeTVector value = ref ? ReadVector(*ref->GetProperty())
                           : (channel == eScaling ? kUnit : KgeTVector(0.0, 0.0, 0.0));
    if (!applyLimits) return value;
    // The limit properties are reached through non-const pointers here; they are only read.
    auto& p = const_cast<KFbxNodeProperties&>(mProperties);
    struct Limits {
        KPropertyTemplate<KgeTVector>*mMin, *mMax;
        KPropertyTemplate<bool>* mEnable[6];
    } const all[eChannelCount] = {{&p.TranslationMin,
                                   &p.TranslationMax,
                                   {&p.TranslationMinX, &p.TranslationMinY, &p.TranslationMinZ,
                                    &p.TranslationMaxX, &p.TranslationMaxY, &p.TranslationMaxZ}},
                                  {&p.RotationMin,
                                   &p.RotationMax,
                                   {&p.RotationMinX, &p.RotationMinY, &p.RotationMinZ,
                                    &p.RotationMaxX, &p.RotationMaxY, &p.RotationMaxZ}},
                                  {&p.ScalingMin,
                                   &p.ScalingMax,
                                   {&p.ScalingMinX, &p.ScalingMinY, &p.ScalingMinZ, &p.ScalingMaxX,
                                    &p.ScalingMaxY, &p.ScalingMaxZ}}};
    const Limits& limits = all[channel];
    uint32_t word = 0;
    for (int i = 0; i < 6; ++i)
        if (limits.mEnable[i]->GetStored()) word |= 2u << i;
    if (!(word & 126u)) return value;
    KgeTVector minimum = limits.mMin->GetStored(), maximum = limits.mMax->GetStored();
    for (int i = 0; i < 3; ++i) {
        // Example: x = -5 with MinX enabled and minimum x = -2 becomes -2. The minimum is applied
        // before the maximum, so with minimum above maximum the maximum wins.
        if ((word & (2u << i)) && value[i] < minimum[i]) value[i] = minimum[i];
        if ((word & (16u << i)) && value[i] > maximum[i]) value[i] = maximum[i];
    }
    return value;
}

// Pivot sets -----------------------------------------------------------------------

KProperty* KFbxNode::PivotProperty(EPivotVector which) {
    // The order must follow EPivotVector: PropertyValueChanged copies property i into pivot vector
    // i, and out-of-range values answer null.
    KProperty* const properties[ePivotVectorCount] = {&mProperties.RotationOffset,
                                                      &mProperties.RotationPivot,
                                                      &mProperties.RotationPivotUpdateOffset,
                                                      &mProperties.PreRotation,
                                                      &mProperties.PostRotation,
                                                      &mProperties.ScalingOffset,
                                                      &mProperties.ScalingPivot,
                                                      &mProperties.ScalingPivotUpdateOffset,
                                                      &mProperties.GeometricTranslation,
                                                      &mProperties.GeometricRotation,
                                                      &mProperties.GeometricScaling};
    return which >= 0 && which < ePivotVectorCount ? properties[which] : nullptr;
}

void KFbxNode::SetPivotVector(EPivotSet set, EPivotVector which, const KgeTVector& value) {
    // An unknown set or vector is ignored. The destination set has no properties and is written
    // directly.
    if (which < 0 || which >= ePivotVectorCount || (set != eSOURCE_SET && set != eDESTINATION_SET))
        return;
    if (set == eSOURCE_SET) {
        // Through the property: its change notice updates the set.
        static_cast<KPropertyTemplate<KgeTVector>*>(PivotProperty(which))
            ->Set(KgeTVector(value[0], value[1], value[2]));
        return;
    }
    mPivotSets[set].mVectors[which] = KgeTVector(value[0], value[1], value[2]);
}

KgeTVector KFbxNode::GetPivotVector(EPivotSet set, EPivotVector which) const {
    if (which < 0 || which >= ePivotVectorCount || (set != eSOURCE_SET && set != eDESTINATION_SET))
        return KgeTVector(0.0, 0.0, 0.0);
    return mPivotSets[set].mVectors[which];
}

// As for vectors: the source order goes through its property, whose notice copies it into the set;
// other sets are ignored.
void KFbxNode::SetRotationOrder(EPivotSet set, ERotationOrder order) {
    if (set == eSOURCE_SET)
        mProperties.RotationOrder.Set(order);
    else if (set == eDESTINATION_SET)
        mPivotSets[set].mOrder = order;
}

ERotationOrder KFbxNode::GetRotationOrder(EPivotSet set) const {
    // Any set other than source or destination reads as eEULER_XYZ.
    return set == eSOURCE_SET || set == eDESTINATION_SET ? mPivotSets[set].mOrder : eEULER_XYZ;
}

void KFbxNode::UpdateInUseBits(EPivotVector which, const KgeTVector& value) {
    // A vector counts as in use when any component is non-zero; for example RotationPivot (0,0,0)
    // clears bit 2 of mPivotBits.
    bool used = !(value[0] == 0.0 && value[1] == 0.0 && value[2] == 0.0);
    uint32_t* word = &mPivotBits;
    uint32_t bit = 0;
    switch (which) {
        case eRotationOffset:
            bit = 1;
            break;
        case eRotationPivot:
            bit = 2;
            break;
        case eScalingOffset:
            bit = 4;
            break;
        case eScalingPivot:
            bit = 8;
            break;
        case ePreRotation:
            // Pre- and post-rotation are tracked in their own word, bits 1 and 2; vectors without
            // a case set no bit.
            word = &mRotationBits, bit = 1;
            break;
        case ePostRotation:
            word = &mRotationBits, bit = 2;
            break;
        default:
            return;
    }
    *word = used ? (*word | bit) : (*word & ~bit);
}

// A value of the node's properties changed: bring what is derived from it in line.
void KFbxNode::PropertyValueChanged(KProperty* property) {
    // Ignored while the destructor runs, so nothing is written back during teardown.
    if (mDestroying) return;
    for (int i = 0; i < ePivotVectorCount; ++i) {
        if (property != PivotProperty(static_cast<EPivotVector>(i))) continue;
        KgeTVector value = ReadVector(*property);
        mPivotSets[eSOURCE_SET].mVectors[i] = value;
        UpdateInUseBits(static_cast<EPivotVector>(i), value);
    }
    if (property == &mProperties.RotationOrder)
        mPivotSets[eSOURCE_SET].mOrder = mProperties.RotationOrder.GetStored();
    // A change to an Lcl property becomes the default value of the matching curves in the first
    // take node.
    KFbxPropertyRef* const channels[eChannelCount] = {mLclTranslation, mLclRotation, mLclScaling};
    for (int c = 0; c < eChannelCount; ++c) {
        if (channels[c] && property == channels[c]->GetProperty())
            WriteChannelDefaults(c, ReadVector(*property));
    }
    // Visibility only updates the first take node's Visibility curve default and returns without
    // InvalidateGlobal; every other change invalidates it.
    if (mVisibility && property == mVisibility->GetProperty()) {
        KFCurveNode* root = GetTakeNodeCount() ? GetTakeNode(0)->GetKFCurveNode() : nullptr;
        KFCurveNode* channel = root ? root->FindChild("Visibility") : nullptr;
        if (channel && channel->GetCurve())
            channel->GetCurve()->SetDefaultValue(static_cast<float>(mVisibility->GetDouble()));
        return;
    }
    InvalidateGlobal();
}

// Visibility, targets ----------------------------------------------------------------

void KFbxNode::SetVisibility(bool visible) {
    // Both Show and the Visibility property are set, but GetVisibility reads only Visibility, so a
    // missing Visibility property reads as hidden.
    mProperties.Show.Set(visible);
    if (mVisibility) mVisibility->SetDouble(visible ? 1.0 : 0.0);
}

bool KFbxNode::GetVisibility() const {
    return mVisibility && mVisibility->GetProperty()->GetStoredValue().mDouble != 0.0;
}

KFbxNode* KFbxNode::FirstTarget(const KProperty& property) const {
    // Only the first source of node-properties class counts as the target.
    KPlug* source = property.GetSrc(&KFbxNodeProperties::ClassInfo, 0);
    return source ? static_cast<KFbxNodeProperties*>(source)->GetNode() : nullptr;
}

void KFbxNode::SetTargetOf(KProperty& property, KFbxNode* target) {
    // Setting the current target again is a no-op; otherwise every source is dropped before the
    // new one is connected, and null just clears.
    if (target && FirstTarget(property) == target) return;
    while (KPlug* source = property.GetSrc(0)) property.DisconnectSrc(source);
    if (target) property.ConnectSrc(&target->mProperties);
}

void KFbxNode::SetTarget(KFbxNode* target) {
    SetTargetOf(mProperties.LookAtProperty, target);
}
KFbxNode* KFbxNode::GetTarget() const {
    return FirstTarget(mProperties.LookAtProperty);
}
void KFbxNode::SetTargetUp(KFbxNode* target) {
    SetTargetOf(mProperties.UpVectorProperty, target);
}
KFbxNode* KFbxNode::GetTargetUp() const {
    return FirstTarget(mProperties.UpVectorProperty);
}

// Take nodes -------------------------------------------------------------------------

namespace {

// Names of the curve nodes under "Transform", indexed by channel.
const char* const kChannelNames[KFbxNode::eChannelCount] = {"T", "R", "S"};

// Follows root, "Transform", then "T", "R" or "S"; a missing step at any level answers null.
KFCurveNode* TransformChannel(KFbxTakeNode* takeNode, int channel) {
    KFCurveNode* root = takeNode ? takeNode->GetKFCurveNode() : nullptr;
    KFCurveNode* transform = root ? root->FindChild("Transform") : nullptr;
    return transform ? transform->FindChild(kChannelNames[channel]) : nullptr;
}

// An existing child is reused; a new one that cannot be added is deleted and null answered.
KFCurveNode* FindOrAdd(KFCurveNode* parent, const char* name) {
    if (KFCurveNode* existing = parent->FindChild(name)) return existing;
    KFCurveNode* node = KNew<KFCurveNode>(name);
    if (node && !parent->Add(node)) {
        KDelete(node);
        return nullptr;
    }
    return node;
}

}  // namespace

void KFbxNode::WriteChannelDefaults(int channel, const KgeTVector& value) {
    // Only take node 0 is written, and only components 0..2 that carry a curve.
    KFCurveNode* node = TransformChannel(GetTakeNodeCount() ? GetTakeNode(0) : nullptr, channel);
    for (int i = 0; node && i < 3; ++i) {
        KFCurveNode* component = node->Get(i);
        if (component && component->GetCurve())
            component->GetCurve()->SetDefaultValue(static_cast<float>(value[i]));
    }
}

bool KFbxNode::CreateTakeNodeChannels(KFbxTakeNode* takeNode) {
    KFCurveNode* root = takeNode ? takeNode->GetKFCurveNode() : nullptr;
    // The Transform node is reused when present, so calling this again on the same take node
    // extends it rather than duplicating it.
    KFCurveNode* transform = root ? FindOrAdd(root, "Transform") : nullptr;
    if (!transform) return false;
    static const KDataType* const types[eChannelCount] = {
        KDataTypeLclTranslation::Get(), KDataTypeLclRotation::Get(), KDataTypeLclScaling::Get()};
    for (int c = 0; c < eChannelCount; ++c) {
        // Defaults come from the unclamped values, as ReadLimited is called without limits.
        KgeTVector value = ReadLimited(c, false);
        KFCurveNode* node = KFbxAddVectorChannel(transform, kChannelNames[c], value.mData);
        if (!node) return false;
        node->SetDataType(types[c]);
        node->SetLayerType(KFCN_LAYER_TRANSLATION + c);
    }
    // Without a Visibility property the channel starts at 1.0, visible.
    double visibility = mVisibility ? mVisibility->GetDouble() : 1.0;
    KFCurveNode* visible = KFbxAddChannel(root, "Visibility", visibility);
    if (!visible) return false;
    visible->SetDataType(KDataTypeVisibility::Get());
    // The attribute adds its own channels under the same root; without one the node's channels
    // suffice.
    return !mAttribute || mAttribute->CreateTakeNodeChannels(root);
}

KFbxTakeNode* KFbxNode::CreateTakeNode(const char* name) {
    KFbxTakeNode* takeNode = AddTakeNode(name);
    // On failure the take node is looked up by name, removed, and the error recorded.
    if (takeNode && !CreateTakeNodeChannels(takeNode)) {
        RemoveTakeNode(FindTakeNode(name));
        mError.SetLastError(eTakeNodeError, "Out of memory for the channels of a take node");
        return nullptr;
    }
    return takeNode;
}

KFCurve* KFbxNode::GetTransformCurve(EChannel channel, int component, bool create) {
    // Components are 0..2 (X, Y, Z); other channels or components answer null.
    if (channel < 0 || channel >= eChannelCount || component < 0 || component > 2) return nullptr;
    KFbxTakeNode* takeNode = GetCurrentTakeNode();
    KFCurveNode* node = TransformChannel(takeNode, channel);
    // Channels are created on the current take node only when asked and the channel is missing;
    // the lookup is then repeated.
    if (!node && create && CreateTakeNodeChannels(takeNode))
        node = TransformChannel(takeNode, channel);
    KFCurveNode* child = node ? node->FindChild(KFCurveNodeComponentName(component)) : nullptr;
    return child ? child->GetCurve() : nullptr;
}
