/*
 * Tests for the geometry base through a mesh: its numbered error table, the material, texture,
 * link and deformer lists, and blend shapes. Each failing call returns -1, null, false or zero and
 * sets a last error, which ExpectError reads and then clears. A shape added to a mesh also gets an
 * animatable property and a "<name> (Shape)" channel in every take of the node holding the mesh,
 * takes made later included. Removing the shape removes both.
 */
#include "scene/kfbxgeometry.h"

#include <gtest/gtest.h>

#include "animation/kfcurve.h"
#include "animation/kfcurvenode.h"
#include "model/kdatatype.h"
#include "scene/kfbxdeformer.h"
#include "scene/kfbxlink.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxmesh.h"
#include "scene/kfbxnode.h"
#include "scene/kfbxshape.h"
#include "scene/kfbxtexture.h"

namespace {

using G = KFbxGeometry;

// Clearing after the check keeps a stale error from satisfying the next check.
void ExpectError(KFbxGeometry& g, int code, const char* text) {
    EXPECT_EQ(g.GetError().GetLastErrorID(), code);
    EXPECT_STREQ(g.GetError().GetLastErrorString(), text);
    g.GetError().ClearLastError();
}

TEST(KFbxGeometry, ErrorTable) {
    KFbxMesh mesh(nullptr);
    // The ten texts in table order.
    const char* const texts[] = {"Parameter out of range.",     "Parameter is NULL.",
                                 "Material not found.",         "Material already added.",
                                 "Texture not found.",          "Texture already added.",
                                 "Shape already added.",        "Shape name is invalid.",
                                 "Shape name is already used.", "No shape curve found."};
    ASSERT_EQ(mesh.GetError().GetErrorCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(mesh.GetError().GetErrorString(i), texts[i]);
    EXPECT_EQ(mesh.GetAttributeType(), KFbxNodeAttribute::eMESH);
}

// Materials and textures are listed once each. Adding returns the new index; a repeat or null
// returns -1 with an error, and lookups outside the list return null with eINDEX_OUT_OF_RANGE.
TEST(KFbxGeometry, MaterialAndTextureLists) {
    KFbxMesh mesh(nullptr);
    KFbxMaterial red(nullptr, "Red"), blue(nullptr, "Blue");
    EXPECT_EQ(mesh.AddMaterial(nullptr), -1);
    ExpectError(mesh, G::eNULL_PARAMETER, "Parameter is NULL.");
    EXPECT_EQ(mesh.AddMaterial(&red), 0);
    EXPECT_EQ(mesh.AddMaterial(&blue), 1);
    EXPECT_EQ(mesh.AddMaterial(&red), -1);
    ExpectError(mesh, G::eMATERIAL_ALREADY_ADDED, "Material already added.");
    EXPECT_EQ(mesh.GetMaterialCount(), 2);
    EXPECT_EQ(mesh.GetMaterial(1), &blue);
    EXPECT_EQ(mesh.GetMaterial(2), nullptr);
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");
    // A negative index is out of range too.
    EXPECT_EQ(mesh.GetMaterial(-1), nullptr);
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");
    EXPECT_TRUE(mesh.RemoveMaterial(&red));
    // Removing red moves blue from index 1 to 0.
    EXPECT_EQ(mesh.GetMaterialIndex(&blue), 0);
    EXPECT_FALSE(mesh.RemoveMaterial(&red));
    ExpectError(mesh, G::eMATERIAL_NOT_FOUND, "Material not found.");

    KFbxTexture wood(nullptr, "Wood");
    EXPECT_EQ(mesh.AddTexture(&wood), 0);
    EXPECT_EQ(mesh.AddTexture(&wood), -1);
    ExpectError(mesh, G::eTEXTURE_ALREADY_ADDED, "Texture already added.");
    EXPECT_TRUE(mesh.RemoveTexture(&wood));
    EXPECT_FALSE(mesh.RemoveTexture(&wood));
    ExpectError(mesh, G::eTEXTURE_NOT_FOUND, "Texture not found.");
    // After removal the list is empty, so index 0 is out of range.
    EXPECT_EQ(mesh.GetTexture(0), nullptr);
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");
}

// Links and deformers are listed once as well, but adding one already present returns its existing
// index instead of failing.
TEST(KFbxGeometry, LinkAndDeformerLists) {
    KFbxMesh mesh(nullptr);
    KFbxLink a, b;
    KFbxDeformer skin(nullptr, "Skin", "Skin");
    EXPECT_EQ(mesh.AddLink(&a), 0);
    EXPECT_EQ(mesh.AddLink(&b), 1);
    EXPECT_EQ(mesh.AddLink(&a), 0);  // listed once
    EXPECT_EQ(mesh.GetLinkCount(), 2);
    EXPECT_EQ(mesh.AddLink(nullptr), -1);
    ExpectError(mesh, G::eNULL_PARAMETER, "Parameter is NULL.");
    // RemoveLink returns the removed link and shifts the rest down.
    EXPECT_EQ(mesh.RemoveLink(0), &a);
    EXPECT_EQ(mesh.GetLink(0), &b);
    // Index 3 is past the single remaining link.
    EXPECT_EQ(mesh.RemoveLink(3), nullptr);
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");

    EXPECT_EQ(mesh.AddDeformer(&skin), 0);
    EXPECT_EQ(mesh.AddDeformer(&skin), 0);
    EXPECT_EQ(mesh.GetDeformerCount(), 1);
    EXPECT_EQ(mesh.GetDeformer(0), &skin);
    EXPECT_EQ(mesh.GetDeformer(1), nullptr);
    // Removing the only deformer empties the list.
    EXPECT_EQ(mesh.RemoveDeformer(0), &skin);
    EXPECT_EQ(mesh.GetDeformerCount(), 0);
}

// Each refused AddShape returns -1 with its own error and adds neither a shape nor its property,
// so both counts stay at the one for Smile.
TEST(KFbxGeometry, AddShapeRefusals) {
    KFbxMesh mesh(nullptr);
    KFbxShape smile(nullptr), frown(nullptr);
    ASSERT_EQ(mesh.AddShape(&smile, "Smile"), 0);
    struct Case {
        const char* name;
        KFbxShape* shape;
        const char* shapeName;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"null shape", nullptr, "Other", G::eNULL_PARAMETER, "Parameter is NULL."},
        {"shape twice", &smile, "Other", G::eSHAPE_ALREADY_ADDED, "Shape already added."},
        {"empty name", &frown, "", G::eSHAPE_INVALID_NAME, "Shape name is invalid."},
        {"null name", &frown, nullptr, G::eSHAPE_INVALID_NAME, "Shape name is invalid."},
        {"name used", &frown, "Smile", G::eSHAPE_NAME_CLASH, "Shape name is already used."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mesh.AddShape(c.shape, c.shapeName), -1);
        ExpectError(mesh, c.code, c.text);
        EXPECT_EQ(mesh.GetShapeCount(), 1);
        EXPECT_EQ(mesh.GetProperties()->GetPropertyCount(), 1);
    }
    EXPECT_EQ(mesh.AddShape(&frown, "smile"), 1);  // names differ by case
    EXPECT_STREQ(mesh.GetShapeName(1), "smile");
    EXPECT_EQ(mesh.GetShape(1), &frown);
    // An out-of-range name lookup returns an empty string rather than null.
    EXPECT_STREQ(mesh.GetShapeName(2), "");
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");
    EXPECT_EQ(mesh.GetShape(-1), nullptr);
    // A shape on its own reports an unidentified attribute type.
    EXPECT_EQ(smile.GetAttributeType(), KFbxNodeAttribute::eUNIDENTIFIED);
}

// Finds a named channel directly under a take's root curve node, or null if the take has no curve
// node.
KFCurveNode* Channel(KFbxNode& node, int take, const char* name) {
    KFCurveNode* root = node.GetTakeNode(take)->GetKFCurveNode();
    return root ? root->FindChild(name) : nullptr;
}

// The node has two takes when the shape is added, and each one gets the shape channel with a
// default of 0.
TEST(KFbxGeometry, ShapesHavePropertiesAndChannelsInEveryTake) {
    KFbxMesh mesh(nullptr);
    KFbxShape smile(nullptr), blink(nullptr);
    KFbxNode node(nullptr, "Face");
    node.CreateTakeNodeChannels(node.GetTakeNode(0));
    ASSERT_NE(node.CreateTakeNode("Talk"), nullptr);
    node.SetNodeAttribute(&mesh);

    ASSERT_EQ(mesh.AddShape(&smile, "Smile"), 0);
    KProperty* property = mesh.GetProperties()->FindProperty("Smile");
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->GetDataType(), KDataTypeShape::Get());
    EXPECT_TRUE(property->IsAnimatable());
    // The channel name is the shape name with " (Shape)" appended.
    EXPECT_STREQ(mesh.GetShapeChannelName(0).Buffer(), "Smile (Shape)");
    for (int take = 0; take < 2; ++take) {
        KFCurveNode* channel = Channel(node, take, "Smile (Shape)");
        ASSERT_NE(channel, nullptr) << "take " << take;
        EXPECT_EQ(channel->GetDataType(), KDataTypeShape::Get());
        EXPECT_EQ(channel->GetCurve()->GetDefaultValue(), 0.0f);
    }
    EXPECT_EQ(mesh.GetShapeChannel(0), 0.0);
    // SetShapeChannel writes the channel and the shape's property alike; both read back 75.
    EXPECT_TRUE(mesh.SetShapeChannel(0, 75.0));
    EXPECT_EQ(mesh.GetShapeChannel(0), 75.0);
    EXPECT_EQ(property->GetValueAsDouble(), 75.0);
    // Index 4 has no shape, so the getter gives 0 with an out-of-range error.
    EXPECT_EQ(mesh.GetShapeChannel(4), 0.0);
    ExpectError(mesh, G::eINDEX_OUT_OF_RANGE, "Parameter out of range.");

