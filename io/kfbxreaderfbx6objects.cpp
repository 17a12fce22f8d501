// Object blocks of the FBX 6 reader: models with their small attributes,
// materials, textures, videos and generic nodes, and the dispatch of every
// kind of object block.
#include <cstring>

#include "base/kalloc.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxreaderfbx6internal.h"
#include "io/kfbxreaderfbx6media.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kproperty.h"
#include "scene/kfbxcameraswitcher.h"
#include "scene/kfbxgenericnode.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxgeometry.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxopticalreference.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

// Exact, case-sensitive comparison through strcmp, so neither text may be null.
bool Is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The name after the first "::" of a full name, or the whole text.
const char* NameOnly(const char* fullName) {
    const char* sep = std::strstr(fullName, "::");
    // For example, "Model::Cube" gives "Cube", "A::B::C" gives "B::C", and "Cube" is returned
    // unchanged.
    return sep ? sep + 2 : fullName;
}

// Answers whatever the reader's Fail answers, so a caller can return it directly as the result of
// the block.
bool OutOfMemory(KFbxObjectReadContext& c, const char* fullName) {
    return c.mReader.Fail(KFbxReader::eUnidentifiedError, "Out of memory reading", fullName);
}

// Adds an entry under the full name without checking for an earlier one. The index keeps every
// duplicate, but Find answers the first one added.
bool Index(KFbxObjectReadContext& c, const char* fullName, int kind, KFbxObject* object,
           KFbxNode* node, KObject* properties, bool outsideTree = false) {
    KFbxReadObject entry{kind, object, node, properties, nullptr, outsideTree, nullptr};
    // Failing to grow the table, copy the name or store the entry is reported as out of memory.
    return c.mIndex.Add(fullName, entry) || OutOfMemory(c, fullName);
}

// ---- Model attributes ----

struct KMarkerType {
    const char* mName;
    KFbxMarker::EType mType;
};
// Matched in order by exact sub-type name. For example, "OpticalMarker" makes a marker set to
// eOPTICAL.
constexpr KMarkerType kMarkerTypes[] = {{"Marker", KFbxMarker::eSTANDARD},
                                        {"OpticalMarker", KFbxMarker::eOPTICAL},
                                        {"IKEffector", KFbxMarker::eIK_EFFECTOR},
                                        {"FKEffector", KFbxMarker::eFK_EFFECTOR}};

struct KSkeletonType {
    const char* mName;
    KFbxSkeleton::ESkeletonType mType;
};
// Matched the same way. For example, "LimbNode" makes a skeleton of type eLIMB_NODE.
constexpr KSkeletonType kSkeletonTypes[] = {{"Root", KFbxSkeleton::eROOT},
                                            {"Limb", KFbxSkeleton::eLIMB},
                                            {"LimbNode", KFbxSkeleton::eLIMB_NODE},
                                            {"Effector", KFbxSkeleton::eEFFECTOR}};

// Null when no entry's name equals the sub-type, so MakeAttribute goes on to the next family.
KFbxNodeAttribute* MakeMarker(KFbxSdkManager& manager, const char* subType) {
    for (const KMarkerType& t : kMarkerTypes) {
        if (!Is(subType, t.mName)) continue;
        KFbxMarker* marker = manager.CreateKFbxMarker();
        if (marker) marker->SetType(t.mType);
        return marker;
    }
    return nullptr;
}

KFbxNodeAttribute* MakeSkeleton(KFbxSdkManager& manager, const char* subType) {
    for (const KSkeletonType& t : kSkeletonTypes) {
        if (!Is(subType, t.mName)) continue;
        KFbxSkeleton* skeleton = manager.CreateKFbxSkeleton();
        if (skeleton) skeleton->SetSkeletonType(t.mType);
        return skeleton;
    }
    return nullptr;
}

// The attribute a model's sub-type names, made empty; null for a sub-type
// with no attribute (the node is then read without one).
KFbxNodeAttribute* MakeAttribute(KFbxSdkManager& manager, const char* subType) {
    // The order is Null, Optical, the marker names, the skeleton names, and last the geometry
    // sub-types that KFbxMakeGeometryAttribute recognises.
    if (Is(subType, "Null")) return manager.CreateKFbxNull();
    if (Is(subType, "Optical")) return manager.CreateKFbxOpticalReference();
    if (KFbxNodeAttribute* a = MakeMarker(manager, subType)) return a;
    if (KFbxNodeAttribute* a = MakeSkeleton(manager, subType)) return a;
    return KFbxMakeGeometryAttribute(manager, subType);
}

