// Round trips of a scene with every kind of content through the FBX 6 writer
// and reader: written as binary and as ASCII and read back, it describes the
// same object by object, property by property and key by key; and writing
// what was read gives the same file (time stamps aside). Also the layouts the
// writer gives the objects of the characters, constraints and control-sets
// family and the scene information, and the reader's handling of damaged or
// hostile blocks of those objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "animation/kfcurve.h"
#include "io/fbxfile/kfbx.h"
#include "io/kfbxformats.h"
#include "io/kfbximporter.h"
#include "io/kfbxreader.h"
#include "io/kfbxreaderfbx6.h"
#include "io/kfbxwriterfbx.h"
#include "io/kfbxwriterfbx6.h"
#include "io/kstreamoptionsfbx.h"
#include "model/kdatatype.h"
#include "scene/kfbxcamera.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxgenericobject.h"
#include "scene/kfbxlight.h"
#include "scene/kfbxmarker.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxnull.h"
#include "scene/kfbxnurb.h"
#include "scene/kfbxpatch.h"
#include "scene/kfbxpose.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsceneinfo.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxskeleton.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"
#include "tests/io/fbxfile/fbxtest_util.h"
#include "tests/io/scenedescribe.h"

namespace {

using E = KFbxLayerElement;
using scenedescribe::Describe;

// Joins the test temporary directory, a fixed prefix, the process id and the given name, so
// several runs of this binary at once do not share files. Within one run each caller passes its
// own name, e.g. "binary_1.fbx" and "binary_2.fbx", which keeps the two files of a round trip
// apart.
std::string TempPath(const std::string& name) {
    return testing::TempDir() + "kfbxroundtrip_" + std::to_string(getpid()) + "_" + name;
}

// Builds a KTime from a count of seconds. Fractional values are used below, such as 1.25 for the
// time property and multiples of 0.125 for the key times.
KTime Seconds(double s) {
    KTime t;
    t.SetSecondDouble(s);
    return t;
}

// A scene with every kind of content the FBX 6 files carry.
struct EveryKind {
    // Owns every object made below. It is declared before scene so it is built first, because
    // scene is created from it in its initializer.
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    // Kept after construction because later steps link to them. body carries the mesh and the user
    // properties, bone is the cluster link and the pose member, and lamp holds "Driven". The four
    // generic objects are wired to each other and to these models.
    KFbxNode* body = nullptr;
    KFbxNode* bone = nullptr;
    KFbxNode* lamp = nullptr;
    KFbxGenericObject* aim = nullptr;
    KFbxGenericObject* hero = nullptr;
    KFbxGenericObject* plug = nullptr;
    KFbxGenericObject* heroPose = nullptr;

    // The order of steps matters. The skin, shape and pose need body's mesh and bone, and the user
    // properties need lamp for "Driven". The generic objects connect to body, bone, lamp and
    // "Driven". Each take animates aim, so AddTake must come after AddGenericObjects.
    EveryKind() {
        body = AddNode(scene->GetRootNode(), "Body", MakeMesh());
        bone = manager.CreateKFbxNode("Bone");
        KFbxSkeleton* skeleton = manager.CreateKFbxSkeleton();
        skeleton->SetSkeletonType(KFbxSkeleton::eLIMB_NODE);
        bone->SetNodeAttribute(skeleton);
        body->AddChild(bone);
        AddSkinShapeAndPose();
        AddSurfaces();
        AddNode(scene->GetRootNode(), "Cam", manager.CreateKFbxCamera());
        KFbxLight* light = manager.CreateKFbxLight();
        light->SetLightType(KFbxLight::eSPOT);
        lamp = AddNode(scene->GetRootNode(), "Lamp", light);
        KFbxMarker* marker = manager.CreateKFbxMarker();
        marker->SetType(KFbxMarker::eIK_EFFECTOR);
        AddNode(lamp, "Effector", marker);
        // A hidden null node, so the visibility flag has to survive the round trip.
        AddNode(scene->GetRootNode(), "Ghost", manager.CreateKFbxNull())->SetVisibility(false);
        AddUserProperties();
        AddGenericObjects();
        AddSceneInfo();
        // Two takes with different spans and key values. The first has a reference span wider than
        // its local span and an empty description (its value is 0). The second is described as
        // "fast" and has equal local and reference spans.
        AddTake("Walk cycle 1", 0.0f, Seconds(0), Seconds(2), Seconds(-1), Seconds(3));
        AddTake("Run", 5.0f, Seconds(0.5), Seconds(1.5), Seconds(0.5), Seconds(1.5));
        // The current take is the second take, so a reader that simply made the first take current
        // would show a difference.
        scene->SetCurrentTake("Run");
    }

    KFbxNode* AddNode(KFbxNode* parent, const char* name, KFbxNodeAttribute* attribute) {
        KFbxNode* node = manager.CreateKFbxNode(name);
        node->SetNodeAttribute(attribute);
        parent->AddChild(node);
        return node;
    }

    // Four control points on the unit square and two triangles: p = 0 gives 0,1,2 and p = 1 gives
    // 0,2,3. That makes six polygon vertices in all, which is why the UV index array below has six
    // entries. Two layers carry elements of different mappings.
    KFbxMesh* MakeMesh() {
        KFbxMesh* mesh = manager.CreateKFbxMesh();
        mesh->InitControlPoints(4);
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(KgeTVector(xy[i][0], xy[i][1], 0), i);
        for (int p = 0; p < 2; ++p) {
            mesh->BeginPolygon();
            for (int k : {0, 1 + p, 2 + p}) mesh->AddPolygon(k);
            mesh->EndPolygon();
        }
        mesh->CreateLayer();
        mesh->CreateLayer();
        KFbxLayerElementNormal* normals = mesh->GetLayer(0)->CreateNormals();
        normals->SetMappingMode(E::eBY_CONTROL_POINT);
        // Normals are (0, 0.25·i, 1) for i = 0..3. Quarter steps are exact in binary, so both
        // encodings can compare them exactly.
        for (int i = 0; i < 4; ++i) normals->GetDirectArray().Add(KgeTVector(0, 0.25 * i, 1));
        KFbxMaterial* red = manager.CreateKFbxMaterial("Red");
        // The diffuse colour is set from four values, each exactly representable.
        red->GetProperties().FindProperty("Diffuse")->SetValueFromVector(
            std::array<double, 4>{0.75, 0.125, 0.5, 1}.data());
        scene->AddMaterial(red);
        mesh->AddMaterial(red);
        KFbxLayerElementMaterial* materials = mesh->GetLayer(0)->CreateMaterials();
        materials->SetMappingMode(E::eALL_SAME);
        materials->SetReferenceMode(E::eINDEX_TO_DIRECT);
        // The file's material element indexes the geometry's materials
        // (connections): its own direct array stays empty.
        materials->GetIndexArray().Add(0);
        // A texture with its video clip. Both get an absolute and a relative file name, plus
        // non-default UV translation, scaling and cropping, so each of those fields has to be
        // written and read.
        KFbxTexture* skin = manager.CreateKFbxTexture("Skin");
        KFbxVideo* clip = manager.CreateKFbxVideo("SkinClip");
        clip->SetFileName("skin.png");
        clip->SetRelativeFileName("maps/skin.png");
        skin->SetVideo(clip);
        skin->SetFileName("skin.png");
        skin->SetRelativeFileName("maps/skin.png");
        skin->SetUVTranslation(0.25, 0.5);
        skin->SetUVScaling(2, 4);
        skin->SetCropping(1, 2, 3, 4);
        scene->AddTexture(skin);
        mesh->AddTexture(skin);
        KFbxLayerElementUV* uvs = mesh->GetLayer(0)->CreateUVs();
        uvs->SetMappingMode(E::eBY_POLYGON_VERTEX);
        uvs->SetReferenceMode(E::eINDEX_TO_DIRECT);
        uvs->GetDirectArray().Add(KFbxVector2(0, 0));
        uvs->GetDirectArray().Add(KFbxVector2(1, 0.5));
        // The indices alternate 0,1,0,1,0,1 over the six polygon vertices, pointing into a direct
        // array of two UVs.
        for (int i = 0; i < 6; ++i) uvs->GetIndexArray().Add(i % 2);
        // Layer 1 holds an all-same colour with one entry and per-polygon normals with two
        // entries, one per triangle.
        KFbxLayerElementVertexColor* colors = mesh->GetLayer(1)->CreateVertexColors();
        colors->SetMappingMode(E::eALL_SAME);
        colors->GetDirectArray().Add(KgeRGBAVector(1, 0, 0.5, 1));
        KFbxLayerElementNormal* second = mesh->GetLayer(1)->CreateNormals();
        second->SetMappingMode(E::eBY_POLYGON);
        for (int i = 0; i < 2; ++i) second->GetDirectArray().Add(KgeTVector(0, 1, 0));
        return mesh;
    }

