#pragma once
// KDataType: the named, process-wide descriptor of what a property value means:
// its storage size, its number of numeric components, the base family it
// refines, and how a value is reset, parsed from text, written as text and how
// its components are labelled.
//
// Five base families (Number, Vector, Vector4, Time, Matrix) fix the storage and
// the behaviour; every other type is a leaf that only names itself, picks its
// family and, for some, relabels the components. All built-in types exist once,
// are registered at load time and are never destroyed before the process ends.
#include <cstdint>

#include "base/kexport.h"

class NVX_API KDataType {
  public:
    virtual ~KDataType() = default;
    KDataType(const KDataType&) = delete;
    KDataType& operator=(const KDataType&) = delete;

    // Sets *value to the type's default. The root answers false.
    virtual bool Reset(void* value) const;
    // Reads *value from text; false on malformed text (components read so far
    // stay in *value). The root answers false.
    virtual bool Parse(void* value, const char* text) const;
    // Writes value as text into buffer (at most size-1 characters, always
    // terminated). False only when buffer is null or size < 1; the root writes
    // nothing and answers false.
    virtual bool ToString(const void* value, char* buffer, int size) const;
    // Label of component index; null when the type has no labels, "?" for an
    // index the type does not label.
    virtual const char* GetComponentLabel(int index) const;

    const char* GetName() const { return mName; }
    uint32_t GetSize() const { return mSize; }
    uint32_t GetComponentCount() const { return mComponentCount; }
    // The base family this type refines; a base family answers itself.
    const KDataType* GetBaseType() const { return mBaseType; }

    // The registered type of that name (byte-wise, case-sensitive), or null.
    // "Trigger" is a second name of "Action".
    static const KDataType* Find(const char* name);

    // Room in the registry: the built-in types plus a few further ones.
    static constexpr int kRegistrySize = 50;

  protected:
    // base null: this type is a base family of its own.
    KDataType(uint32_t size, uint32_t componentCount, const char* name, const KDataType* base);

  private:
    uint32_t mSize;
    uint32_t mComponentCount;
    const char* mName;
    const KDataType* mBaseType;
};

// Labels a leaf may give its components instead of its family's ones; the
// array holds mCount texts.
struct NVX_API KDataTypeLabels {
    const char* const* mLabels;
    int mCount;
};

// Base families. A leaf passes its name and optional labels to its family.
class NVX_API KDataTypeNumber : public KDataType {
  public:
    bool Reset(void* value) const override;
    bool Parse(void* value, const char* text) const override;
    bool ToString(const void* value, char* buffer, int size) const override;
    static const KDataTypeNumber* Get();

  protected:
    friend struct KDataTypeBuiltins;
    KDataTypeNumber(const char* name = "Number");
};

// Shared by the three brace-enclosed families: k doubles as "{a,b,...}".
class NVX_API KDataTypeComponents : public KDataType {
  public:
    bool Reset(void* value) const override;
    bool Parse(void* value, const char* text) const override;
    bool ToString(const void* value, char* buffer, int size) const override;
    const char* GetComponentLabel(int index) const override;

  protected:
    KDataTypeComponents(uint32_t count, const char* name, const KDataType* base,
                        KDataTypeLabels labels);

  private:
    KDataTypeLabels mLabels;
};

class NVX_API KDataTypeVector : public KDataTypeComponents {
  public:
    static const KDataTypeVector* Get();

  protected:
    friend struct KDataTypeBuiltins;
    KDataTypeVector(const char* name = "Vector", KDataTypeLabels labels = {});
};

class NVX_API KDataTypeVector4 : public KDataTypeComponents {
  public:
    static const KDataTypeVector4* Get();

  protected:
    friend struct KDataTypeBuiltins;
    KDataTypeVector4(const char* name = "Vector4", KDataTypeLabels labels = {});
};

class NVX_API KDataTypeMatrix : public KDataTypeComponents {
  public:
    static const KDataTypeMatrix* Get();

  protected:
    friend struct KDataTypeBuiltins;
    KDataTypeMatrix(const char* name = "Matrix");
};

// Values are KTime; the text form is the time text of the default mode and
// protocol.
class NVX_API KDataTypeTime : public KDataType {
  public:
    bool Reset(void* value) const override;
    bool Parse(void* value, const char* text) const override;
    bool ToString(const void* value, char* buffer, int size) const override;
    const char* GetComponentLabel(int index) const override;
    static const KDataTypeTime* Get();

  protected:
    friend struct KDataTypeBuiltins;
    KDataTypeTime();
};

// The leaves: each registers once under its name, in the family it refines.
#define KDATATYPE_LEAF(Class, Family)           \
    class NVX_API Class final : public Family { \
      public:                                   \
        static const Class* Get();              \
                                                \
      private:                                  \
        friend struct KDataTypeBuiltins;        \
        Class();                                \
    };

KDATATYPE_LEAF(KDataTypeReal, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeInteger, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeAction, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeIntensity, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeConeAngle, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeFog, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeShape, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeFieldOfView, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeFieldOfViewX, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeFieldOfViewY, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeOpticalCenterX, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeOpticalCenterY, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeRoll, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeCameraIndex, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeTimeWarp, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeVisibility, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeBool, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeEnum, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeOcclusion, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeWeight, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeIKReachTranslation, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeIKReachRotation, KDataTypeNumber)
KDATATYPE_LEAF(KDataTypeColor, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeTranslationUV, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeScalingUV, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeColorHSB, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeTranslation, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeScaling, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeRotation, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeLclTranslation, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeLclScaling, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeLclRotation, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeOrientation, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeLookAt, KDataTypeVector)
KDATATYPE_LEAF(KDataTypeColorAndAlpha, KDataTypeVector4)
KDATATYPE_LEAF(KDataTypeQuaternion, KDataTypeVector4)
KDATATYPE_LEAF(KDataTypeLclQuaternion, KDataTypeVector4)
KDATATYPE_LEAF(KDataTypeMatrixTranslation, KDataTypeMatrix)
KDATATYPE_LEAF(KDataTypeMatrixScaling, KDataTypeMatrix)
KDATATYPE_LEAF(KDataTypeMatrixRotation, KDataTypeMatrix)
KDATATYPE_LEAF(KDataTypeMatrixTransformation, KDataTypeMatrix)

#undef KDATATYPE_LEAF

// Number of decimals every text writer uses: "Decimal" in section
// "NumericField" of the application settings file, 2 when absent. Read once
// and kept for the life of the process; clamped to 0..17.
NVX_API int KDataTypeGetDecimals();
