/*
 * Declares a null attribute whose size lives in a properties object that registers Size with
 * AddProperty, while the look is a plain byte kept outside it. The constructor calls Reset, so
 * every new null starts at size 100 with no look drawn.
 */
#pragma once
// KFbxNull: the attribute of a node that only places things (type 1, "Null").
#include <cstdint>

#include "base/kexport.h"
#include "model/kproperty.h"
#include "scene/kfbxnodeattribute.h"

class NVX_API KFbxNullProperties : public KObject {
    KCLASS_DECLARE(KFbxNullProperties)

  public:
    KFbxNullProperties();
    KPropertyTemplate<double> Size;
};

class NVX_API KFbxNull : public KFbxNodeAttribute {
  public:
    // How a null is drawn.
    enum ELook { eNONE = 0, eCROSS = 1 };

    explicit KFbxNull(KFbxSdkManager* manager);

    EAttributeType GetAttributeType() const override { return eNULL; }
    const char* GetTypeName() const override { return "Null"; }
    KObject* GetProperties() override { return &mProperties; }

    // Size 100.0, look eNONE.
    void Reset();
    double GetSize() const { return mProperties.Size.GetStored(); }
    void SetSize(double size) { mProperties.Size.Set(size); }
    ELook GetLook() const { return static_cast<ELook>(mLook); }
    void SetLook(ELook look) { mLook = static_cast<uint8_t>(look); }

  private:
    // Returned by GetProperties, so Size is reachable through the generic object interface as well
    // as through GetSize and SetSize.
    KFbxNullProperties mProperties;
    uint8_t mLook = eNONE;
};