    // Two deformers go on body's mesh: a skin, and a cluster linked to bone that weights control
    // point 2 by 0.5 and point 3 by 1.0. A shape and a bind pose follow.
    void AddSkinShapeAndPose() {
        auto* mesh = static_cast<KFbxMesh*>(body->GetNodeAttribute());
        KFbxDeformer* skinDeformer = manager.CreateKFbxDeformer("Body", "Skin");
        KFbxDeformer* cluster = manager.CreateKFbxDeformer("Bone", "Cluster");
        cluster->SetLink(bone);
        cluster->AddControlPointIndex(2, 0.5);
        cluster->AddControlPointIndex(3, 1.0);
        KgeMatrix44 m;
        m[3][1] = 2;
        cluster->SetMatrix(KFbxDeformer::eTRANSFORM_LINK, m);
        mesh->AddDeformer(skinDeformer);
        mesh->AddDeformer(cluster);
        KFbxShape* smile = manager.CreateKFbxShape();
        smile->InitControlPoints(4);
        // The shape starts as a copy of the mesh's points and then moves only point 2, to (1, 1,
        // 2).
        for (int i = 0; i < 4; ++i) smile->SetControlPointAt(mesh->GetControlPoints()[i], i);
        smile->SetControlPointAt(KgeTVector(1, 1, 2), 2);
        mesh->AddShape(smile, "Smile");
        // A pose named "Bind" holding bone at a matrix whose one set element is 4.
        KFbxPose* pose = manager.CreateKFbxPose("Bind", true);
        KgeMatrix44 p;
        p[3][0] = 4;
        pose->Add(bone, p, true);
        scene->AddPose(pose);
    }

    // A NURBS surface of orders 4 and 3 with 4 open by 5 periodic control points, and a patch of 4
    // Bezier by 3 linear points capped at one end only. The first test looks for "nurb order 4 3"
    // and "patch count 4 3" in the description.
    void AddSurfaces() {
        KFbxNurb* nurb = manager.CreateKFbxNurb();
        nurb->SetOrder(4, 3);
        nurb->InitControlPoints(4, KFbxNurb::eOPEN, 5, KFbxNurb::ePERIODIC);
        AddNode(scene->GetRootNode(), "Sheet", nurb);
        KFbxPatch* patch = manager.CreateKFbxPatch();
        patch->InitControlPoints(4, KFbxPatch::eBEZIER, 3, KFbxPatch::eLINEAR);
        patch->SetVCapped(false, true);
        AddNode(scene->GetRootNode(), "Lid", patch);
    }

    // One user property of each value kind and of each data type the files
    // carry.
    void AddUserProperties() {
        // Creates a property on body and returns it. With a null type the kind argument selects
        // the value kind; otherwise the data type found by name decides and kind is passed as 0.
        auto make = [&](const char* name, const KDataType* type, int kind) {
            KFbxPropertyRef* ref = body->CreateProperty(name, type, kind, type != nullptr, true);
            return ref->GetProperty();
        };
        make("Int", nullptr, eKindInt)->SetValueFromInt(-7);
        make("Bool", nullptr, eKindBool)->SetValueFromBool(true);
        KProperty* d = make("Double", nullptr, eKindDouble);
        d->SetValueFromDouble(0.1);
        // A double with limits, so the minimum and maximum have to be carried as well.
        d->SetLimits(-2.5, 2.5);
        make("Text", nullptr, eKindString)->SetValueFromString("some words");
        make("Chars", nullptr, eKindCharPtr)->SetValueFromString("chars");
        // Only an enum property of the data type Enum carries its list.
        make("Choice", nullptr, eKindEnum)->SetValueFromInt(1);
        // A time value written through KPropertyValue, set to 1.25 seconds in KTime's own units.
        KPropertyValue t(eKindTime);
        t.mTime = Seconds(1.25).Get();
        make("When", nullptr, eKindTime)->Write(t);
        // One set of four values, each exact in binary, feeds the vector and colour kinds and the
        // typed Color and Vector properties.
        const double v[4] = {1.5, -2, 3.25, 1};
        make("Where", nullptr, eKindVector3D)->SetValueFromVector(v);
        make("Tint", nullptr, eKindColorRGB)->SetValueFromVector(v);
        make("TintAlpha", nullptr, eKindColorRGBA)->SetValueFromVector(v);
        make("Real", KDataType::Find("Real"), 0)->SetValueFromDouble(2.5);
        make("Flag", KDataType::Find("Bool"), 0)->SetValueFromBool(true);
        make("Count", KDataType::Find("Integer"), 0)->SetValueFromInt(12);
        make("Hue", KDataType::Find("Color"), 0)->SetValueFromVector(v);
        make("Dir", KDataType::Find("Vector"), 0)->SetValueFromVector(v);
        KProperty* menu = make("Menu", KDataType::Find("Enum"), 0);
        menu->SetValueFromInt(2);
        // The enum value 2 with a list of three entries, "x~y~z".
        menu->GetEnumList(true)->SetText("x~y~z");
        // A user property on the lamp rather than on body. It is the destination of the
        // constraint's PP connection below.
        KProperty* driven =
            lamp->CreateProperty("Driven", nullptr, eKindDouble, false, true)->GetProperty();
        driven->SetValueFromDouble(4);
    }

