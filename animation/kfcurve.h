#pragma once
// KFCurve: a one-dimensional animation curve. A default value and a time-ordered
// list of keys; each key holds a value, the interpolation towards the next key and
// its tangent data. Values are floats, times are KTime, derivatives are in value
// units per second.
#include <cstdint>

#include "base/kexport.h"
#include "base/ktime.h"

class KFbx;

// Key flag word.
// Interpolation towards the next key.
constexpr uint32_t KFCURVE_INTERPOLATION_CONSTANT = 0x00000002;
constexpr uint32_t KFCURVE_INTERPOLATION_LINEAR = 0x00000004;
constexpr uint32_t KFCURVE_INTERPOLATION_CUBIC = 0x00000008;
constexpr uint32_t KFCURVE_INTERPOLATION_ALL = 0x0000000E;
// Constant interpolation: hold this key's value or take the next key's.
constexpr uint32_t KFCURVE_CONSTANT_STANDARD = 0x00000000;
constexpr uint32_t KFCURVE_CONSTANT_NEXT = 0x00000100;
constexpr uint32_t KFCURVE_CONSTANT_ALL = 0x00000100;
// Cubic interpolation: how the key's tangents are obtained.
constexpr uint32_t KFCURVE_TANGENT_AUTO = 0x00000100;
constexpr uint32_t KFCURVE_TANGENT_TCB = 0x00000200;
constexpr uint32_t KFCURVE_TANGENT_USER = 0x00000400;
constexpr uint32_t KFCURVE_TANGENT_BREAK = 0x00000800;
constexpr uint32_t KFCURVE_TANGENT_AUTO_BREAK = 0x00000900;
constexpr uint32_t KFCURVE_TANGENT_USER_BREAK = 0x00000C00;
constexpr uint32_t KFCURVE_TANGENT_ALL = 0x00000F00;
// Selection.
constexpr uint32_t KFCURVE_SELECT_POINT = 0x00010000;
constexpr uint32_t KFCURVE_SELECT_LEFT = 0x00020000;
constexpr uint32_t KFCURVE_SELECT_RIGHT = 0x00040000;
constexpr uint32_t KFCURVE_SELECT_ALL = 0x00070000;
// A two-bit field the full key set clears; nothing here reads it.
constexpr uint32_t KFCURVE_RESERVED_ALL = 0x00300000;
// Weighted tangents: right side of this key, left side of the next key.
constexpr uint32_t KFCURVE_WEIGHTED_NONE = 0x00000000;
constexpr uint32_t KFCURVE_WEIGHTED_RIGHT = 0x01000000;
constexpr uint32_t KFCURVE_WEIGHTED_NEXT_LEFT = 0x02000000;
constexpr uint32_t KFCURVE_WEIGHTED_ALL = 0x03000000;
// Tangent velocities (kept and stored; evaluation does not read them).
constexpr uint32_t KFCURVE_VELOCITY_NONE = 0x00000000;
constexpr uint32_t KFCURVE_VELOCITY_RIGHT = 0x10000000;
constexpr uint32_t KFCURVE_VELOCITY_NEXT_LEFT = 0x20000000;
constexpr uint32_t KFCURVE_VELOCITY_ALL = 0x30000000;

// Key data indices. Data 0 to 3 are floats; data 2 to 5 are 16-bit fixed point
// sharing the bytes of float data 2 and 3.
enum EKFCurveDataIndex {
    KFCURVE_DATA_RIGHT_SLOPE = 0,        // user and break keys
    KFCURVE_DATA_NEXT_LEFT_SLOPE = 1,    // user and break keys
    KFCURVE_DATA_RIGHT_AUTO = 0,         // auto keys: balance in percent
    KFCURVE_DATA_NEXT_LEFT_AUTO = 1,     // auto keys
    KFCURVE_DATA_TCB_TENSION = 0,        // TCB keys
    KFCURVE_DATA_TCB_CONTINUITY = 1,     // TCB keys
    KFCURVE_DATA_TCB_BIAS = 2,           // TCB keys
    KFCURVE_DATA_RIGHT_WEIGHT = 2,       // fixed point
    KFCURVE_DATA_NEXT_LEFT_WEIGHT = 3,   // fixed point
    KFCURVE_DATA_RIGHT_VELOCITY = 4,     // fixed point
    KFCURVE_DATA_NEXT_LEFT_VELOCITY = 5  // fixed point
};

