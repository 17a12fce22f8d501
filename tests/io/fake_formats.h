/*
 * A test-chosen reader and writer stand in for the FBX 6 formats. A test fills a FakeScript before
 * importing or exporting, and the fakes write back what they saw: path, password, file mode and
 * call counts. FakeFormats installs factory lambdas that capture nothing and reach the script
 * through the static sScript, so its constructor must run before any FBX 6 import or export. Only
 * one FakeFormats should live at a time: the newest one takes over the static pointer, and
 * destroying any of them removes both factories.
 */
#pragma once
// A reader and a writer whose outcomes a test chooses, installed as the FBX 6
// factories for the life of a FakeFormats object.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "base/kalloc.h"
#include "io/kfbxformats.h"
#include "io/kfbxreader.h"
#include "io/kfbxwriter.h"
#include "io/kstreamoptionsfbx.h"

struct FakeScript {
    // An error code of -1 means the step succeeds; any other value is set on the error object with
    // a fixed message, and the step returns false.
    int openError = -1;  // -1: opening succeeds
    int readError = -1;  // -1: reading succeeds
    int createError = -1;
    int writeError = -1;
    const char* warning = nullptr;  // what the writer says it left out
    // When set, GetReadOptions returns null and records eUnidentifiedError, so callers that need
    // the summary fail.
    bool noOptions = false;
    // Becomes the current take name; the offered takes are "Walk" and "Run".
    const char* currentTake = "";
    std::string password;  // what the reader was given
    std::string lastPath;
    // Stays -1 until the writer factory runs, then holds the mode the exporter passed in.
    int fileMode = -1;
    int reads = 0, writes = 0;
};

class FakeReader : public KFbxReader {
  public:
    FakeReader(KFbxSdkManager& manager, FakeScript& script)
        : KFbxReader(manager), mScript(script) {}
    bool FileOpen(const char* path) override {
        mScript.lastPath = path;
        // Taken at open time, so a test sees the password set before FileOpen.
        mScript.password = GetPassword();
        if (mScript.openError >= 0) GetError().SetLastError(mScript.openError, "open said no");
        // A failed open leaves the reader closed, so IsFileOpen reports false afterwards.
        mOpen = mScript.openError < 0;
        return mOpen;
    }
    // Always returns true and marks the file closed.
    bool FileClose() override { return !(mOpen = false); }
    bool IsFileOpen() override { return mOpen; }
    KStreamOptions* GetReadOptions() override {
        if (mScript.noOptions) {
            GetError().SetLastError(eUnidentifiedError, "no summary");
            return nullptr;
        }
        // Reset on each call so repeated calls don't pile up duplicate takes; the reader owns the
        // returned object.
        mOptions.Reset();
        mOptions.AddTake("Walk");
        mOptions.AddTake("Run");
        mOptions.SetCurrentTakeName(mScript.currentTake);
        return &mOptions;
    }
    bool Read(KFbxScene&, KStreamOptions*) override {
        ++mScript.reads;
        if (mScript.readError >= 0) GetError().SetLastError(mScript.readError, "read said no");
        return mScript.readError < 0;
    }
    bool GetDefaultCameraResolution(KString& camera, KString& mode, double& width,
                                    double& height) override {
        camera = "Producer Perspective";
        mode = "Fixed Resolution";
        width = 640;
        height = 480;
        return true;
    }

  private:
    FakeScript& mScript;
    KStreamOptionsFbx mOptions;
    bool mOpen = false;
};

class FakeWriter : public KFbxWriter {
  public:
    FakeWriter(KFbxSdkManager& manager, FakeScript& script)
        : KFbxWriter(manager), mScript(script) {}
    bool FileCreate(const char* path) override {
        mScript.lastPath = path;
        if (mScript.createError >= 0)
            GetError().SetLastError(mScript.createError, "create said no");
        mOpen = mScript.createError < 0;
        return mOpen;
    }
    bool FileClose() override { return !(mOpen = false); }
    bool IsFileOpen() override { return mOpen; }
    // Allocates a new options object on every call, unlike the reader, which hands out its member.
    KStreamOptions* GetWriteOptions() override { return KNew<KStreamOptionsFbx>(); }

  protected:
    bool WriteScene(KFbxScene&, KStreamOptions*) override {
        ++mScript.writes;
        // The warning is added before the error check, so it is recorded even when writing fails.
        if (mScript.warning) AddWarning(mScript.warning);
        if (mScript.writeError >= 0) GetError().SetLastError(mScript.writeError, "write said no");
        return mScript.writeError < 0;
    }

  private:
    FakeScript& mScript;
    bool mOpen = false;
};

class FakeFormats {
  public:
    FakeFormats() {
        // Set before installing the factories, because both lambdas dereference it on each call.
        sScript = &mScript;
        KFbxSetReaderFbx6Factory(
            [](KFbxSdkManager& m) -> KFbxReader* { return KNew<FakeReader>(m, *sScript); });
        KFbxSetWriterFbx6Factory([](KFbxSdkManager& m, int mode) -> KFbxWriter* {
            sScript->fileMode = mode;
            return KNew<FakeWriter>(m, *sScript);
        });
    }
    ~FakeFormats() {
        KFbxSetReaderFbx6Factory(nullptr);
        KFbxSetWriterFbx6Factory(nullptr);
        sScript = nullptr;
    }
    FakeScript& Script() { return mScript; }

  private:
    FakeScript mScript;
    static inline FakeScript* sScript = nullptr;
};

// Writes `text` to a file under the test temporary folder; returns its path.
inline std::string WriteTempFile(const char* name, const char* text) {
    // The name is appended directly to the temp folder. If fopen fails, the path is still
    // returned, but no file exists there.
    std::string path = testing::TempDir() + name;
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fputs(text, f);
        fclose(f);
    }
    return path;
}

// The smallest ASCII field file of a given version.
inline std::string FbxHeaderText(int version) {
    // Splits the version number into digits: 7400 gives 7400/1000 = 7, 7400/100%10 = 4 and
    // 7400%100 = 0, so "7.4.0".
    std::string v = std::to_string(version / 1000) + "." + std::to_string(version / 100 % 10) +
                    "." + std::to_string(version % 100);
    return "; FBX " + v + " project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n" +
           "\tFBXVersion: " + std::to_string(version) + "\n}\n";
}