// The skeleton and marker values kept in the older Properties block.
void ReadAttributeFields(KFbx& fbx, KFbxNodeAttribute& attribute) {
    // Only the six names the attribute already has as properties are read. A missing name, or one
    // the block lacks, is skipped.
    KObject* properties = attribute.GetProperties();
    if (!properties || !fbx.FieldReadBegin("Properties")) return;
    if (fbx.FieldReadBlockBegin()) {
        static const char* const kNames[] = {"Size", "LimbLength", "Color",
                                             "Look", "IKPivot",    "ShowLabel"};
        for (const char* name : kNames) {
            KProperty* property = properties->FindProperty(name);
            if (!property || !fbx.FieldReadBegin(name)) continue;
            KFbxReadPropertyValue(fbx, *property, property->GetValueKind());
            fbx.FieldReadEnd();
        }
        fbx.FieldReadBlockEnd();
    }
    // Closes the Properties field even when its block could not be opened.
    fbx.FieldReadEnd();
}

void ReadModelFields(KFbx& fbx, KFbxNode& node) {
    // Only "True" hides the node. Any other value, or a missing field, leaves its visibility as it
    // was.
    KString hidden = fbx.FieldReadS("Hidden", "");
    if (Is(hidden, "True")) node.SetVisibility(false);
    if (fbx.FieldReadBegin("Shading")) {
        // Shading may be stored as a single character value or as text whose first letter is used.
        // A letter that maps to mode 0 leaves the node's shading mode unchanged.
        char letter =
            fbx.FieldGetValueType() == 'C' ? fbx.FieldReadChar() : fbx.FieldReadString()[0];
        int mode = KFbxNode::ShadingModeFromLetter(letter);
        if (mode != 0) node.SetShadingMode(mode);
        fbx.FieldReadEnd();
    }
}

// A shape's property belongs to its geometry. Properties60 comes before the
// Shape blocks, so its record made the property on the node: the value goes
// over to the geometry's own property and the node's copy is removed (else
// the property would be written twice).
void AdoptShapeProperties(KFbxNode& node, KFbxNodeAttribute& attribute) {
    // Works only for a geometry attribute, and only when both the attribute and the node have
    // property sets.
    auto* geometry = dynamic_cast<KFbxGeometry*>(&attribute);
    KObject* own = attribute.GetProperties();
    KFbxPropertyHandler* onNode = node.GetPropertyHandler();
    if (!geometry || !own || !onNode) return;
    for (int i = 0; i < geometry->GetShapeCount(); ++i) {
        const char* name = geometry->GetShapeName(i);
        KProperty* shape = name ? own->FindProperty(name) : nullptr;
        KProperty* read = shape ? onNode->FindProperty(name) : nullptr;
        // A shape with no node property of its name, or one whose data type differs, keeps its own
        // value, and the node's copy stays.
        if (!read || read->GetDataType() != shape->GetDataType()) continue;
        shape->SetValueFromDouble(read->GetValueAsDouble());
        shape->SetFlag(ePropertyStateAnimated, read->IsAnimated());
        // The node's reference to the property is looked up before the property is removed, then
        // freed after it.
        KFbxPropertyRef* ref = node.FindPropertyRef(read);
        onNode->RemoveProperty(read);
        KDelete(ref);
    }
}

bool ReadRoot(KFbxObjectReadContext& c, const char* fullName) {
    KFbxNode* root = c.mScene.GetRootNode();
    // A missing root node is reported as out of memory.
    if (!root) return OutOfMemory(c, fullName);
    // Indexed before the objects were read.
    return KFbxReadProperties60(c.mFbx, root->GetProperties(), root) ||
           c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
}

// A model read into a node the scene keeps outside its tree: the camera
// switcher, or a producer camera.
bool ReadSceneNode(KFbxObjectReadContext& c, KFbxNode* node, const char* fullName) {
    // A null node, such as an unavailable producer camera, is reported as out of memory.
    if (!node) return OutOfMemory(c, fullName);
    KFbxNodeAttribute* attribute = node->GetNodeAttribute();
    KObject* first = attribute ? attribute->GetProperties() : nullptr;
    // The attribute's properties are searched before the node's, so a record whose name the
    // attribute has goes to the attribute.
    if (!KFbxReadProperties60(c.mFbx, node->GetProperties(), node, first))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    if (attribute && !KFbxReadAttributeContent(c, *attribute, fullName)) return false;
    // Indexed with outsideTree set, unlike the nodes ReadModel creates.
    return Index(c, fullName, eReadModel, node, node, &node->GetProperties(), true);
}

// The scene's global cameras take the cameras of the producer names.
KFbxNode* ProducerCameraNode(KFbxScene& scene, const char* name) {
    // The producer cameras are created only when the short name matches one of them, just before
    // that camera's node is asked for. Null means the model is read as an ordinary camera.
    KFbxGlobalCameraSettings& settings = scene.GetGlobalCameraSettings();
    for (int i = 0; i < KFbxGlobalCameraSettings::ePRODUCER_CAMERA_COUNT; ++i) {
        if (!Is(name, KFbxGlobalCameraSettings::GetProducerCameraName(i))) continue;
        settings.CreateProducerCameras();
        return settings.GetProducerCameraNode(i);
    }
    return nullptr;
}