    // A constraint whose properties link models (OP, PO, PP), a character
    // with link-table fields kept as read, a control set plug under it (OO)
    // and a character pose holding a small pose scene.
    void AddGenericObjects() {
        // The constraint's properties are a plain bool, a typed "Weight", an object-kind property,
        // a typed vector and a user double with limits 0 to 1. The object, vector and user double
        // each serve one of the three links below.
        aim = manager.CreateKFbxGenericObject("Constraint", "Aim", "Aim");
        KFbxGenericObjectProperties& p = aim->GetProperties();
        p.CreateProperty("Active", nullptr, eKindBool, false)->SetValueFromBool(true);
        p.CreateProperty("Weight", KDataType::Find("Weight"), 0, true)->SetValueFromDouble(100);
        KProperty* child =
            p.CreateProperty("Constrained object (Child)", nullptr, eKindObject, false);
        KProperty* offset = p.CreateProperty("Offset", KDataType::Find("Vector"), 0, true);
        KProperty* user = p.CreateProperty("Gain", nullptr, eKindDouble, false, true);
        user->SetValueFromDouble(0.5);
        user->SetLimits(0, 1);
        KeptFields(*aim, "Aim", true);
        // Properties60 is placed after the two kept fields, Type and MultiLayer.
        aim->SetPropertiesPosition(2);
        EXPECT_TRUE(child->ConnectSrc(&body->GetProperties()));                      // OP
        EXPECT_TRUE(offset->ConnectDst(&lamp->GetProperties()));                     // PO
        EXPECT_TRUE(user->ConnectDst(lamp->FindProperty("Driven")->GetProperty()));  // PP
        EXPECT_TRUE(aim->ConnectDst(scene->GetRootNode()));  // OO to the root
        scene->AddGenericObject(aim);

        // The fourth argument gives the name prefix, so the full name reads "Character::Hero" even
        // though the kind is Constraint.
        hero = manager.CreateKFbxGenericObject("Constraint", "Hero", "Character", "Character::");
        hero->GetProperties()
            .CreateProperty("Character.Hips", nullptr, eKindObject, false)
            ->ConnectSrc(&bone->GetProperties());
        KeptFields(*hero, "Character", true);
        hero->SetPropertiesPosition(2);
        // CHARACTERIZE gets 1 and the two LOCK fields get 0, chosen by the first letter of the
        // name.
        for (const char* name : {"CHARACTERIZE", "LOCK_XFORM", "LOCK_PICK"})
            hero->GetFields().Add(name)->AddInt(name[0] == 'C' ? 1 : 0);
        KFbxKeptField* reference = hero->GetFields().Add("REFERENCE");
        reference->AddChild("LINK")->AddString("Model::Bone");
        reference->AddChild("TOFFSETX")->AddDouble(0.5);
        // 2^40 does not fit in 32 bits, so this field value has to keep its 64-bit width through
        // both encodings.
        reference->AddChild("ROTATIONSPACE")->AddInt64(int64_t(1) << 40);
        // A child with an empty block and no values.
        reference->AddChild("POST")->SetHasBlock(true);
        // A kept record of four strings, one of them empty.
        KFbxKeptField* stamp = hero->GetKeptProperties().Add("Property");
        for (const char* v : {"Made", "DateTime", "", "14/10/2011 21:56:51.807"})
            stamp->AddString(v);
        scene->AddGenericObject(hero);

        plug = manager.CreateKFbxGenericObject("ControlSetPlug", "Ctrl", "ControlSetPlug");
        KeptFields(*plug, "ControlSetPlug", true);
        plug->SetPropertiesPosition(2);
        // hero is the source and plug the destination; the file records this as "OO",
        // "Character::Hero", "ControlSetPlug::Ctrl".
        EXPECT_TRUE(hero->ConnectDst(plug));  // OO between two generic objects
        scene->AddGenericObject(plug);

        // The character pose carries its pose scene as kept fields, a nested Model block with its
        // own Version, not as scene nodes. Its Properties60 comes right after Type, at position 1.
        heroPose = manager.CreateKFbxGenericObject("Pose", "HeroPose", "CharacterPose");
        KeptFields(*heroPose, "CharacterPose", false);
        KFbxKeptField* poseScene = heroPose->GetFields().Add("PoseScene");
        poseScene->AddChild("Version")->AddInt(100);
        KFbxKeptField* model = poseScene->AddChild("Model");
        model->AddString("Model::Hips");
        model->AddString("Null");
        model->AddChild("Version")->AddInt(232);
        heroPose->SetPropertiesPosition(1);
        scene->AddGenericObject(heroPose);
    }

    // Adds the Type field naming type and, when multiLayer is set, a MultiLayer field of 0. These
    // are the fields that lead each object's block.
    static void KeptFields(KFbxGenericObject& object, const char* type, bool multiLayer) {
        object.GetFields().Add("Type")->AddString(type);
        if (multiLayer) object.GetFields().Add("MultiLayer")->AddInt(0);
    }

    // Fills every metadata text field, then adds a string property, a kept "Property" record of
    // three strings and an extra field. Each of these is carried by a different part of the
    // SceneInfo block.
    void AddSceneInfo() {
        KFbxSceneInfo* info = manager.CreateKFbxSceneInfo();
        KFbxSceneMetaData& m = info->GetMetaData();
        m.mTitle = "Every kind";
        m.mSubject = "Round trips";
        m.mAuthor = "Tests";
        m.mKeywords = "fbx scene";
        m.mRevision = "rev 3";
        m.mComment = "kept";
        info->CreateProperty("DocumentUrl", nullptr, eKindString, false, false)
            ->GetProperty()
            ->SetValueFromString("/tmp/every.fbx");
        KFbxKeptField* original = info->GetKeptProperties().Add("Property");
        for (const char* v : {"Original", "Compound", ""}) original->AddString(v);
        info->GetFields().Add("Extra")->AddInt(3);
        scene->SetSceneInfo(info);
    }

    // Keys of every interpolation, constant, tangent and weight mode on the
    // body's X translation (a linear key with no tangent mode: the file has
    // none for it; velocities are not in FBX 6 keys), a cubic curve on the constraint's weight and
    // a constant one on the material's diffuse colour.
    void AddTake(const char* name, float value, KTime localStart, KTime localStop,
                 KTime referenceStart, KTime referenceStop) {
        // An ASSERT failing below returns from AddTake only. The scene is still built, but that
        // take lacks its curves and the test fails.
        KFbxTakeInfo info;
        info.mName = name;
        info.mDescription = value > 0 ? "fast" : "";
        info.mLocalTimeSpan.Set(localStart, localStop);
        info.mReferenceTimeSpan.Set(referenceStart, referenceStop);
        scene->SetTakeInfo(info);
        ASSERT_NE(body->CreateTakeNode(name), nullptr);
        ASSERT_TRUE(body->SetCurrentTakeNode(name));
        KFCurve* x = body->GetTransformCurve(KFbxNode::eTranslation, 0, true);
        ASSERT_NE(x, nullptr);
        int k = 0;
        // Key times are 0.125 s apart: key k sits at k/8 s, so the ten keys span 0 to 1.125 s,
        // each with value + k.
        auto at = [&](double s) { return Seconds(s * 0.125); };
        x->KeySet(k++, at(0), value, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_STANDARD);
        x->KeySet(k++, at(1), value + 1, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_NEXT);
        x->KeySet(k++, at(2), value + 2, KFCURVE_INTERPOLATION_LINEAR, 0);
        x->KeySet(k++, at(3), value + 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO);
        x->KeySet(k++, at(4), value + 4, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 0.5f,
                  -0.25f);
        x->KeySet(k++, at(5), value + 5, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER_BREAK,
                  1.0f, 2.0f);
        // A TCB key with tension, continuity and bias set.
        x->KeySetTCB(k++, at(6), value + 6, 0.25f, -0.5f, 0.75f);
        // Weighted tangents: the right weight is 0.25 and the next key's left weight is 0.75.
        x->KeySet(k++, at(7), value + 7, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 0.0f,
                  0.0f, KFCURVE_WEIGHTED_RIGHT | KFCURVE_WEIGHTED_NEXT_LEFT, 0.25f, 0.75f);
        // Only the right side is weighted here.
        x->KeySet(k++, at(8), value + 8, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_USER, 0.25f,
                  0.0f, KFCURVE_WEIGHTED_RIGHT, 0.5f);
        x->KeySet(k++, at(9), value + 9, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGENT_AUTO_BREAK,
                  0.0f, 0.0f);
        // Non-default extrapolation before the first key, and a post-extrapolation count of 3.
        x->SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
        x->SetPostExtrapolationCount(3);
        // The constraint's weight, animated through a curve node of its own.
        KFbxTakeNode* take = aim->AddTakeNode(name);
        ASSERT_NE(take, nullptr);
        // A curve node named "Weight" of data type Weight, added under the take's root node. It
        // gets two keys: 100 at 0 s and value·10 at 1 s, which is 0 in "Walk cycle 1" and 50 in
        // "Run".
        auto* weight = KNew<KFCurveNode>("Weight", KDataType::Find("Weight"));
        ASSERT_TRUE(take->GetKFCurveNode()->Add(weight));
        KFCurve* w = weight->CreateCurve();
        w->KeySet(0, Seconds(0), 100, KFCURVE_INTERPOLATION_LINEAR, 0);
        w->KeySet(1, Seconds(1), value * 10, KFCURVE_INTERPOLATION_CUBIC);
        // The property is flagged animated to match its curve.
        aim->GetProperties().FindProperty("Weight")->SetFlag(ePropertyStateAnimated, true);
    }
};

// Reads one file into a scene of its own manager and keeps what the tests check: the last error
// detail when opening or reading fails, the mend count and the last mend message.
struct ReadBack {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    std::string error;
    int mends = 0;
    std::string lastMend;

