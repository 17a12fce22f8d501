#pragma once
// FbxNorvexConverter: what the import and the export converters share. A
// conversion runs as a fixed protocol of steps (count, prepare, first pass,
// second pass, finish); each step answers an FDStatus and the first one that
// fails ends the run. The base reports progress and polls the host's cancel
// flag between steps.
#include <cstdint>

#include "plugin/fdstatus.h"
#include "plugin/fdvaluefunctor.h"
#include "plugin/host/vxinterfaces.h"

class KFbxScene;

// Name of this unit in failure statuses.
inline constexpr char kConverterSource[] = "FbxNorvexConverter.cpp";

class FbxNorvexConverter {
  public:
    FbxNorvexConverter(KFbxScene* fbxScene, VXScene* scene) : mFbxScene(fbxScene), mScene(scene) {}
    FbxNorvexConverter(const FbxNorvexConverter&) = delete;
    FbxNorvexConverter& operator=(const FbxNorvexConverter&) = delete;
    virtual ~FbxNorvexConverter() = default;

    virtual FDStatus FirstPass() = 0;
    virtual FDStatus SecondPass() = 0;
    virtual FDStatus Prepare() { return FDStatus::Ok(); }
    virtual FDStatus Finish() { return FDStatus::Ok(); }
    // Adds the number of progress steps of one pass to the total.
    virtual FDStatus CountSteps() = 0;

    // Runs the protocol: CountSteps, Prepare, FirstPass, SecondPass, Finish,
    // with an interruption check between the last four. Answers the first
    // status that is not ok, else an ok status.
    FDStatus Run();
    // Reports the counter's value of the total to the host and counts one step.
    void StepProgress();
    // "Interrupted" once the host's cancel flag is raised.
    FDStatus CheckInterrupted() const;

    void SetOperation(VXOperation* operation) { mOperation = operation; }
    VXOperation* GetOperation() const { return mOperation; }
    int32_t GetProgress() const { return mProgress; }
    int32_t GetProgressTotal() const { return mTotal; }

  protected:
    VXOperation* mOperation = nullptr;
    FDValueFunctorBase mIdentity;
    KFbxScene* mFbxScene;
    VXScene* mScene;
    int32_t mProgress = 0;
    int32_t mTotal = 0;
};
