#pragma once
// KFCurveFilter: the common shape of the curve filters. A filter rewrites
// function curves in place over its start..stop span and reports failures in
// its error object, whose texts are the filter's own message table (the index
// is the error code).
#include "base/kerror.h"
#include "base/kexport.h"
#include "base/kstring.h"
#include "base/ktime.h"
#include "model/kobject.h"

class KFCurve;
class KFCurveNode;

class NVX_API KFCurveFilter : public KObject {
    KCLASS_DECLARE(KFCurveFilter)

  public:
    ~KFCurveFilter() override;

    const char* GetName() const { return mName.Buffer(); }
    KError& GetError() { return mError; }
    const KError& GetError() const { return mError; }

    KTime GetStartTime() const { return mStart; }
    void SetStartTime(KTime start) { mStart = start; }
    KTime GetStopTime() const { return mStop; }
    void SetStopTime(KTime stop) { mStop = stop; }

    // Applies to the curves under the node: to each child's curve, or with
    // recursive through every level below it. A node without children applies
    // to its own curve. True only when every part succeeded.
    virtual bool Apply(KFCurveNode& node, bool recursive = true);
    // Applies to each curve in turn; true only when every curve succeeded.
    virtual bool Apply(KFCurve** curves, int count);
    virtual bool Apply(KFCurve& curve) = 0;

    // Whether applying would change anything; the default answers true when a
    // curve has keys.
    virtual bool NeedApply(KFCurveNode& node, bool recursive = true);
    virtual bool NeedApply(KFCurve** curves, int count);

    // Restores the filter's parameters; the base part spans the whole time line.
    virtual void Reset();

  protected:
    // texts must be a static table of count messages.
    KFCurveFilter(const char* name, const char* const* texts, int count);

    // The key indices of the curve inside start..stop: the first key at or after
    // start and the last key at or before stop. False when no key lies inside.
    bool GetKeySpan(KFCurve& curve, int& first, int& last) const;

  private:
    bool ApplyChild(KFCurveNode& child, bool recursive);

    KString mName;
    KTime mStart;
    KTime mStop;
    KError mError;
};
