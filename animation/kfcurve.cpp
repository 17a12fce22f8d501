// Key storage, key setters and change events of KFCurve.
#include "animation/kfcurve.h"
#include "animation/kfcurvetangent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/kalloc.h"
#include "base/kmemory.h"

// ---------------------------------------------------------------------------
// KFCurveKey

KFCurveKey::KFCurveKey() : mValue(0.0f), mTime(0), mFlags(0), mData{} {
    // mData{} zeroes the bytes first; Set then writes cubic auto flags and encodes both default
    // weights as fixed point.
    Set(KTime(0), 0.0f);
}

void KFCurveKey::Set(KTime time, float value, uint32_t interpolation, uint32_t tangentMode,
                     float data0, float data1, uint32_t weightedMode, float rightWeight,
                     float nextLeftWeight, uint32_t velocityMode, float rightVelocity,
                     float nextLeftVelocity) {
    mTime = time;
    mValue = value;
    // Each mode is masked to its own field, so stray bits cannot leak into another field. The
    // selection and reserved bits end up clear because the whole word is replaced.
    mFlags = (interpolation & KFCURVE_INTERPOLATION_ALL) | (tangentMode & KFCURVE_TANGENT_ALL) |
             (weightedMode & KFCURVE_WEIGHTED_ALL) | (velocityMode & KFCURVE_VELOCITY_ALL);
    mData[0] = data0;
    mData[1] = data1;
    // Weights and velocities share the bytes of float data 2 and 3. They are written after data 0
    // and 1, which they do not overlap.
    SetRightWeight(rightWeight);
    SetNextLeftWeight(nextLeftWeight);
    SetRightVelocity(rightVelocity);
    SetNextLeftVelocity(nextLeftVelocity);
}

void KFCurveKey::SetTCB(KTime time, float value, float tension, float continuity, float bias) {
    mTime = time;
    mValue = value;
    mFlags = KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGENT_TCB;
    mData[0] = tension;
    mData[1] = continuity;
    // The bias fills float data 2, which overlays fixed data 2 and 3 (the weights). Zeroing float
    // data 3 clears fixed data 4 and 5 (the velocities).
    mData[2] = bias;
    mData[3] = 0.0f;
}

void KFCurveKey::SetInterpolation(uint32_t interpolation) {
    // The reset happens only on a switch into cubic. A key that is already cubic keeps its weights
    // and velocities, and a non-cubic key never has them reset.
    if ((interpolation & KFCURVE_INTERPOLATION_ALL) == KFCURVE_INTERPOLATION_CUBIC &&
        GetInterpolation() != KFCURVE_INTERPOLATION_CUBIC) {
        SetWeightedMode(KFCURVE_WEIGHTED_NONE);
        SetRightWeight(KFCURVE_DEFAULT_WEIGHT);
        SetNextLeftWeight(KFCURVE_DEFAULT_WEIGHT);
        SetVelocityMode(KFCURVE_VELOCITY_NONE);
        SetRightVelocity(0.0f);
        SetNextLeftVelocity(0.0f);
    }
    SetBits(KFCURVE_INTERPOLATION_ALL, interpolation);
}

float KFCurveKey::GetDataFloat(int index) const {
    return index >= 0 && index < 4 ? mData[index] : 0.0f;
}

void KFCurveKey::SetDataFloat(int index, float value) {
    if (index >= 0 && index < 4) mData[index] = value;
}

int16_t KFCurveKey::GetDataFixedRaw(int index) const {
    if (index < 2 || index > 5) return 0;
    int16_t raw;
    // Byte offset 2 * index + 4 maps fixed index 2 to byte 8 (the start of float data 2) and index
    // 5 to byte 14 (the upper half of float data 3), in native byte order.
    std::memcpy(&raw, reinterpret_cast<const unsigned char*>(mData) + 2 * index + 4, sizeof raw);
    return raw;
}

float KFCurveKey::GetDataFixed(int index) const {
    // 0.00010001 is close to 1/9999; the default weight stored as 3333 reads back as 0.33333333.
    return static_cast<float>(GetDataFixedRaw(index) * 0.00010001);
}