    explicit ReadBack(const std::string& path) {
        KFbxReaderFbx6 reader(manager);
        bool ok = reader.FileOpen(path.c_str());
        // When FileOpen fails, options stay null and Read is skipped through the &&.
        KStreamOptions* options = ok ? reader.GetReadOptions() : nullptr;
        ok = ok && reader.Read(*scene, options);
        if (!ok) error = reader.GetError().GetLastErrorDetail();
        mends = reader.GetMendCount();
        lastMend = reader.GetLastMend();
        reader.FileClose();
    }
};

// Writes scene with the FBX 6 writer in the given mode; tune, when given, changes the options
// first. FileClose sits before "&& ok" so it runs even when creating or writing failed. The result
// is true only if all three steps succeed. The options are deleted here since the writer hands
// them out.
bool Write(KFbxSdkManager& manager, KFbxScene& scene, int mode, const std::string& path,
           void (*tune)(KStreamOptionsFbx&) = nullptr) {
    KFbxWriterFbx6 writer(manager, mode);
    KStreamOptions* options = writer.GetWriteOptions();
    if (tune) tune(*static_cast<KStreamOptionsFbx*>(options));
    bool ok = writer.FileCreate(path.c_str()) && writer.Write(scene, options);
    ok = writer.FileClose() && ok;
    KDelete(options);
    return ok;
}

// Every section of the file as text, the creation time stamps left out.
std::string WholeDump(const std::string& path) {
    // Dumps each section as text through DumpText. Lines starting at "CreationTime:" are cut up
    // to, but not including, their newline, so two files written at different moments can compare
    // equal. The search resumes at the same position because the text after it has moved. A
    // section that will not open ends the dump with a marker.
    KFbx f;
    if (!f.ProjectOpen(path.c_str())) return "<open failed>";
    std::string all;
    for (int s = 0; s < f.ProjectGetSectionCount(); ++s) {
        if (!f.ProjectOpenSection(s)) return all + "<no section>";
        std::string text = DumpText(f);
        size_t at = 0;
        while ((at = text.find("CreationTime:", at)) != std::string::npos) {
            size_t end = text.find('\n', at);
            text.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        all += "== section " + std::to_string(s) + "\n" + text;
    }
    return all;
}

// ASCII files carry numbers with 15 significant digits (as %.15g), binary
// files exactly.
struct ModeCase {
    // digits is the precision the descriptions are compared at: 17 lets a binary double be
    // compared in full, and 15 matches the text of ASCII files.
    const char* name;
    int mode;
    int digits;
};
const ModeCase kModes[] = {{"binary", KFbxWriter::eBINARY, 17}, {"ascii", KFbxWriter::eASCII, 15}};

// First checks that the description itself shows each kind of content, so a partial description
// cannot pass the comparison by accident. Then, in each encoding, it writes the scene, reads it
// back with no mends and compares descriptions at that encoding's digits.
TEST(KFbxRoundTrip, EveryKindReadsBackTheSameInBothEncodings) {
    EveryKind s;
    const std::string before = Describe(*s.scene);
    // The description sees what the test built.
    for (const char* needle :
         {"generic 0 Constraint \"Constraint::Aim\"", "generic 0 Constraint \"Character::Hero\"",
          "generic 1 ControlSetPlug", "generic 2 Pose \"Pose::HeroPose\"", "scene info", "Shape",
          "nurb order 4 3", "patch count 4 3", "shape \"Smile\"", "Cluster"})
        EXPECT_NE(before.find(needle), std::string::npos) << needle;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        const std::string path = TempPath(std::string(m.name) + ".fbx");
        ASSERT_TRUE(Write(s.manager, *s.scene, m.mode, path));
        ReadBack r(path);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.mends, 0) << r.lastMend;
        EXPECT_EQ(Describe(*r.scene, m.digits), Describe(*s.scene, m.digits));
        remove(path.c_str());
    }
}

// Writes the scene, reads it, writes what was read and compares the two dumps with time stamps
// removed. The needles then confirm the compared text holds shapes, generic objects, the scene
// information and each connection type, so the equality is not between two files that both lack
// them.
TEST(KFbxRoundTrip, WritingWhatWasReadGivesTheSameFile) {
    EveryKind s;
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        const std::string first = TempPath(std::string(m.name) + "_1.fbx");
        const std::string second = TempPath(std::string(m.name) + "_2.fbx");
        ASSERT_TRUE(Write(s.manager, *s.scene, m.mode, first));
        ReadBack r(first);
        ASSERT_EQ(r.error, "");
        ASSERT_TRUE(Write(r.manager, *r.scene, m.mode, second));
        const std::string a = WholeDump(first), b = WholeDump(second);
        EXPECT_EQ(a, b);
        // Shapes, generic objects, the scene information and their take
        // curves are in the file compared.
        for (const char* needle :
             {"Shape: \"Smile\"", "Constraint: \"Constraint::Aim\", \"Aim\"",
              "Constraint: \"Character::Hero\", \"Character\"",
              "ControlSetPlug: \"ControlSetPlug::Ctrl\"",
              "Pose: \"Pose::HeroPose\", \"CharacterPose\"",
              "SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\"",
              "Constraint: \"Constraint::Aim\" {",
              "Connect: \"OP\", \"Model::Body\", \"Constraint::Aim\", \"Constrained object "
              "(Child)\"",
              "Connect: \"PO\", \"Constraint::Aim\", \"Offset\", \"Model::Lamp\"",
              "Connect: \"PP\", \"Constraint::Aim\", \"Gain\", \"Model::Lamp\", \"Driven\"",
              "Connect: \"OO\", \"Constraint::Aim\", \"Model::Scene\"",
              "Connect: \"OO\", \"Character::Hero\", \"ControlSetPlug::Ctrl\""})
            EXPECT_NE(a.find(needle), std::string::npos) << needle;
        remove(first.c_str());
        remove(second.c_str());
    }
}

