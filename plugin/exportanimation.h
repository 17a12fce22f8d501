#pragma once
// What the export's animation writers share: take nodes per animation range
// and the writing of host keys into curves.
#include <cstdint>
#include <functional>
#include <string>

#include "plugin/exporthost.h"
#include "plugin/fdstatus.h"
#include "plugin/fdvaluefunctor.h"

class KFbxNode;
class KFbxTakeNodeContainer;
class KFCurve;

// One animated channel of a light, camera, material or texture: the host's
// channel number, the curve it goes to (a channel and, for one component of a
// vector channel, the component's name), whether the keys are colours (three
// values) or single floats, and the functor single values pass through.
// A channel made for the keys gets `defaults` (the owner's values) as the
// default values of its curves.
struct FDChannel {
    uint32_t number;
    const char* curve;
    const char* component;
    bool colour;
    const FDValueFunctorBase* functor;
    double defaults[3] = {0.0, 0.0, 0.0};
};

// The range's name as the export uses it: at most 259 bytes of 8-bit text.
std::string FDRangeName(VXAnimRange* range);

// Adds the take node `name` to the container (or finds the one of that name)
// and makes it current; false when there is none. A node's take node gets the
// node's channels and its attribute's.
bool FDMakeTakeCurrent(KFbxTakeNodeContainer& container, const char* name);
bool FDMakeTakeCurrent(KFbxNode& node, const char* name);

// The curve of a channel (or of one component of it) in the container's
// current take node, made with its channel (and `defaults`) when missing;
// null when memory runs out.
KFCurve* FDCurrentCurve(KFbxTakeNodeContainer& container, const char* channel,
                        const char* component, const double* defaults);

// Reads host key i: its timing and up to three values.
using FDKeyReader = std::function<bool(int32_t i, FDHostKey& key, float* values)>;

// Appends `keys` TCB keys to `count` curves (one value each); "Error in
// Norvex function" when a key cannot be read.
FDStatus FDWriteKeys(KFCurve* const* curves, int count, int32_t keys, const FDKeyReader& read);
