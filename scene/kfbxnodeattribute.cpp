/*
 * Unlinks an attribute from its node on destruction and adds animation channels under a take
 * node's root, reusing channels that already exist so their defaults stay untouched.
 */
#include "scene/kfbxnodeattribute.h"

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kalloc.h"
#include "scene/kfbxnode.h"

KFbxNodeAttribute::~KFbxNodeAttribute() {
    // Lets the node drop its pointer to this attribute before the attribute's memory goes.
    if (mNode) mNode->ForgetAttribute(this);
}

// The base attribute has no channels of its own, so there is nothing to fail.
bool KFbxNodeAttribute::CreateTakeNodeChannels(KFCurveNode*) {
    return true;
}

KFCurveNode* KFbxAddChannel(KFCurveNode* parent, const char* name, double value) {
    if (!parent) return nullptr;
    if (KFCurveNode* existing = parent->FindChild(name)) return existing;
    KFCurveNode* channel = KNew<KFCurveNode>(name);
    if (!channel) return nullptr;
    KFCurve* curve = channel->CreateCurve();
    // A new channel that gets no curve or cannot be added is deleted here, since the parent does
    // not hold it.
    if (!curve || !parent->Add(channel)) {
        KDelete(channel);
        return nullptr;
    }
    curve->SetDefaultValue(static_cast<float>(value));
    return channel;
}

KFCurveNode* KFbxAddVectorChannel(KFCurveNode* parent, const char* name, const double value[3]) {
    if (!parent) return nullptr;
    KFCurveNode* channel = parent->FindChild(name);
    if (!channel) {
        channel = KNew<KFCurveNode>(name);
        if (!channel) return nullptr;
        if (!parent->Add(channel)) {
            KDelete(channel);
            return nullptr;
        }
    }
    // Each component goes through KFbxAddChannel, so an existing "X", "Y" or "Z" keeps its
    // default; on failure the vector channel stays under the parent.
    for (int i = 0; i < 3; ++i) {
        if (!KFbxAddChannel(channel, KFCurveNodeComponentName(i), value[i])) return nullptr;
    }
    return channel;
}