// The generic objects and the scene information from a description: from
// the first generic object to the current take.
std::string GenericPart(const std::string& description) {
    // "generic " marks the first generic object and "current take" ends the part. When "current
    // take" is missing, to is npos and substr keeps the rest of the description; when "generic "
    // is missing, the result is empty.
    const size_t from = description.find("generic ");
    const size_t to = description.find("current take");
    return from == std::string::npos ? "" : description.substr(from, to - from);
}

// The importer picks the reader from the file, so FBX 5 and FBX 6 files each go through their own
// reader. The file's major version goes to *major, and the part is described at 15 digits.
std::string ImportGenericPart(const std::string& path, int* major) {
    KFbxSdkManager manager;
    KFbxImporter* importer = CreateKFbxImporter(manager);
    KFbxScene* scene = manager.CreateKFbxScene();
    if (!importer->Initialize(path.c_str()) || !importer->Import(*scene))
        return std::string("<import failed: ") + importer->GetError().GetLastErrorDetail() + ">";
    int minor = 0, revision = 0;
    importer->GetFileVersion(*major, minor, revision);
    return GenericPart(Describe(*scene, 15));
}

// Characters, constraints, control sets, character poses and the scene
// information written in the version 5 layout read back (through the FBX 5
// reader) as from an FBX 6 file: records, typed properties, kept property
// records, fields, connections and take curves.
TEST(KFbxRoundTrip, GenericObjectsAndSceneInfoSurviveTheVersion5Layout) {
    // expected is the FBX 6 ASCII file as imported. The FBX 5 files of both encodings are compared
    // to it at 15 digits, so binary doubles are checked only to ASCII precision here.
    EveryKind s;
    const std::string six = TempPath("generic6.fbx"), five = TempPath("generic5.fbx");
    ASSERT_TRUE(Write(s.manager, *s.scene, KFbxWriter::eASCII, six));
    int major = 0;
    std::string expected = ImportGenericPart(six, &major);
    // The lamp's "Driven" is a user property of a model, which the older
    // property form cannot bring back; the connection to it goes with it.
    const std::string toUserProperty = "  connection Constraint::Aim.Gain -> Model::Lamp.Driven\n";
    // Asserting the line is present makes the erase below cut exactly that line.
    const size_t at = expected.find(toUserProperty);
    ASSERT_NE(at, std::string::npos);
    expected.erase(at, toUserProperty.size());
    ASSERT_NE(expected.find("generic 0 Constraint \"Character::Hero\""), std::string::npos)
        << expected;
    ASSERT_NE(expected.find("scene info"), std::string::npos);
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        // KFbxWriterFbx, not the FBX 6 writer, writes the version 5 layout. The same path is
        // overwritten in each encoding.
        KFbxWriterFbx writer(s.manager, m.mode);
        KStreamOptions* options = writer.GetWriteOptions();
        ASSERT_TRUE(writer.FileCreate(five.c_str()) && writer.Write(*s.scene, options));
        ASSERT_TRUE(writer.FileClose());
        KDelete(options);
        std::string got = ImportGenericPart(five, &major);
        // A major version of 5 shows the importer went through the FBX 5 reader.
        EXPECT_EQ(major, 5);
        EXPECT_EQ(got, expected);
    }
    remove(six.c_str());
    remove(five.c_str());
}

}  // namespace

// ---- Files with generic objects, written by other software ----

namespace {

// The header each Fixture puts before its body, declaring version 6100.
const char* const kHeader =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n    FBXHeaderVersion: 1003\n    FBXVersion: 6100\n}\n";

// Objects of the characters, constraints and control-sets family as a
// character tool lays them out, with the scene information, connections of
// every type (one to an object the file does not have) and a take animating
// the constraint.
const char* const kGenericFile = R"(Objects:  {
    Model: "Model::Hips", "Null" {
        Version: 232
    }
    Model: "Model::Hand", "Null" {
        Version: 232
        Properties60:  {
            Property: "Reach", "double", "U", 0.5, 0, 1
        }
    }
    SceneInfo: "SceneInfo::GlobalInfo", "UserData" {
        Type: "UserData"
        Version: 100
        MetaData:  {
            Version: 100
            Title: "Walker"
            Subject: ""
            Author: "Someone"
            Keywords: ""
            Revision: ""
            Comment: "kept"
        }
        Properties60:  {
            Property: "DocumentUrl", "KString", "", "C:\walker.fbx"
            Property: "Original", "Compound", ""
            Property: "Original|DateTime_GMT", "DateTime", "", "14/10/2011 21:56:51.807"
        }
    }
    Pose: "Pose::HeroPose", "CharacterPose" {
        Type: "CharacterPose"
        PoseScene:  {
            Version: 100
            Model: "Model::Hips", "Null" {
                Version: 232
                Properties60:  {
                    Property: "Lcl Translation", "Lcl Translation", "A", 0, 90, 0
                }
            }
        }
    }
    ControlSetPlug: "ControlSetPlug::Ctrl", "ControlSetPlug" {
        Type: "ControlSetPlug"
        MultiLayer: 0
        Properties60:  {
        }
    }
    Constraint: "Constraint::Aim", "Aim" {
        Type: "Aim"
        MultiLayer: 0
        Properties60:  {
            Property: "Active", "bool", "", 1
            Property: "Weight", "Weight", "A+", 100
            Property: "Constrained Object", "object", ""
            Property: "Aim At Object", "object", ""
            Property: "Gain", "double", "U", 0.25, 0, 2
        }
    }
    Constraint: "Character::Hero", "Character" {
        Type: "Character"
        MultiLayer: 0
        Properties60:  {
            Property: "HipsLink", "object", ""
        }
        CHARACTERIZE: 1
        LOCK_XFORM: 0
        LOCK_PICK: 0
        REFERENCE:  {
            LINK: "Model::Hips"
            TOFFSETX: 0.5
            TOFFSETY: -12
        }
        HIPS:  {
            LINK: "Model::Hips"
        }
        PROPS:  {
        }
    }
    Actor: "Actor::Stranger", "Actor" {
        Type: "Actor"
    }
}
Connections:  {
    Connect: "OO", "Model::Hips", "Model::Scene"
    Connect: "OO", "Model::Hand", "Model::Hips"
    Connect: "OP", "Model::Hips", "Character::Hero", "HipsLink"
    Connect: "OP", "Model::Hand", "Constraint::Aim", "Constrained Object"
    Connect: "OP", "Model::Nowhere", "Constraint::Aim", "Aim At Object"
    Connect: "PP", "Constraint::Aim", "Gain", "Model::Hand", "Reach"
    Connect: "PO", "Constraint::Aim", "Weight", "Model::Hand"
    Connect: "OO", "Character::Hero", "ControlSetPlug::Ctrl"
    Connect: "OO", "Pose::HeroPose", "Character::Hero"
    Connect: "OO", "Constraint::Aim", "Constraint::Ghost"
}
Takes:  {
    Current: "Take 001"
    Take: "Take 001" {
        FileName: "Take_001.tak"
        LocalTime: 0,46186158000
        ReferenceTime: -46186158000,92372316000
        Constraint: "Constraint::Aim" {
            Version: 1.1
            Channel: "Weight" {
                Default: 100
                KeyVer: 4005
                KeyCount: 2
                Key: 0,100,L,46186158000,50,L
                Color: 1,1,1
            }
        }
        Constraint: "Constraint::Missing" {
            Version: 1.1
        }
    }
}
)";

