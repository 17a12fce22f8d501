/*
 * Runs a conversion by resetting the counters, letting CountSteps fill the total, and doubling it
 * for the two passes. It then calls Prepare, FirstPass, SecondPass and Finish in that order,
 * stopping at the first status that is not ok. StepProgress and CheckInterrupted are what the
 * passes call for each node.
 */
#include "plugin/fbxnorvexconverter.h"

#include "plugin/fbxformat.h"

FDStatus FbxNorvexConverter::Run() {
    mProgress = 0;
    mTotal = 0;
    FDStatus status = CountSteps();
    if (!status.ok) return status;
    // Each of the two passes reports one step per counted node.
    mTotal = mTotal > INT32_MAX / 2 ? INT32_MAX : mTotal * 2;
    // This reports 0 of the total before any step runs.
    StepProgress();

    using Step = FDStatus (FbxNorvexConverter::*)();
    static constexpr Step kSteps[] = {&FbxNorvexConverter::Prepare, &FbxNorvexConverter::FirstPass,
                                      &FbxNorvexConverter::SecondPass, &FbxNorvexConverter::Finish};
    bool first = true;
    for (const Step step : kSteps) {
        // No cancellation check is made before Prepare; each later step is preceded by one.
        if (!first) {
            status = CheckInterrupted();
            if (!status.ok) return status;
        }
        first = false;
        status = (this->*step)();
        if (!status.ok) return status;
    }
    return FDStatus::Ok();
}

void FbxNorvexConverter::StepProgress() {
    const int32_t current = mProgress;
    // The counter saturates at INT32_MAX. The value reported is the one before the increment, so
    // the first call reports 0.
    if (mProgress < INT32_MAX) ++mProgress;
    if (mOperation != nullptr) VXOperation::Progress::Call(mOperation, current, mTotal, 0);
}

FDStatus FbxNorvexConverter::CheckInterrupted() const {
    if (VXCancelRequested(mOperation))
        return FDStatus::Failure(kTextInterrupted, 1, kConverterSource, __LINE__);
    return FDStatus::Ok();
}
