/*
 * Reads and writes an animatable attribute value of one or three components, keeping the
 * attribute's property and the matching channel of its node's default take node in step.
 * DefaultTakeCurve finds that channel's curve, or the curve of one component child. ReadProperty
 * gives the stored value without consulting any take. Reads take the property first and let each
 * curve found override its component; writes set the property, then every curve found.
 * KFbxAddAttributeChannel seeds a new take channel from these same two paths.
 */
#include "scene/kfbxattributechannel.h"

#include "animation/kfbxtakenodecontainer.h"
#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "base/kstring.h"
#include "model/kproperty.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnodeattribute.h"

namespace {

// The curve of component `component` (-1 for a one-curve channel) of the
// property's channel in the default take of the attribute's node; null when
// the attribute is detached or the take node lacks the channel.
KFCurve* DefaultTakeCurve(const KFbxNodeAttribute& attribute, const KProperty* property,
                          int component) {
    KFbxNode* node = attribute.GetNode();
    // A node without take nodes has no default take, so the caller keeps the property value.
    if (!node || !property || node->GetTakeNodeCount() < 1) return nullptr;
    KFbxTakeNode* take = node->GetDefaultTakeNode();
    KFCurveNode* root = take ? take->GetKFCurveNode() : nullptr;
    KFCurveNode* channel = root ? root->FindChild(property->GetName()) : nullptr;
    // For components 0..2 the curve is on a child of the channel; a one-curve channel (-1) holds
    // the curve itself.
    if (channel && component >= 0)
        channel = channel->FindChild(KFCurveNodeComponentName(component));
    return channel ? channel->GetCurve() : nullptr;
}

void ReadProperty(const KProperty* property, double* values, int count) {
    const KPropertyValue& stored = property->GetStoredValue();
    // A store of another kind yields 0 rather than a partial value; for example, a vector store
    // read with count 1 gives 0.0.
    if (count == 1) {
        values[0] = stored.GetStore() == EPropertyStore::eDouble ? stored.mDouble : 0.0;
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = stored.GetStore() == EPropertyStore::eVector ? stored.mVector[i] : 0.0;
}

}  // namespace

void KFbxReadAttributeValue(const KFbxNodeAttribute& attribute, const KProperty* property,
                            double* values, int count) {
    if (!property || !values || (count != 1 && count != 3)) return;
    // The property value goes in first so that each component without a curve keeps it; a detached
    // attribute gets only this.
    ReadProperty(property, values, count);
    for (int i = 0; i < count; ++i) {
        if (KFCurve* curve = DefaultTakeCurve(attribute, property, count == 1 ? -1 : i))
            values[i] = curve->GetDefaultValue();
    }
}

double KFbxReadAttributeValue(const KFbxNodeAttribute& attribute, const KProperty* property) {
    double value = 0.0;
    KFbxReadAttributeValue(attribute, property, &value, 1);
    return value;
}

void KFbxWriteAttributeValue(const KFbxNodeAttribute& attribute, KProperty* property,
                             const double* values, int count) {
    if (!property || !values || (count != 1 && count != 3)) return;
    if (count == 1) {
        property->SetValueFromDouble(values[0]);
    } else {
        // The vector is padded to four values, with 1.0 as the last.
        double vector[4] = {values[0], values[1], values[2], 1.0};
        property->SetValueFromVector(vector);
    }
    for (int i = 0; i < count; ++i) {
        // Curves hold single precision, so the curve default can differ slightly from the double
        // kept in the property.
        if (KFCurve* curve = DefaultTakeCurve(attribute, property, count == 1 ? -1 : i))
            curve->SetDefaultValue(static_cast<float>(values[i]));
    }
}

void KFbxWriteAttributeValue(const KFbxNodeAttribute& attribute, KProperty* property,
                             double value) {
    KFbxWriteAttributeValue(attribute, property, &value, 1);
}

bool KFbxAddAttributeChannel(const KFbxNodeAttribute& attribute, KFCurveNode* takeRoot,
                             const KProperty* property, int count) {
    if (!takeRoot || !property || (count != 1 && count != 3)) return false;
    double values[3] = {0.0, 0.0, 0.0};
    // In the default take its own channels would be read back, so values come straight from the
    // property; any other take copies the current value, which can come from the default take.
    bool defaultTake = KString(takeRoot->GetName()).CompareNoCase(KFbxTakeNode::kDefaultName) == 0;
    if (defaultTake) {
        ReadProperty(property, values, count);
    } else {
        KFbxReadAttributeValue(attribute, property, values, count);
    }
    KFCurveNode* channel = count == 3 ? KFbxAddVectorChannel(takeRoot, property->GetName(), values)
                                      : KFbxAddChannel(takeRoot, property->GetName(), values[0]);
    // A null channel means it could not be added, and then no data type is set.
    if (!channel) return false;
    channel->SetDataType(property->GetDataType());
    return true;
}