// Keeps the text the reader parses from memory as a member, so its buffer lives as long as the
// reader. manager is declared before reader and scene, which are both built from it.
struct Fixture {
    std::string text;
    KFbxSdkManager manager;
    KFbxReaderFbx6 reader{manager};
    KFbxScene* scene = manager.CreateKFbxScene();
    KStreamOptionsFbx* options = nullptr;

    explicit Fixture(const std::string& body) : text(std::string(kHeader) + body) {}
    // Opens the text from memory, takes the reader's options, lets tune change them and reads.
    // Returns false as soon as any step fails; options stay null if that step was the one to fail.
    bool Read(void (*tune)(KStreamOptionsFbx&) = nullptr) {
        if (!reader.FileOpenMemory(text.data(), text.size())) return false;
        options = reader.GetReadOptions(false);
        if (!options) return false;
        if (tune) tune(*options);
        return reader.Read(*scene, options);
    }
    // A linear search of one family by full name; returns null when nothing matches.
    KFbxGenericObject* Find(int family, const char* fullName) {
        for (int i = 0; i < scene->GetGenericObjectCount(family); ++i)
            if (std::string(scene->GetGenericObject(family, i)->GetFullName()) == fullName)
                return scene->GetGenericObject(family, i);
        return nullptr;
    }
};

TEST(KFbxGenericObjects, ReadFromAFileWithTheirPropertiesFieldsAndConnections) {
    Fixture f(kGenericFile);
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    using G = KFbxGenericObject;
    // Hero is a character yet counts in the constraint family, so that family holds two objects.
    // The actor belongs to no family and counts nowhere.
    EXPECT_EQ(f.scene->GetGenericObjectCount(G::eCONSTRAINT), 2);
    EXPECT_EQ(f.scene->GetGenericObjectCount(G::eCONTROL_SET_PLUG), 1);
    EXPECT_EQ(f.scene->GetGenericObjectCount(G::eCHARACTER_POSE), 1);
    KFbxGenericObject* aim = f.Find(G::eCONSTRAINT, "Constraint::Aim");
    KFbxGenericObject* hero = f.Find(G::eCONSTRAINT, "Character::Hero");
    KFbxGenericObject* ctrl = f.Find(G::eCONTROL_SET_PLUG, "ControlSetPlug::Ctrl");
    KFbxGenericObject* pose = f.Find(G::eCHARACTER_POSE, "Pose::HeroPose");
    ASSERT_TRUE(aim && hero && ctrl && pose);
    EXPECT_STREQ(aim->GetKindName(), "Constraint");
    EXPECT_STREQ(aim->GetSubType(), "Aim");
    EXPECT_FALSE(aim->IsCharacter());
    EXPECT_TRUE(hero->IsCharacter());
    EXPECT_STREQ(hero->GetNameOnly().Buffer(), "Hero");
    EXPECT_STREQ(pose->GetKindName(), "Pose");

    // Properties, user properties with their limits, and the animated flag.
    KProperty* weight = aim->GetProperties().FindProperty("Weight");
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->GetValueAsDouble(), 100.0);
    EXPECT_TRUE(weight->IsAnimated());
    KProperty* gain = aim->GetProperties().FindProperty("Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(gain->IsUserDefined());
    // The maximum comes from the last value of Gain's Property line: 0.25, 0, 2.
    EXPECT_EQ(gain->GetMaximum(), 2.0);

    // The fields around Properties60, in order, with their blocks.
    EXPECT_EQ(hero->GetPropertiesPosition(), 2);
    ASSERT_EQ(hero->GetFields().GetCount(), 8);
    KFbxKeptField* reference = hero->GetFields().Get(5);
    EXPECT_STREQ(reference->GetName(), "REFERENCE");
    ASSERT_EQ(reference->GetChildren().GetCount(), 3);
    EXPECT_STREQ(reference->GetChildren().Get(0)->GetValue(0)->mBytes, "Model::Hips");
    EXPECT_EQ(reference->GetChildren().Get(1)->GetValue(0)->mDouble, 0.5);
    // TOFFSETY's -12 is read as an integer, unlike TOFFSETX's 0.5.
    EXPECT_EQ(reference->GetChildren().Get(2)->GetValue(0)->mInteger, -12);
    EXPECT_TRUE(hero->GetFields().Get(7)->HasBlock());
    // The pose's fields are Type and PoseScene with no Properties60 block, so its position is 2,
    // after both fields.
    EXPECT_EQ(pose->GetPropertiesPosition(), 2);  // none in the block: at the end

    // Connections of every type; the one to a missing object is left out, and
    // so is the object link to it and the take of a missing constraint.
    KFbxNode* hips = f.manager.FindNode("Hips");
    KFbxNode* hand = f.manager.FindNode("Hand");
    ASSERT_TRUE(hips && hand);
    EXPECT_TRUE(
        hero->GetProperties().FindProperty("HipsLink")->IsConnectedSrc(&hips->GetProperties()));
    EXPECT_TRUE(aim->GetProperties()
                    .FindProperty("Constrained Object")
                    ->IsConnectedSrc(&hand->GetProperties()));
    // "Aim At Object" was linked only from Model::Nowhere, so it has no source.
    EXPECT_EQ(aim->GetProperties().FindProperty("Aim At Object")->GetSrcCount(), 0);
    EXPECT_TRUE(gain->IsConnectedDst(hand->GetProperties().FindProperty("Reach")));
    EXPECT_TRUE(weight->IsConnectedDst(&hand->GetProperties()));
    EXPECT_TRUE(hero->IsConnectedDst(ctrl));
    EXPECT_TRUE(pose->IsConnectedDst(hero));
    // The file names three objects it does not have: Model::Nowhere, Constraint::Ghost and
    // Constraint::Missing. Three mends are expected.
    EXPECT_EQ(f.reader.GetMendCount(), 3) << f.reader.GetLastMend();

    // The constraint's take, its channel typed by the property it animates.
    ASSERT_GE(aim->FindTakeNode("Take 001"), 0);
    KFCurveNode* channel =
        aim->GetTakeNode(aim->FindTakeNode("Take 001"))->GetKFCurveNode()->FindChild("Weight");
    ASSERT_NE(channel, nullptr);
    // The channel is typed by the "Weight" property it animates; the take block itself gives no
    // type.
    EXPECT_EQ(channel->GetDataType(), KDataType::Find("Weight"));
    ASSERT_NE(channel->GetCurve(), nullptr);
    EXPECT_EQ(channel->GetCurve()->KeyGetCount(), 2);

    // The scene information, with the records of types no property holds.
    KFbxSceneInfo* info = f.scene->GetSceneInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetFullName(), "SceneInfo::GlobalInfo");
    EXPECT_STREQ(info->GetMetaData().mTitle.Buffer(), "Walker");
    EXPECT_STREQ(info->GetMetaData().mComment.Buffer(), "kept");
    // The raw string holds one backslash, as does this escaped literal.
    EXPECT_STREQ(info->GetProperties().FindProperty("DocumentUrl")->GetValueAsString().Buffer(),
                 "C:\\walker.fbx");
    // DocumentUrl becomes a property. The Compound and DateTime records are kept as records, and
    // the DateTime value is the fourth value of the second record.
    ASSERT_EQ(info->GetKeptProperties().GetCount(), 2);
    EXPECT_STREQ(info->GetKeptProperties().Get(1)->GetValue(3)->mBytes, "14/10/2011 21:56:51.807");

    // The take keeps its spans.
    KFbxTakeInfo* take = f.scene->GetTakeInfo("Take 001");
    ASSERT_NE(take, nullptr);
    // Both spans are parsed from the "start,stop" pairs of LocalTime and ReferenceTime.
    ASSERT_TRUE(take->mLocalTimeSpan.mSet && take->mReferenceTimeSpan.mSet);
    EXPECT_EQ(take->mLocalTimeSpan.mStop.Get(), 46186158000);
    EXPECT_EQ(take->mReferenceTimeSpan.mStart.Get(), -46186158000);
}