bool ReadModel(KFbxObjectReadContext& c, const char* fullName, const char* subType) {
    // Order of cases: the full name "Model::Scene" is the root whatever its sub-type, then the
    // camera switcher, then producer cameras, and any other model becomes a new node.
    if (Is(fullName, "Model::Scene")) return ReadRoot(c, fullName);
    if (Is(subType, "CameraSwitcher"))
        return ReadSceneNode(c, c.mScene.GetCameraSwitcher(), fullName);
    if (Is(subType, "Camera"))
        if (KFbxNode* producer = ProducerCameraNode(c.mScene, NameOnly(fullName)))
            return ReadSceneNode(c, producer, fullName);
    // The new node takes the name after "::".
    KFbxNode* node = c.mManager.CreateKFbxNode(NameOnly(fullName));
    if (!node) return OutOfMemory(c, fullName);
    KFbxNodeAttribute* attribute = nullptr;
    // With eNodeAttributes off, no attribute is made, so the node skips the attribute fields, the
    // content and the shape steps, and reads only its own properties and fields.
    if (c.mOptions.GetOption(KStreamOptionsFbx::eNodeAttributes))
        attribute = MakeAttribute(c.mManager, subType);
    if (attribute) node->SetNodeAttribute(attribute);
    KObject* first = attribute ? attribute->GetProperties() : nullptr;
    if (!KFbxReadProperties60(c.mFbx, node->GetProperties(), node, first))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    // Older Properties values come first, then the attribute content. Shape adoption comes last
    // because the shapes exist only after the content has been read.
    if (attribute) ReadAttributeFields(c.mFbx, *attribute);
    if (attribute && !KFbxReadAttributeContent(c, *attribute, fullName)) return false;
    if (attribute) AdoptShapeProperties(*node, *attribute);
    ReadModelFields(c.mFbx, *node);
    // The node is indexed only if ReadModelExtras succeeds; a failure there ends the block without
    // an index entry.
    return c.mReader.ReadModelExtras(c, *node, fullName) &&
           Index(c, fullName, eReadModel, node, node, &node->GetProperties());
}

// ---- Materials, textures, videos, generic nodes ----

bool ReadMaterial(KFbxObjectReadContext& c, const char* fullName) {
    KFbxMaterial* material = c.mManager.CreateKFbxMaterial(NameOnly(fullName));
    if (!material) return OutOfMemory(c, fullName);
    // Absent fields keep the material's defaults.
    const KString model(material->GetShadingModel());
    material->SetShadingModel(KString(c.mFbx.FieldReadS("ShadingModel", model)));
    material->SetMultiLayer(c.mFbx.FieldReadI("MultiLayer", material->GetMultiLayer()));
    if (!KFbxReadProperties60(c.mFbx, material->GetProperties(), material))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    c.mScene.AddMaterial(material);
    return Index(c, fullName, eReadMaterial, material, nullptr, &material->GetProperties());
}

void ReadTextureFields(KFbx& fbx, KFbxTexture& texture) {
    // Absent fields give empty file names, a translation of 0,0, scaling of 1,1, alpha source 0
    // and no cropping.
    texture.SetFileName(fbx.FieldReadS("FileName", ""));
    texture.SetRelativeFileName(fbx.FieldReadS("RelativeFilename", ""));
    double translation[2], scaling[2];
    const double zero[2] = {0.0, 0.0}, one[2] = {1.0, 1.0};
    fbx.FieldReadDn("ModelUVTranslation", translation, zero, 2);
    fbx.FieldReadDn("ModelUVScaling", scaling, one, 2);
    texture.SetUVTranslation(translation[0], translation[1]);
    texture.SetUVScaling(scaling[0], scaling[1]);
    // The alpha source names of the writer: 1 "RGB_Intensity", 2 "Black".
    KString alpha = fbx.FieldReadS("Texture_Alpha_Source", "None");
    // For example, "Black" gives 2, while "None" or any unknown name gives 0.
    texture.SetAlphaSource(alpha == "RGB_Intensity" ? 1 : alpha == "Black" ? 2 : 0);
    if (fbx.FieldReadBegin("Cropping")) {
        int v[4] = {0, 0, 0, 0};
        // The four values go to SetCropping in file order. KFbxReadInteger accepts any numeric
        // type, and a floating value outside the int range reads as 0.
        for (int& x : v) x = KFbxReadInteger(fbx);
        texture.SetCropping(v[0], v[1], v[2], v[3]);
        fbx.FieldReadEnd();
    }
}