// Extrapolation modes before the first and after the last key.
enum EKFCurveExtrapolation {
    KFCURVE_EXTRAPOLATION_CONSTANT = 1,
    KFCURVE_EXTRAPOLATION_REPETITION = 2,
    KFCURVE_EXTRAPOLATION_MIRROR_REPETITION = 3,
    KFCURVE_EXTRAPOLATION_KEEP_SLOPE = 4
};

// Weights: default 1/3; a set weight is clamped to this range.
constexpr float KFCURVE_DEFAULT_WEIGHT = 1.0f / 3.0f;
constexpr float KFCURVE_MIN_WEIGHT = 0.00010001f;
constexpr float KFCURVE_MAX_WEIGHT = 0.99f;

// One key: 40 bytes, copied bytewise.
class NVX_API KFCurveKey {
  public:
    // A cubic auto key at time 0 with value 0, balances 0, weights 1/3.
    KFCurveKey();

    // The full key set: every field at once (selection and the reserved field cleared).
    void Set(KTime time, float value, uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
             uint32_t tangentMode = KFCURVE_TANGENT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
             uint32_t weightedMode = KFCURVE_WEIGHTED_NONE,
             float rightWeight = KFCURVE_DEFAULT_WEIGHT,
             float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT,
             uint32_t velocityMode = KFCURVE_VELOCITY_NONE, float rightVelocity = 0.0f,
             float nextLeftVelocity = 0.0f);
    // A cubic TCB key.
    void SetTCB(KTime time, float value, float tension = 0.0f, float continuity = 0.0f,
                float bias = 0.0f);