    // A take made later gets the shape channels with the node's.
    ASSERT_NE(node.CreateTakeNode("Sing"), nullptr);
    // Take "Sing", made after the shape, is index 2 and already has its channel.
    EXPECT_NE(Channel(node, 2, "Smile (Shape)"), nullptr);

    // A channel that went missing is reported.
    ASSERT_EQ(mesh.AddShape(&blink, "Blink"), 1);
    KFCurveNode* root = node.GetTakeNode(0)->GetKFCurveNode();
    // Deleting Blink's channel from take 0 by hand leaves that shape without a curve there.
    root->Delete(root->Find("Blink (Shape)"));
    // The getter then returns 0 with eSHAPE_NO_CURVE_FOUND and the setter fails, so both go
    // through the take 0 curve.
    EXPECT_EQ(mesh.GetShapeChannel(1), 0.0);
    ExpectError(mesh, G::eSHAPE_NO_CURVE_FOUND, "No shape curve found.");
    EXPECT_FALSE(mesh.SetShapeChannel(1, 1.0));

    // Removing a shape takes its property and channels with it.
    EXPECT_EQ(mesh.RemoveShape(0), &smile);
    EXPECT_EQ(mesh.GetProperties()->FindProperty("Smile"), nullptr);
    // All three takes, Sing included, lose the Smile channel.
    for (int take = 0; take < 3; ++take) EXPECT_EQ(Channel(node, take, "Smile (Shape)"), nullptr);
    EXPECT_STREQ(mesh.GetShapeName(0), "Blink");
    node.SetNodeAttribute(nullptr);
}

// Without a node there is no take, so reading the channel fails with eSHAPE_NO_CURVE_FOUND;
// attaching the mesh later creates the channel.
TEST(KFbxGeometry, ShapeWithoutNodeHasNoChannel) {
    KFbxMesh mesh(nullptr);
    KFbxShape shape(nullptr);
    ASSERT_EQ(mesh.AddShape(&shape, "Open"), 0);
    EXPECT_EQ(mesh.GetShapeChannel(0), 0.0);
    ExpectError(mesh, G::eSHAPE_NO_CURVE_FOUND, "No shape curve found.");
    // Hung under a node later, the shape's channel comes with the attribute's.
    KFbxNode node(nullptr, "Mouth");
    node.CreateTakeNodeChannels(node.GetTakeNode(0));
    node.SetNodeAttribute(&mesh);
    EXPECT_NE(Channel(node, 0, "Open (Shape)"), nullptr);
    // Once attached, the channel accepts a value.
    EXPECT_TRUE(mesh.SetShapeChannel(0, 20.0));
    node.SetNodeAttribute(nullptr);
}

}  // namespace