TEST(KFbxGenericObjects, AFileWithThemWritesBackWithThemInBothEncodings) {
    // Reads the file, then in each encoding writes it, reads it back, compares descriptions,
    // writes again and compares dumps. The needles check definition counts, the field order before
    // REFERENCE, a kept record, connections and take spans written with ", " between the numbers.
    Fixture f(kGenericFile);
    ASSERT_TRUE(f.Read()) << f.reader.GetError().GetLastErrorDetail();
    for (const ModeCase& m : kModes) {
        SCOPED_TRACE(m.name);
        const std::string first = TempPath(std::string("generic_") + m.name + "_1.fbx");
        const std::string second = TempPath(std::string("generic_") + m.name + "_2.fbx");
        ASSERT_TRUE(Write(f.manager, *f.scene, m.mode, first));
        ReadBack r(first);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(Describe(*r.scene, m.digits), Describe(*f.scene, m.digits));
        ASSERT_TRUE(Write(r.manager, *r.scene, m.mode, second));
        const std::string a = WholeDump(first);
        EXPECT_EQ(a, WholeDump(second));
        for (const char* needle :
             {"ObjectType: \"SceneInfo\" {\n        Count: 1",
              "ObjectType: \"Pose\" {\n        Count: 1",
              "ObjectType: \"ControlSetPlug\" {\n        Count: 1",
              "ObjectType: \"Constraint\" {\n        Count: 2",
              "        CHARACTERIZE: 1\n        LOCK_XFORM: 0\n        LOCK_PICK: 0\n        "
              "REFERENCE: {",
              "Property: \"Original|DateTime_GMT\", \"DateTime\", \"\", \"14/10/2011 "
              "21:56:51.807\"",
              "Connect: \"OP\", \"Model::Hips\", \"Character::Hero\", \"HipsLink\"",
              "Connect: \"OO\", \"Pose::HeroPose\", \"Character::Hero\"",
              "LocalTime: 0, 46186158000\n        ReferenceTime: -46186158000, 92372316000"})
            EXPECT_NE(a.find(needle), std::string::npos) << needle;
        // Nothing of kinds outside the family (the actor) is written.
        EXPECT_EQ(a.find("Actor::Stranger"), std::string::npos);
        // Only binary dumps are checked for these definition lines and for a Summary block in
        // section 1.
        if (m.mode == KFbxWriter::eBINARY) {
            EXPECT_NE(a.find("Character: 1\n        Actor: 0\n        Constraint: 1"),
                      std::string::npos);
            EXPECT_NE(a.find("Summary: {", a.find("== section 1")), std::string::npos);
        }
        remove(first.c_str());
        remove(second.c_str());
    }
}

}  // namespace

// ---- Layouts, options, spans and hostile blocks ----

namespace {

// A constraint and a character made through the toolkit with no layout of
// their own, a control set plug and a character pose.
struct Family {
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();