void KFCurveKey::SetDataFixed(int index, float value) {
    if (index < 2 || index > 5) return;
    // trunc(value * 9999); values beyond the 16-bit range saturate, NaN stores 0.
    // A value read back (stored * 0.00010001) lies a hair below its whole step:
    // a nudge of a thousandth of a step away from zero makes it store the same
    // integer again, so that store/read cycles do not drift.
    double scaled = value * 9999.0;
    // Trace: 0.33333333 * 9999 = 3332.99996667. Truncating that alone would give 3332. With the
    // nudge it becomes 3333.00096667 and truncates to 3333, the integer that was read.
    scaled = std::trunc(scaled + (scaled < 0.0 ? -1e-3 : 1e-3));
    int16_t raw = 0;
    if (scaled >= 32767.0) {
        raw = 32767;
    } else if (scaled <= -32768.0) {
        raw = -32768;
    } else if (scaled == scaled) {
        raw = static_cast<int16_t>(scaled);
    }
    std::memcpy(reinterpret_cast<unsigned char*>(mData) + 2 * index + 4, &raw, sizeof raw);
}

float KFCurveKey::ClampWeight(float w) {
    if (w > KFCURVE_MAX_WEIGHT) return KFCURVE_MAX_WEIGHT;
    if (!(w >= KFCURVE_MIN_WEIGHT)) return KFCURVE_MIN_WEIGHT;  // NaN too
    return w;
}

void KFCurveKey::MultiplySlopes(float factor) {
    uint32_t mode = GetTangentMode();
    // Only user and break keys keep slopes in data 0 and 1. Auto keys keep balances and TCB keys
    // keep tension and continuity there, so those are not scaled.
    bool user = mode == KFCURVE_TANGENT_USER || mode == KFCURVE_TANGENT_USER_BREAK ||
                mode == KFCURVE_TANGENT_BREAK;
    if (GetInterpolation() == KFCURVE_INTERPOLATION_CUBIC && user) {
        mData[0] *= factor;
        mData[1] *= factor;
    }
}

// ---------------------------------------------------------------------------
// Events

void KFCurveEvent::Add(int type, int first, int last) {
    mType |= type;
    // The first record sets the range and later ones widen it: (3,3) then (1,2) gives 1..3 with a
    // count of 2.
    if (mEventCount == 0 || first < mKeyIndexStart) mKeyIndexStart = first;
    if (mEventCount == 0 || last > mKeyIndexStop) mKeyIndexStop = last;
    ++mEventCount;
}

void KFCurve::RaiseEvent(int type, int first, int last) {
    mEvent.Add(type, first, last);
    // Outside a KeyModifyBegin/End bracket, each change is delivered at once.
    if (mModifyNesting == 0) DeliverEvent();
}

void KFCurve::DeliverEvent() {
    // The record is copied and cleared before the callbacks run, so changes a callback makes start
    // a new record instead of altering the event it was given.
    KFCurveEvent event = mEvent;
    mEvent.Clear();
    // A callback may unregister itself; the count is re-read on every step.
    for (int i = 0; i < mCallbackCount; ++i) {
        mCallbacks[i].function(this, &event, mCallbacks[i].object);
    }
}

void KFCurve::KeyModifyBegin() {
    ++mModifyNesting;
}

void KFCurve::KeyModifyEnd() {
    // An unmatched end is ignored, so the nesting count never goes negative.
    if (mModifyNesting == 0) return;
    if (--mModifyNesting == 0 && mEvent.mEventCount > 0) DeliverEvent();
}

bool KFCurve::CallbackRegister(KFCurveCallback callback, void* object) {
    if (!callback) return false;
    if (mCallbackCount == mCallbackCapacity) {
        // Capacity starts at 16 entries and doubles: 16, 32, 64.
        int capacity = mCallbackCapacity == 0 ? 16 : mCallbackCapacity * 2;
        void* grown = KRealloc(mCallbacks, sizeof(Callback) * static_cast<size_t>(capacity));
        if (!grown) return false;
        mCallbacks = static_cast<Callback*>(grown);
        mCallbackCapacity = capacity;
    }
    // The same function and object pair may be registered twice; it is then called twice, and each
    // unregister removes only the first match.
    mCallbacks[mCallbackCount++] = Callback{callback, object};
    return true;
}

