#pragma once
// KStreamOptions: the base of every reader and writer options object. It is an
// object of the object model with its own class identity, so that a reader or
// writer can check (IsA) that the options it is given are of its own class.
// Options of the formats other than FBX derive from KStreamOptionsBase.
#include "base/kexport.h"
#include "model/kfbxobject.h"

class NVX_API KStreamOptions : public KFbxObject {
    KCLASS_DECLARE(KStreamOptions)

  public:
    KStreamOptions() = default;
    // Back to the defaults of the concrete options class.
    virtual void Reset() {}
};

class NVX_API KStreamOptionsBase : public KStreamOptions {
    KCLASS_DECLARE(KStreamOptionsBase)

  public:
    KStreamOptionsBase() = default;
};