    float GetValue() const { return mValue; }
    void SetValue(float value) { mValue = value; }
    KTime GetTime() const { return mTime; }
    void SetTime(KTime time) { mTime = time; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlags(uint32_t flags) { mFlags = flags; }

    uint32_t GetInterpolation() const { return mFlags & KFCURVE_INTERPOLATION_ALL; }
    // Switching to cubic from another interpolation resets weights and velocities.
    void SetInterpolation(uint32_t interpolation);
    uint32_t GetConstantMode() const { return mFlags & KFCURVE_CONSTANT_ALL; }
    void SetConstantMode(uint32_t mode) { SetBits(KFCURVE_CONSTANT_ALL, mode); }
    uint32_t GetTangentMode() const { return mFlags & KFCURVE_TANGENT_ALL; }
    void SetTangentMode(uint32_t mode) { SetBits(KFCURVE_TANGENT_ALL, mode); }
    uint32_t GetWeightedMode() const { return mFlags & KFCURVE_WEIGHTED_ALL; }
    void SetWeightedMode(uint32_t mode) { SetBits(KFCURVE_WEIGHTED_ALL, mode); }
    uint32_t GetVelocityMode() const { return mFlags & KFCURVE_VELOCITY_ALL; }
    void SetVelocityMode(uint32_t mode) { SetBits(KFCURVE_VELOCITY_ALL, mode); }
    bool GetBreak() const { return (mFlags & KFCURVE_TANGENT_BREAK) != 0; }
    void SetBreak(bool on) { SetBits(KFCURVE_TANGENT_BREAK, on ? KFCURVE_TANGENT_BREAK : 0); }
    bool GetSelected() const { return (mFlags & KFCURVE_SELECT_POINT) != 0; }
    void SetSelected(bool on) { SetBits(KFCURVE_SELECT_ALL, on ? KFCURVE_SELECT_POINT : 0); }

    // Float data 0..3; other indices read 0 and are ignored when set.
    float GetDataFloat(int index) const;
    void SetDataFloat(int index, float value);
    // Fixed-point data 2..5: stored as trunc(value * 9999), saturated to 16 bits,
    // read as stored * 0.00010001. A value read back stores the same integer.
    float GetDataFixed(int index) const;
    void SetDataFixed(int index, float value);
    int16_t GetDataFixedRaw(int index) const;

    // Weights are clamped to KFCURVE_MIN_WEIGHT..KFCURVE_MAX_WEIGHT when set.
    float GetRightWeight() const { return GetDataFixed(KFCURVE_DATA_RIGHT_WEIGHT); }
    void SetRightWeight(float w) { SetDataFixed(KFCURVE_DATA_RIGHT_WEIGHT, ClampWeight(w)); }
    float GetNextLeftWeight() const { return GetDataFixed(KFCURVE_DATA_NEXT_LEFT_WEIGHT); }
    void SetNextLeftWeight(float w) { SetDataFixed(KFCURVE_DATA_NEXT_LEFT_WEIGHT, ClampWeight(w)); }
    float GetRightVelocity() const { return GetDataFixed(KFCURVE_DATA_RIGHT_VELOCITY); }
    void SetRightVelocity(float v) { SetDataFixed(KFCURVE_DATA_RIGHT_VELOCITY, v); }
    float GetNextLeftVelocity() const { return GetDataFixed(KFCURVE_DATA_NEXT_LEFT_VELOCITY); }
    void SetNextLeftVelocity(float v) { SetDataFixed(KFCURVE_DATA_NEXT_LEFT_VELOCITY, v); }

    // Multiplies data 0 and 1 of a cubic user or break key.
    void MultiplySlopes(float factor);

    static float ClampWeight(float w);

  private:
    void SetBits(uint32_t mask, uint32_t bits) { mFlags = (mFlags & ~mask) | (bits & mask); }

    float mValue;
    KTime mTime;
    uint32_t mFlags;
    float mData[4];
};
static_assert(sizeof(KFCurveKey) == 40, "keys are 40-byte records");

// Event types, ORed into the pending event record.
constexpr int KFCURVEEVENT_KEY_ADDED = 0x0810;
constexpr int KFCURVEEVENT_KEY_REMOVED = 0x1010;
constexpr int KFCURVEEVENT_KEY_DATA = 0x8010;
constexpr int KFCURVEEVENT_KEY_REPLACED = 0xE010;
constexpr int KFCURVEEVENT_DESTROYED = 0x0200;

// The changes accumulated since the last delivery.
struct NVX_API KFCurveEvent {
    int mType = 0;            // ORed event types
    int mKeyIndexStart = -1;  // lowest key index touched
    int mKeyIndexStop = -1;   // highest key index touched
    int mEventCount = 0;      // number of changes recorded

    void Add(int type, int first, int last);
    void Clear() { *this = KFCurveEvent(); }
};

class KFCurve;
using KFCurveCallback = void (*)(KFCurve* curve, const KFCurveEvent* event, void* object);

class NVX_API KFCurve {
  public:
    KFCurve();
    virtual ~KFCurve();
    KFCurve(const KFCurve&) = delete;
    KFCurve& operator=(const KFCurve&) = delete;

    // Default value: the value of a curve without keys.
    float GetDefaultValue() const { return mDefaultValue; }
    void SetDefaultValue(float value) { mDefaultValue = value; }
    const float* GetColor() const { return mColor; }
    void SetColor(float red, float green, float blue);

    int GetPreExtrapolation() const { return mPreExtrapolation; }
    void SetPreExtrapolation(int mode) { mPreExtrapolation = mode; }
    int GetPreExtrapolationCount() const { return mPreExtrapolationCount; }
    void SetPreExtrapolationCount(int count) { mPreExtrapolationCount = count; }
    int GetPostExtrapolation() const { return mPostExtrapolation; }
    void SetPostExtrapolation(int mode) { mPostExtrapolation = mode; }
    int GetPostExtrapolationCount() const { return mPostExtrapolationCount; }
    void SetPostExtrapolationCount(int count) { mPostExtrapolationCount = count; }

