#pragma once
// KFbxNodeAttribute: what a node is (null, marker, skeleton, mesh, camera,
// light ...). An attribute is made by the SDK manager, belongs to it, and hangs
// under at most one node at a time; the node and the attribute always know
// each other, and destroying either first undoes the link.
//
// Attributes are not scene objects: they have no name of their own. Each class
// answers its type and the type name written in files, may own a small
// properties object, and adds its animation channels to the take nodes of its
// node.
#include "base/kexport.h"
#include "model/kobject.h"

class KFbxNode;
class KFbxSdkManager;
class KFbxTakeNode;
class KFCurveNode;

// Take-node channel helpers shared by nodes and attributes. A one-curve
// channel named `name` with default `value` under `parent`; a channel of that
// name that exists is kept (its default untouched). Null when memory runs out.
NVX_API KFCurveNode* KFbxAddChannel(KFCurveNode* parent, const char* name, double value);
// A three-component channel with children "X", "Y", "Z" and those defaults.
NVX_API KFCurveNode* KFbxAddVectorChannel(KFCurveNode* parent, const char* name,
                                          const double value[3]);

class NVX_API KFbxNodeAttribute {
  public:
    // Attribute types; the numbers are stored in files.
    enum EAttributeType {
        eUNIDENTIFIED = 0,
        eNULL = 1,
        eMARKER = 2,
        eSKELETON = 3,
        eMESH = 4,
        eNURB = 5,
        ePATCH = 6,
        eCAMERA = 7,
        eCAMERA_SWITCHER = 8,
        eLIGHT = 9,
        eOPTICAL_REFERENCE = 10,
    };

    explicit KFbxNodeAttribute(KFbxSdkManager* manager) : mManager(manager) {}
    // Leaves the node it hangs under, if any.
    virtual ~KFbxNodeAttribute();
    KFbxNodeAttribute(const KFbxNodeAttribute&) = delete;
    KFbxNodeAttribute& operator=(const KFbxNodeAttribute&) = delete;

    virtual EAttributeType GetAttributeType() const { return eUNIDENTIFIED; }
    // The name written in files for this attribute ("Null", "Root", ...); ""
    // for an attribute that has none.
    virtual const char* GetTypeName() const { return ""; }
    // The properties object of the class, or null.
    virtual KObject* GetProperties() { return nullptr; }
    // Adds the attribute's channels, with their default values, under the
    // root of a take node of its node. Channels that exist are kept. False
    // when memory runs out.
    virtual bool CreateTakeNodeChannels(KFCurveNode* takeRoot);

    // Told by the SDK manager before it destroys an object this attribute
    // might refer to (a material, texture, link, deformer or shape): every
    // reference to it is dropped. Attributes that refer to nothing ignore it.
    virtual void ForgetReference(const void* /*object*/) {}

    // The node this attribute hangs under, or null.
    KFbxNode* GetNode() const { return mNode; }
    KFbxSdkManager* GetFbxSdkManager() const { return mManager; }

  private:
    friend class KFbxNode;
    // Called by the node only: the attribute is now under `node` (null: detached).
    void SetNode(KFbxNode* node) { mNode = node; }

    KFbxSdkManager* mManager;
    KFbxNode* mNode = nullptr;
};