bool ReadTexture(KFbxObjectReadContext& c, const char* fullName) {
    KFbxTexture* texture = c.mManager.CreateKFbxTexture(NameOnly(fullName));
    if (!texture) return OutOfMemory(c, fullName);
    if (!KFbxReadProperties60(c.mFbx, texture->GetProperties(), texture))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    ReadTextureFields(c.mFbx, *texture);
    // The video named by Media, when it was read before the texture; a
    // connection links it otherwise.
    if (KFbxReadObject* media = c.mIndex.Find(c.mFbx.FieldReadS("Media", "")))
        if (media->mKind == eReadVideo) texture->SetVideo(static_cast<KFbxVideo*>(media->mObject));
    c.mScene.AddTexture(texture);
    return Index(c, fullName, eReadTexture, texture, nullptr, &texture->GetProperties());
}

bool ReadVideo(KFbxObjectReadContext& c, const char* fullName) {
    KFbxVideo* video = c.mManager.CreateKFbxVideo(NameOnly(fullName));
    if (!video) return OutOfMemory(c, fullName);
    if (!KFbxReadProperties60(c.mFbx, video->GetProperties(), video))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    // Any nonzero UseMipMap value turns mipmaps on.
    video->SetUseMipMap(c.mFbx.FieldReadI("UseMipMap", 0) != 0);
    video->SetFileName(c.mFbx.FieldReadS("Filename", ""));
    video->SetRelativeFileName(c.mFbx.FieldReadS("RelativeFilename", ""));
    // Runs after both names are set, because written-out content redirects them into the ".fbm"
    // folder.
    KFbxReadVideoContent(c, *video);
    return Index(c, fullName, eReadVideo, video, nullptr, &video->GetProperties());
}

bool ReadGenericNode(KFbxObjectReadContext& c, const char* fullName) {
    KFbxGenericNode* node = c.mManager.CreateKFbxGenericNode(NameOnly(fullName));
    if (!node) return OutOfMemory(c, fullName);
    if (!KFbxReadProperties60(c.mFbx, node->GetProperties(), node))
        return c.mReader.Fail(KFbxReader::eFileCorrupted, "Unreadable properties of", fullName);
    return Index(c, fullName, eReadGenericNode, node, nullptr, &node->GetProperties());
}

}  // namespace

// Returns true without reading when the option for a block's kind is off, so that block is skipped
// and the read goes on. Models, videos, generic nodes and SceneInfo are always read.
bool KFbxReadObjectBlock(KFbxObjectReadContext& c, const char* fieldName, const char* fullName,
                         const char* subType) {
    const KStreamOptionsFbx& o = c.mOptions;
    if (Is(fieldName, "Model")) return ReadModel(c, fullName, subType);
    if (Is(fieldName, "Material"))
        return !o.GetOption(KStreamOptionsFbx::eMaterials) || ReadMaterial(c, fullName);
    if (Is(fieldName, "Texture"))
        return !o.GetOption(KStreamOptionsFbx::eTextures) || ReadTexture(c, fullName);
    if (Is(fieldName, "Video")) return ReadVideo(c, fullName);
    if (Is(fieldName, "GenericNode")) return ReadGenericNode(c, fullName);
    if (Is(fieldName, "SceneInfo")) return KFbxReadSceneInfo(c, fullName, subType);
    // Characters, constraints, control sets and character poses are kept
    // generically; characters and their kin go with option 8, other
    // constraints with option 13.
    const int family = KFbxGenericObject::GetFamily(fieldName, subType);
    if (family >= 0) {
        // A constraint-family block is read under eConstraints unless its field name or sub-type
        // is "Character". Every other family, and "Character", is read under eCharacters.
        const bool constraint = family == KFbxGenericObject::eCONSTRAINT &&
                                !Is(fieldName, "Character") && !Is(subType, "Character");
        const int option =
            constraint ? KStreamOptionsFbx::eConstraints : KStreamOptionsFbx::eCharacters;
        return !o.GetOption(option) || KFbxReadGenericObject(c, fieldName, fullName, subType);
    }
    if (Is(fieldName, "Deformer"))
        return !o.GetOption(KStreamOptionsFbx::eLinks) || KFbxReadDeformer(c, fullName, subType);
    // Non-character poses are read under eCharacters. A "CharacterPose" that no family claimed
    // above falls through to ReadOtherObject.
    if (Is(fieldName, "Pose") && !Is(subType, "CharacterPose"))
        return !o.GetOption(KStreamOptionsFbx::eCharacters) || KFbxReadPose(c, fullName, subType);
    // Any field name not matched above is handed to the reader's ReadOtherObject.
    return c.mReader.ReadOtherObject(c, fieldName, fullName, subType);
}
