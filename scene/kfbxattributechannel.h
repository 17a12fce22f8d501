#pragma once
// Animatable values of node attributes (camera and light). Each such value is
// a property of the attribute's properties object; while the attribute hangs
// under a node, the same value is also the default of the channel of that name
// in the node's default take node (take node 0). Reads then come from the
// channel, writes go to both; a detached attribute (or a take node that does
// not carry the channel) uses the property alone.
//
// A value has one component (a number) or three (a colour, whose channel has
// the children "X", "Y", "Z").
#include "base/kexport.h"

class KFbxNodeAttribute;
class KFCurveNode;
class KProperty;

// Copies the value into values[0..count-1] (count 1 or 3).
NVX_API void KFbxReadAttributeValue(const KFbxNodeAttribute& attribute, const KProperty* property,
                                    double* values, int count);
NVX_API double KFbxReadAttributeValue(const KFbxNodeAttribute& attribute,
                                      const KProperty* property);

// Stores the value into the property and, when attached, into the default
// take's channel (as a single-precision default).
NVX_API void KFbxWriteAttributeValue(const KFbxNodeAttribute& attribute, KProperty* property,
                                     const double* values, int count);
NVX_API void KFbxWriteAttributeValue(const KFbxNodeAttribute& attribute, KProperty* property,
                                     double value);

// Adds the channel of the property (named after it, with its data type) under
// a take root; a channel that exists is kept. The defaults of a new channel
// are the attribute's current values, except in the take named "Default" (in
// any case), the one whose channels hold those values: there they come from
// the property. False when memory runs out or the property is missing.
NVX_API bool KFbxAddAttributeChannel(const KFbxNodeAttribute& attribute, KFCurveNode* takeRoot,
                                     const KProperty* property, int count);