    // Changes inside a bracket are delivered once, when the outermost bracket ends.
    void KeyModifyBegin();
    void KeyModifyEnd();

    int KeyGetCount() const { return mKeyCount; }
    // Makes room for keyCount keys; the key count itself is unchanged. False when
    // memory runs out.
    bool ResizeKeyBuffer(int keyCount);
    // A copy of key i (a default key when out of range).
    KFCurveKey KeyGet(int index) const;
    KTime KeyGetTime(int index) const;
    float KeyGetValue(int index) const;
    // Replaces key i, or appends when index is the key count. The time must lie
    // strictly between those of the neighbours; otherwise nothing changes.
    bool KeySet(int index, const KFCurveKey& key);
    // Full key set and TCB key set on key i (0 <= i <= count; i = count appends).
    bool KeySet(int index, KTime time, float value,
                uint32_t interpolation = KFCURVE_INTERPOLATION_CUBIC,
                uint32_t tangentMode = KFCURVE_TANGENT_AUTO, float data0 = 0.0f, float data1 = 0.0f,
                uint32_t weightedMode = KFCURVE_WEIGHTED_NONE,
                float rightWeight = KFCURVE_DEFAULT_WEIGHT,
                float nextLeftWeight = KFCURVE_DEFAULT_WEIGHT,
                uint32_t velocityMode = KFCURVE_VELOCITY_NONE, float rightVelocity = 0.0f,
                float nextLeftVelocity = 0.0f);
    bool KeySetTCB(int index, KTime time, float value, float tension = 0.0f,
                   float continuity = 0.0f, float bias = 0.0f);
    // Removes key i; the following key keeps its incoming tangent.
    bool KeyRemove(int index);
    void KeyClear();
    // Replaces every key whose time lies in start..stop (inclusive) with the
    // given keys, which must be in strictly increasing time order and inside
    // the span. False, with the curve unchanged, otherwise or when memory runs out.
    bool KeyReplaceSpan(KTime start, KTime stop, const KFCurveKey* keys, int count);

    // Inserts keys at the given times, which must increase strictly, leaving the
    // curve's value unchanged at every time. A time that already holds a key is
    // skipped. Inside a constant segment the new key keeps the segment's constant
    // mode; inside a linear segment it is linear; a cubic segment is split so
    // that its pieces trace the original (weighted or not). Keys whose tangents
    // would otherwise follow their new neighbours are given explicit user
    // slopes equal to their current derivatives. Before the first or after the
    // last key the new key takes the curve's value there on a straight segment,
    // which keeps constant and keep-slope extrapolation. Values, slopes and
    // weights are stored at their own precision (floats, fixed-point weights),
    // which bounds how closely the rewritten curve can match. False, with the
    // curve unchanged, when the times do not increase or memory runs out.
    bool KeyInsert(const KTime* times, int count);
    // One key; the index of the key at that time, or -1 on failure.
    int KeyInsert(KTime time);

    // Key-level setters; each returns false for an index out of range.
    bool KeySetValue(int index, float value);
    bool KeySetInterpolation(int index, uint32_t interpolation);
    bool KeySetConstantMode(int index, uint32_t mode);
    bool KeySetTangentMode(int index, uint32_t mode);
    bool KeySetWeightedMode(int index, uint32_t mode);
    bool KeySetVelocityMode(int index, uint32_t mode);
    bool KeySetDataFloat(int index, int dataIndex, float value);
    bool KeySetDataFixed(int index, int dataIndex, float value);
    bool KeySetBreak(int index, bool on);
    bool KeySetSelected(int index, bool on);
    bool KeyMultiplySlopes(int index, float factor);

    // Fractional key index of a time: i + fraction between keys i and i + 1,
    // -0.5 before the first key, count - 0.5 after the last, -1 with no keys.
    // The search walks from the hint (last, or the curve's own when null), which
    // it updates.
    double KeyFind(KTime time, int* last = nullptr);
    // Value at a time, extrapolation included. Pass the same hint variable
    // through a run of increasing times to make the run linear.
    float Evaluate(KTime time, int* last = nullptr);
    float KeyGetLeftDerivative(int index) const;
    float KeyGetRightDerivative(int index) const;