    // Objects made with no kept fields and no properties position, plus a take that has only a
    // name.
    Family() {
        KFbxNode* node = manager.CreateKFbxNode("Target");
        node->SetNodeAttribute(manager.CreateKFbxNull());
        scene->GetRootNode()->AddChild(node);
        KFbxGenericObject* aim = manager.CreateKFbxGenericObject("Constraint", "Aim", "Aim");
        aim->GetProperties().CreateProperty("Active", nullptr, eKindBool, false);
        scene->AddGenericObject(aim);
        scene->AddGenericObject(manager.CreateKFbxGenericObject("Constraint", "Hero", "Character"));
        scene->AddGenericObject(
            manager.CreateKFbxGenericObject("ControlSetPlug", "Ctrl", "ControlSetPlug"));
        scene->AddGenericObject(manager.CreateKFbxGenericObject("Pose", "Still", "CharacterPose"));
        KFbxTakeInfo take;
        take.mName = "Still";
        scene->SetTakeInfo(take);
    }
};

// Writes the family, dumps the file and removes it. On a write failure it returns "<write
// failed>", which makes every needle search fail.
std::string WrittenDump(Family& s, int mode, const char* name,
                        void (*tune)(KStreamOptionsFbx&) = nullptr) {
    const std::string path = TempPath(name);
    if (!Write(s.manager, *s.scene, mode, path, tune)) return "<write failed>";
    std::string dump = WholeDump(path);
    remove(path.c_str());
    return dump;
}

// Checks the blocks the writer gives each object when none was kept. The constraint and the
// character get Type and MultiLayer first, then Properties60; the character's three fields follow,
// with CHARACTERIZE at 1. The pose has no MultiLayer.
TEST(KFbxGenericObjects, ObjectsWithoutALayoutOfTheirOwnTakeTheDefaultOne) {
    Family s;
    const std::string a = WrittenDump(s, KFbxWriter::eBINARY, "layout.fbx");
    for (const char* needle :
         {"    Constraint: \"Constraint::Aim\", \"Aim\" {\n        Type: \"Aim\"\n"
          "        MultiLayer: 0\n        Properties60: {\n"
          "            Property: \"Active\", \"bool\", \"\", 0\n        }\n    }",
          "    Constraint: \"Character::Hero\", \"Character\" {\n        Type: \"Character\"\n"
          "        MultiLayer: 0\n        Properties60: {\n        }\n        CHARACTERIZE: 1\n"
          "        LOCK_XFORM: 0\n        LOCK_PICK: 0\n    }",
          "    ControlSetPlug: \"ControlSetPlug::Ctrl\", \"ControlSetPlug\" {\n"
          "        Type: \"ControlSetPlug\"\n        MultiLayer: 0\n",
          "    Pose: \"Pose::Still\", \"CharacterPose\" {\n        Type: \"CharacterPose\"\n"
          "        Properties60: {\n        }\n    }",
          "ObjectType: \"Constraint\" {\n        Count: 2",
          // Objects in the writer's order: poses, then control set plugs,
          // constraints and characters last.
          "Character: 1\n        Actor: 0\n        Constraint: 1"})
        EXPECT_NE(a.find(needle), std::string::npos) << needle;
    // Object order in the file: the pose before the plug, and the plug before the constraint.
    EXPECT_LT(a.find("Pose: \"Pose::Still\""), a.find("ControlSetPlug: \"ControlSetPlug::Ctrl\""));
    EXPECT_LT(a.find("ControlSetPlug: \"ControlSetPlug::Ctrl\", \"ControlSetPlug\" {"),
              a.find("Constraint: \"Constraint::Aim\", \"Aim\" {"));
    // Definitions: the character pose counts as a pose; no scene information.
    EXPECT_NE(a.find("ObjectType: \"Pose\" {\n        Count: 1"), std::string::npos);
    EXPECT_EQ(a.find("ObjectType: \"SceneInfo\""), std::string::npos);
    // A take without spans of its own gets those of its keys (none here).
    EXPECT_NE(a.find("LocalTime: 0, 0\n        ReferenceTime: 0, 0"), std::string::npos);
}

// eCharacters off leaves out the character, the plug and the character pose, but not the Aim
// constraint. eConstraints off leaves out Aim but keeps the character, which goes only with
// eCharacters.
TEST(KFbxGenericObjects, OptionsLeaveOutCharactersAndConstraints) {
    Family s;
    const std::string noCharacters = WrittenDump(
        s, KFbxWriter::eASCII, "nochar.fbx",
        [](KStreamOptionsFbx& o) { o.SetOption(KStreamOptionsFbx::eCharacters, false); });
    EXPECT_NE(noCharacters.find("Constraint::Aim"), std::string::npos);
    for (const char* gone : {"Character::Hero", "ControlSetPlug::Ctrl", "Pose::Still"})
        EXPECT_EQ(noCharacters.find(gone), std::string::npos) << gone;
    const std::string noConstraints = WrittenDump(
        s, KFbxWriter::eASCII, "noconstraint.fbx",
        [](KStreamOptionsFbx& o) { o.SetOption(KStreamOptionsFbx::eConstraints, false); });
    EXPECT_EQ(noConstraints.find("Constraint::Aim"), std::string::npos);
    EXPECT_NE(noConstraints.find("Character::Hero"), std::string::npos);

    // Reading: the same switches leave the objects unread.
    Fixture f(kGenericFile);
    // The same two switches, both off, applied to reading kGenericFile.
    ASSERT_TRUE(f.Read([](KStreamOptionsFbx& o) {
        o.SetOption(KStreamOptionsFbx::eConstraints, false);
        o.SetOption(KStreamOptionsFbx::eCharacters, false);
    })) << f.reader.GetError().GetLastErrorDetail();
    // Every family from 0 to eFAMILY_COUNT - 1 must be empty.
    for (int family = 0; family < KFbxGenericObject::eFAMILY_COUNT; ++family)
        EXPECT_EQ(f.scene->GetGenericObjectCount(family), 0);
}

TEST(KFbxGenericObjects, HostileBlocksAreReadSafely) {
    // A binary file (names an ASCII file cannot carry) with a field no file
    // could write back, a second scene information, a connection and a take
    // naming objects that are not there, and deep blocks in a constraint.
    Bytes bytes = WriteMemory(true, [](KFbx& f) {
        f.FieldWriteBegin("Objects");
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Constraint");
        f.FieldWriteString("Constraint::Odd");
        f.FieldWriteString("Odd");
        f.FieldWriteBlockBegin();
        f.FieldWriteI("bad{name}", 1);
        f.FieldWriteI("Good", 2);
        f.FieldWriteBegin("Deep");
        f.FieldWriteBlockBegin();
        // Twenty Level fields, each holding its index and opening a block; the next loop closes
        // them in reverse.
        for (int i = 0; i < 20; ++i) {
            f.FieldWriteBegin("Level");
            f.FieldWriteInt(i);
            f.FieldWriteBlockBegin();
        }
        for (int i = 0; i < 20; ++i) {
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        }
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        for (const char* name : {"SceneInfo::First", "SceneInfo::Second"}) {
            f.FieldWriteBegin("SceneInfo");
            f.FieldWriteString(name);
            f.FieldWriteString("UserData");
            f.FieldWriteBlockBegin();
            f.FieldWriteBlockEnd();
            f.FieldWriteEnd();
        }
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
        f.FieldWriteBegin("Connections");
        f.FieldWriteBlockBegin();
        f.FieldWriteBegin("Connect");
        for (const char* v : {"PP", "Constraint::Odd", "Nothing", "Model::Gone", "Else"})
            f.FieldWriteString(v);
        f.FieldWriteEnd();
        f.FieldWriteBegin("Connect");
        for (const char* v : {"OO", "Constraint::Odd"}) f.FieldWriteString(v);  // one end only
        f.FieldWriteEnd();
        f.FieldWriteBlockEnd();
        f.FieldWriteEnd();
    });
    ASSERT_FALSE(bytes.empty());
    KFbxSdkManager manager;
    KFbxScene* scene = manager.CreateKFbxScene();
    KFbxReaderFbx6 reader(manager);
    ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()));
    ASSERT_TRUE(reader.Read(*scene, reader.GetReadOptions(false)))
        << reader.GetError().GetLastErrorDetail();
    ASSERT_EQ(scene->GetGenericObjectCount(KFbxGenericObject::eCONSTRAINT), 1);
    KFbxGenericObject* odd = scene->GetGenericObject(KFbxGenericObject::eCONSTRAINT, 0);
    // "bad{name}" is dropped, leaving Good and Deep.
    ASSERT_EQ(odd->GetFields().GetCount(), 2);
    EXPECT_STREQ(odd->GetFields().Get(0)->GetName(), "Good");
    const KFbxKeptField* level = odd->GetFields().Get(1);
    int depth = 0;
    // Walks down from Deep through single children. The innermost Level has none, so twenty steps
    // are counted, one per Level.
    while (level->GetChildren().GetCount() == 1) {
        level = level->GetChildren().Get(0);
        ++depth;
    }
    EXPECT_EQ(depth, 20);
    ASSERT_NE(scene->GetSceneInfo(), nullptr);
    // Only the first SceneInfo is kept.
    EXPECT_STREQ(scene->GetSceneInfo()->GetFullName(), "SceneInfo::First");
    // The field, the second scene information and both connections.
    EXPECT_EQ(reader.GetMendCount(), 4) << reader.GetLastMend();
    // What was read writes in both encodings and reads again.
    for (const ModeCase& m : kModes) {
        const std::string path = TempPath(std::string("hostile_") + m.name);
        ASSERT_TRUE(Write(manager, *scene, m.mode, path)) << m.name;
        ReadBack r(path);
        EXPECT_EQ(r.error, "") << m.name;
        EXPECT_EQ(Describe(*r.scene, m.digits), Describe(*scene, m.digits)) << m.name;
        remove(path.c_str());
    }
}

TEST(KFbxGenericObjects, BlocksNestedBeyondTheLimitFailAsCorrupted) {
    // Each "Level: {" opens one more block inside the Constraint inside Objects, so nesting
    // reaches at least four levels past kMaxNesting. The read must fail with eFileCorrupted rather
    // than yield a scene.
    std::string body = "Objects:  {\n    Constraint: \"Constraint::Deep\", \"Deep\" {\n";
    for (int i = 0; i < KFbx::kMaxNesting + 4; ++i) body += "Level: {\n";
    for (int i = 0; i < KFbx::kMaxNesting + 4; ++i) body += "}\n";
    body += "    }\n}\n";
    Fixture f(body);
    EXPECT_FALSE(f.Read());
    EXPECT_EQ(f.reader.GetError().GetLastErrorID(), KFbxReader::eFileCorrupted);
}

}  // namespace