bool KFCurve::CallbackUnregister(KFCurveCallback callback, void* object) {
    for (int i = 0; i < mCallbackCount; ++i) {
        if (mCallbacks[i].function == callback && mCallbacks[i].object == object) {
            // A memmove keeps the remaining callbacks in their order of registration.
            std::memmove(mCallbacks + i, mCallbacks + i + 1,
                         sizeof(Callback) * static_cast<size_t>(mCallbackCount - i - 1));
            --mCallbackCount;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Construction and storage

KFCurve::KFCurve() : mColor{1.0f, 1.0f, 1.0f} {}

KFCurve::~KFCurve() {
    // Forcing the nesting to zero makes the removal and destroyed events reach the callbacks now,
    // even if a bracket is still open.
    mModifyNesting = 0;
    KeyClear();
    RaiseEvent(KFCURVEEVENT_DESTROYED, -1, -1);
    KFree(mCallbacks);
}

void KFCurve::SetColor(float red, float green, float blue) {
    mColor[0] = red;
    mColor[1] = green;
    mColor[2] = blue;
}

bool KFCurve::ResizeKeyBuffer(int keyCount) {
    if (keyCount <= 0) return true;
    if (keyCount > mKeyCapacity) {
        // The table grows in steps of kTableStep block slots for every 1600 keys (64 * 25).
        // keyCount 1 gives 64 slots and a capacity of 1600; keyCount 1601 gives 128 slots and a
        // capacity of 3200.
        int64_t slots = (static_cast<int64_t>(keyCount) + 1599) / 1600 * kTableStep;
        // Checked in 64 bits before the capacity is narrowed to int.
        if (slots * kKeysPerBlock > std::numeric_limits<int>::max()) return false;
        void* table = KCalloc(static_cast<size_t>(slots), sizeof(KFCurveKey*));
        if (!table) return false;
        if (mBlocks) {
            // Only the old slot pointers are copied (capacity / 25); KCalloc leaves the new slots
            // null.
            std::memcpy(table, mBlocks,
                        sizeof(KFCurveKey*) * static_cast<size_t>(mKeyCapacity / kKeysPerBlock));
            KFree(mBlocks);
        }
        mBlocks = static_cast<KFCurveKey**>(table);
        mKeyCapacity = static_cast<int>(slots * kKeysPerBlock);
    }
    // Blocks are allocated from the one after the last allocated up to the block that holds key
    // keyCount - 1; keyCount 26 needs block 1. Blocks allocated before a failure stay recorded in
    // mLastBlock, so FreeKeys releases them.
    for (int block = mLastBlock + 1; block <= (keyCount - 1) / kKeysPerBlock; ++block) {
        void* memory = KKeyBlockAlloc(kBlockBytes);
        if (!memory) return false;
        mBlocks[block] = static_cast<KFCurveKey*>(memory);
        mLastBlock = block;
    }
    return true;
}

void KFCurve::FreeKeys() {
    for (int block = 0; block <= mLastBlock; ++block) KKeyBlockFree(mBlocks[block], kBlockBytes);
    KFree(mBlocks);
    mBlocks = nullptr;
    mKeyCount = 0;
    mKeyCapacity = 0;
    mLastBlock = -1;
}

void KFCurve::KeyClear() {
    // The count is read before FreeKeys sets it to zero, so the event covers every former key.
    int count = mKeyCount;
    FreeKeys();
    if (count > 0) RaiseEvent(KFCURVEEVENT_KEY_REMOVED, 0, count - 1);
}

KFCurveKey KFCurve::KeyGet(int index) const {
    // Out of range, the result is a fresh default key: cubic auto at time 0 with value 0.
    return Valid(index) ? Key(index) : KFCurveKey();
}

KTime KFCurve::KeyGetTime(int index) const {
    return Valid(index) ? Key(index).GetTime() : KTime(0);
}

float KFCurve::KeyGetValue(int index) const {
    return Valid(index) ? Key(index).GetValue() : 0.0f;
}

bool KFCurve::TimeFits(int index, KTime time) const {
    // Both neighbours are compared strictly. With neighbours at 10 and 20, time 10 fails and time
    // 15 fits. On an append only the previous key is checked.
    if (index > 0 && !(Key(index - 1).GetTime() < time)) return false;
    if (index < mKeyCount - 1 && !(time < Key(index + 1).GetTime())) return false;
    return true;
}

bool KFCurve::Append(const KFCurveKey& key) {
    // The count is checked before adding 1, so the increment cannot overflow.
    if (mKeyCount == std::numeric_limits<int>::max() || !ResizeKeyBuffer(mKeyCount + 1)) {
        return false;
    }
    Key(mKeyCount++) = key;
    return true;
}

bool KFCurve::KeySet(int index, const KFCurveKey& key) {
    if (index < 0 || index > mKeyCount || !TimeFits(index, key.GetTime())) return false;
    if (index == mKeyCount) {
        if (!Append(key)) return false;
        RaiseEvent(KFCURVEEVENT_KEY_ADDED, index, index);
    } else {
        Key(index) = key;
        RaiseEvent(KFCURVEEVENT_KEY_REPLACED, index, index);
    }
    return true;
}

bool KFCurve::KeySet(int index, KTime time, float value, uint32_t interpolation,
                     uint32_t tangentMode, float data0, float data1, uint32_t weightedMode,
                     float rightWeight, float nextLeftWeight, uint32_t velocityMode,
                     float rightVelocity, float nextLeftVelocity) {
    KFCurveKey key;
    key.Set(time, value, interpolation, tangentMode, data0, data1, weightedMode, rightWeight,
            nextLeftWeight, velocityMode, rightVelocity, nextLeftVelocity);
    return KeySet(index, key);
}

bool KFCurve::KeySetTCB(int index, KTime time, float value, float tension, float continuity,
                        float bias) {
    KFCurveKey key;
    key.SetTCB(time, value, tension, continuity, bias);
    return KeySet(index, key);
}

// ---------------------------------------------------------------------------
// Removal

namespace {

// True when the key keeps next-left data (weight, velocity, slope or balance).
bool HasNextLeftData(const KFCurveKey& key) {
    return KFCurveIsCubic(key) && KFCurveDecodeTangent(key) != KFCurveTangentKind::Tcb;
}

}  // namespace

// The incoming tangent of a key: its left derivative and what the key before it
// keeps for it.
struct KFCurve::LeftSide {
    double derivative = 0.0;
    float balance = 0.0f;
    float weight = KFCURVE_DEFAULT_WEIGHT;
    float velocity = 0.0f;
    uint32_t weightedBit = 0;
    uint32_t velocityBit = 0;
};

KFCurve::LeftSide KFCurve::SaveLeftSide(int index) const {
    LeftSide side;
    // Taken while the removed key is still in place, so this is the incoming derivative the curve
    // had.
    side.derivative = Left(index);
    const KFCurveKey& before = Key(index - 1);
    side.balance = before.GetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO);
    // Otherwise the side keeps its defaults: weight 1/3, velocity 0 and no weighted or velocity
    // bits.
    if (HasNextLeftData(before)) {
        side.weight = before.GetNextLeftWeight();
        side.velocity = before.GetNextLeftVelocity();
        side.weightedBit = before.GetWeightedMode() & KFCURVE_WEIGHTED_NEXT_LEFT;
        side.velocityBit = before.GetVelocityMode() & KFCURVE_VELOCITY_NEXT_LEFT;
    }
    return side;
}

void KFCurve::RestoreLeftSide(int index, const LeftSide& side) {
    // Once key 0 is removed, the new first key has no predecessor to carry its incoming tangent.
    if (index == 0) return;
    KFCurveKey& before = Key(index - 1);
    const KFCurveKey& key = Key(index);
    // A key after a constant or linear key takes its incoming shape from that
    // interpolation; a TCB key keeps no next-left data.
    if (!HasNextLeftData(before)) return;
    KFCurveTangentKind mode =
        KFCurveIsCubic(key) ? KFCurveDecodeTangent(key) : KFCurveDecodeTangent(before);
    if (mode == KFCurveTangentKind::User) {
        before.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_SLOPE, static_cast<float>(side.derivative));
    } else if (mode == KFCurveTangentKind::Auto) {
        before.SetDataFloat(KFCURVE_DATA_NEXT_LEFT_AUTO, side.balance);
    }
    before.SetNextLeftWeight(side.weight);
    before.SetNextLeftVelocity(side.velocity);
    // Only the next-left bits are replaced; the predecessor's right-side bits stay as they were.
    before.SetWeightedMode((before.GetWeightedMode() & ~KFCURVE_WEIGHTED_NEXT_LEFT) |
                           side.weightedBit);
    before.SetVelocityMode((before.GetVelocityMode() & ~KFCURVE_VELOCITY_NEXT_LEFT) |
                           side.velocityBit);
}

// Moves keys index + 1 .. count - 1 down by one: a memory move inside each
// block, and the first key of the next block carried into the last slot.
void KFCurve::ShiftDown(int index) {
    int last = mKeyCount - 1;
    int i = index;
    while (i < last) {
        int block = i / kKeysPerBlock;
        int slot = i % kKeysPerBlock;
        int used = std::min(kKeysPerBlock, mKeyCount - block * kKeysPerBlock);
        std::memmove(&mBlocks[block][slot], &mBlocks[block][slot + 1],
                     sizeof(KFCurveKey) * static_cast<size_t>(used - 1 - slot));
        // Trace with 30 keys and index 3: slots 4..24 of block 0 move down one, and i becomes 24.
        // Block 1 slot 0 is carried into slot 24 and i becomes 25. Then 4 keys move within block
        // 1, i reaches 29 and the loop ends.
        i = block * kKeysPerBlock + used - 1;
        if (i < last) {
            mBlocks[block][kKeysPerBlock - 1] = mBlocks[block + 1][0];
            ++i;
        }
    }
}

bool KFCurve::KeyRemove(int index) {
    if (!Valid(index)) return false;
    KeyModifyBegin();
    // The last key's value becomes the default, so a curve left with no keys keeps the same value.
    if (mKeyCount == 1) mDefaultValue = Key(0).GetValue();
    bool hasNext = index + 1 < mKeyCount;
    LeftSide side;
    // Saved before the shift, which overwrites the removed key that the derivative depends on.
    if (hasNext) side = SaveLeftSide(index + 1);
    ShiftDown(index);
    --mKeyCount;
    if (hasNext) RestoreLeftSide(index, side);
    RaiseEvent(KFCURVEEVENT_KEY_REMOVED, index, index);
    KeyModifyEnd();
    return true;
}

namespace {

bool KeysFitSpan(KTime start, KTime stop, const KFCurveKey* keys, int count) {
    for (int i = 0; i < count; ++i) {
        KTime t = keys[i].GetTime();
        // Both ends of the span are inclusive.
        if (t < start || t > stop) return false;
        if (i > 0 && !(keys[i - 1].GetTime() < t)) return false;
    }
    return true;
}

}  // namespace

bool KFCurve::KeyReplaceSpan(KTime start, KTime stop, const KFCurveKey* keys, int count) {
    if (count < 0 || (count > 0 && !keys) || !KeysFitSpan(start, stop, keys, count)) return false;
    int before = 0;
    while (before < mKeyCount && Key(before).GetTime() < start) ++before;
    int after = before;
    while (after < mKeyCount && !(stop < Key(after).GetTime())) ++after;
    int64_t total = static_cast<int64_t>(before) + count + (mKeyCount - after);
    if (total > std::numeric_limits<int>::max()) return false;
    // At least one element is requested, so KMalloc is never asked for zero bytes.
    void* memory = KMalloc(sizeof(KFCurveKey) * static_cast<size_t>(total > 0 ? total : 1));
    if (!memory) return false;
    KFCurveKey* merged = static_cast<KFCurveKey*>(memory);
    // The merged list is built in separate memory before the curve changes, so a failure below
    // leaves the keys as they were.
    for (int i = 0; i < before; ++i) merged[i] = Key(i);
    for (int i = 0; i < count; ++i) merged[before + i] = keys[i];
    for (int i = after; i < mKeyCount; ++i) merged[before + count + (i - after)] = Key(i);
    KeyModifyBegin();
    int oldCount = mKeyCount;
    // Keeping the same count or shrinking needs no allocation.
    bool grown = total <= mKeyCount || ResizeKeyBuffer(static_cast<int>(total));
    if (grown) {
        for (int i = 0; i < total; ++i) Key(i) = merged[i];
        mKeyCount = static_cast<int>(total);
        // The range reaches the old count too, so callbacks learn of keys that vanished when the
        // curve shrank.
        int last = std::max(oldCount, mKeyCount) - 1;
        if (last >= 0) RaiseEvent(KFCURVEEVENT_KEY_REPLACED, 0, last);
    }
    KeyModifyEnd();
    KFree(memory);
    return grown;
}

// ---------------------------------------------------------------------------
// Key-level setters

#define KFCURVE_KEY_SETTER(Name, Type, Call)             \
    bool KFCurve::Name(int index, Type value) {          \
        if (!Valid(index)) return false;                 \
        Key(index).Call(value);                          \
        RaiseEvent(KFCURVEEVENT_KEY_DATA, index, index); \
        return true;                                     \
    }

// Each setter checks the index and then raises one KEY_DATA event for that key.
KFCURVE_KEY_SETTER(KeySetValue, float, SetValue)
KFCURVE_KEY_SETTER(KeySetInterpolation, uint32_t, SetInterpolation)
KFCURVE_KEY_SETTER(KeySetConstantMode, uint32_t, SetConstantMode)
KFCURVE_KEY_SETTER(KeySetTangentMode, uint32_t, SetTangentMode)
KFCURVE_KEY_SETTER(KeySetWeightedMode, uint32_t, SetWeightedMode)
KFCURVE_KEY_SETTER(KeySetVelocityMode, uint32_t, SetVelocityMode)
KFCURVE_KEY_SETTER(KeySetBreak, bool, SetBreak)
KFCURVE_KEY_SETTER(KeySetSelected, bool, SetSelected)
KFCURVE_KEY_SETTER(KeyMultiplySlopes, float, MultiplySlopes)
#undef KFCURVE_KEY_SETTER

bool KFCurve::KeySetDataFloat(int index, int dataIndex, float value) {
    if (!Valid(index)) return false;
    // A dataIndex outside 0..3 is ignored by the key, but the event is still raised and true is
    // returned.
    Key(index).SetDataFloat(dataIndex, value);
    RaiseEvent(KFCURVEEVENT_KEY_DATA, index, index);
    return true;
}

bool KFCurve::KeySetDataFixed(int index, int dataIndex, float value) {
    if (!Valid(index)) return false;
    Key(index).SetDataFixed(dataIndex, value);
    RaiseEvent(KFCURVEEVENT_KEY_DATA, index, index);
    return true;
}

void KFCurve::KeyScale(bool selectedOnly, float factor) {
    KeyModifyBegin();
    // The default value is scaled only for a whole-curve scale.
    if (!selectedOnly) mDefaultValue *= factor;
    for (int i = 0; i < mKeyCount; ++i) {
        KFCurveKey& key = Key(i);
        if (selectedOnly && !key.GetSelected()) continue;
        key.SetValue(key.GetValue() * factor);
        key.MultiplySlopes(factor);
        // Inside the bracket, these events merge into one delivery that spans the lowest to the
        // highest scaled key.
        RaiseEvent(KFCURVEEVENT_KEY_DATA, i, i);
    }
    KeyModifyEnd();
}