    // Scales the values and slopes of every key (or of the selected ones), and
    // the default value when not restricted to the selection.
    void KeyScale(bool selectedOnly, float factor);

    bool CallbackRegister(KFCurveCallback callback, void* object);
    bool CallbackUnregister(KFCurveCallback callback, void* object);

    // Process-wide: TCB keys use their right derivative as the left one.
    static void SetTCBRightAsLeft(bool on);
    static bool GetTCBRightAsLeft();
    // 1e-5 seconds, the time tolerance of the curve filters.
    static KTime GetTimeTolerance();

    // Writes the curve's fields into the current block of a file being written:
    // "Default", then unless defaultOnly (and only with keys) "KeyVer",
    // "KeyCount", "Key" and the extrapolation blocks, then "Color" when asked.
    // explicitAuto writes auto keys with their computed slopes.
    bool FbxStore(KFbx* file, bool defaultOnly = false, bool withColor = true,
                  bool explicitAuto = false) const;
    // Reads the curve's fields from the current block of a file being read (only
    // "Default" with defaultOnly). On a damaged "Key" field the keys read
    // correctly are kept, the file's error is set (invalid data) and false is
    // returned.
    bool FbxRetrieve(KFbx* file, bool defaultOnly = false);

  private:
    friend class KFCurveKeyInserter;
    struct LeftSide;

    KFCurveKey& Key(int i) { return mBlocks[i / kKeysPerBlock][i % kKeysPerBlock]; }
    const KFCurveKey& Key(int i) const { return mBlocks[i / kKeysPerBlock][i % kKeysPerBlock]; }
    bool Valid(int i) const { return i >= 0 && i < mKeyCount; }
    bool TimeFits(int index, KTime time) const;
    bool Append(const KFCurveKey& key);
    void ShiftDown(int index);
    LeftSide SaveLeftSide(int index) const;
    void RestoreLeftSide(int index, const LeftSide& side);
    void RaiseEvent(int type, int first, int last);
    void DeliverEvent();
    void FreeKeys();
    void StoreKey(KFbx* file, int i, bool explicitAuto) const;
    void StoreCubic(KFbx* file, int i, bool explicitAuto) const;
    bool StoredAsAutoD(int i) const;
    bool RetrieveKeys(KFbx* file, int version, int count);
    const char* RetrieveKeyValues(KFbx* file, int version, int count);

    bool Extrapolate(int64_t time, int64_t& mapped, float& value) const;
    bool MapOutside(bool before, int64_t time, int64_t& mapped) const;
    float Interpolate(double x) const;
    float Cubic(int i, double t) const;
    double Right(int i) const;
    double Left(int i) const;
    double AutoDerivative(int i, double balance, bool right) const;
    double TcbDerivative(int i, const KFCurveKey& params, bool right) const;
    double Slope(int i) const;

    static constexpr int kKeysPerBlock = 25;
    static constexpr int kBlockBytes = 1024;
    static constexpr int kTableStep = 64;

    float mColor[3];
    float mDefaultValue = 0.0f;
    int mModifyNesting = 0;

    KFCurveKey** mBlocks = nullptr;
    int mKeyCount = 0;
    int mKeyCapacity = 0;
    int mLastBlock = -1;

    int mPreExtrapolation = KFCURVE_EXTRAPOLATION_CONSTANT;
    int mPreExtrapolationCount = 0;
    int mPostExtrapolation = KFCURVE_EXTRAPOLATION_CONSTANT;
    int mPostExtrapolationCount = 0;

    int mLastFound = 0;
    KFCurveEvent mEvent;

    struct Callback {
        KFCurveCallback function;
        void* object;
    };
    Callback* mCallbacks = nullptr;
    int mCallbackCount = 0;
    int mCallbackCapacity = 0;
};
