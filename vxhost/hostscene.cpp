/*
 * Keeps the node side of the in-memory host scene and the storage of a mesh's polygon lists.
 * VxPolygonLists keeps every polygon's index list in one flat buffer with one pointer per polygon,
 * and moves a list into a vector of its own when it grows past its place. VxWorldMatrix composes
 * node matrices up the parent chain. VxSceneSlots are the functions a VXScene interface calls to
 * name, transform and parent nodes, attach objects and skin modifiers, create objects, materials
 * and ranges, and list nodes. Each slot first calls the owning host's Enter and returns its
 * failure value when that is true. Records live in the vectors of the shared VxHostScene and are
 * found through the index bound into each interface.
 */
#include "vxhost/hostscene.h"

#include <algorithm>
#include <string>

#include "plugin/host/vxprotocol.h"
#include "vxhost/hostslots.h"
#include "vxhost/memoryhost.h"
#include "vxhost/slottable.h"
#include "vxhost/text.h"

// Also drops lists moved out of the flat buffer and resets total, leaving no polygons.
void VxPolygonLists::Clear() {
    flat_.clear();
    offsets_.clear();
    sizes_.clear();
    pointers_.clear();
    moved_.clear();
    total = 0;
}

// Sums the sizes in size_t and allocates the flat buffer and one pointer per polygon. If either
// allocation fails, everything is cleared and false returned. Example: sizes {3, 0, 4} give a flat
// buffer of 7 and pointers [f, null, f+3].
bool VxPolygonLists::Make(const std::vector<uint16_t>& sizes) {
    Clear();
    size_t items = 0;
    for (const uint16_t size : sizes) items += size;
    if (!flat_.Assign(items) || !pointers_.Assign(sizes.size())) {
        Clear();
        return false;
    }
    total = items;
    uint32_t* place = flat_.data();
    bool anyEmpty = false;
    for (size_t p = 0; p < sizes.size(); ++p) {
        pointers_[p] = sizes[p] > 0 ? place : nullptr;
        place += sizes[p];
        anyEmpty = anyEmpty || sizes[p] == 0;
    }
    // An empty list has no pointer to end the one before it.
    if (anyEmpty) MakeSizes();
    return true;
}

size_t VxPolygonLists::SizeOf(size_t polygon) const {
    // Once sizes_ exists it is authoritative. Otherwise no list is empty, so a size is the gap to
    // the next pointer. Example: sizes {3, 4} give pointers [f, f+3], and polygon 1 ends at f+7,
    // giving 4.
    if (!sizes_.empty()) return sizes_[polygon];
    // No list is empty: each ends where the next one starts.
    const uint32_t* end = polygon + 1 < pointers_.size() ? pointers_[polygon + 1] : flat_.end();
    return size_t(end - pointers_[polygon]);
}

std::span<uint32_t> VxPolygonLists::List(size_t polygon) {
    // An out-of-range polygon, or an empty one with a null pointer, gives an empty span.
    if (polygon >= pointers_.size() || !pointers_[polygon]) return {};
    return {pointers_[polygon], SizeOf(polygon)};
}

std::span<const uint32_t> VxPolygonLists::List(size_t polygon) const {
    if (polygon >= pointers_.size() || !pointers_[polygon]) return {};
    return {pointers_[polygon], SizeOf(polygon)};
}

// Walks from the last polygon back, so each non-null list ends where the next non-null one starts,
// and an empty polygon keeps size 0. Resize calls it only while sizes_ is empty, when every
// pointer still lies in flat_ in polygon order.
void VxPolygonLists::MakeSizes() {
    const size_t count = pointers_.size();
    sizes_.assign(count, 0);
    const uint32_t* end = flat_.end();
    for (size_t p = count; p-- > 0;) {
        if (pointers_[p] == nullptr) continue;
        sizes_[p] = uint16_t(end - pointers_[p]);
        end = pointers_[p];
    }
    // offsets_ are prefix sums fixed at layout time. For {3, 0, 4} they are [0, 3, 3, 7]. Resize
    // uses them as each polygon's original capacity.
    offsets_.assign(count + 1, 0);
    for (size_t p = 0; p < count; ++p) offsets_[p + 1] = offsets_[p] + sizes_[p];
}

void VxPolygonLists::Resize(size_t polygon, uint16_t size) {
    // An out-of-range polygon is ignored, and total is left unchanged.
    if (polygon >= pointers_.size()) return;
    if (sizes_.empty()) MakeSizes();
    const uint16_t old = sizes_[polygon];
    total = total - old + size;
    sizes_[polygon] = size;
    auto moved = moved_.find(polygon);
    // A list that has already moved out only resizes its own vector and never returns to flat_.
    // Its pointer entry is refreshed because the resize may reallocate.
    if (moved != moved_.end()) {
        moved->second.resize(size, 0);
        pointers_[polygon] = size > 0 ? moved->second.data() : nullptr;
        return;
    }
    uint32_t* place = flat_.data() + offsets_[polygon];
    // Capacity is the width of the original place, not the current size. In the example above,
    // polygon 0 can shrink to 2 and grow back to 3 in place, with the regained slot zero-filled.
    if (size <= offsets_[polygon + 1] - offsets_[polygon]) {  // fits its place
        if (size > old) std::fill(place + old, place + size, 0u);
        pointers_[polygon] = size > 0 ? place : nullptr;
        return;
    }
    // Example: polygon 1 of {3, 0, 4} has width 0, so resizing it to 2 copies it into a
    // zero-filled vector of its own.
    std::vector<uint32_t> own(place, place + old);
    own.resize(size, 0);
    pointers_[polygon] = (moved_[polygon] = std::move(own)).data();
}

// Multiplies in the node's own kVXMatrixNode matrix first, then each ancestor's up to the root. A
// parent of -1, or an index outside nodes, ends the walk, and such a start node gives the
// default-constructed matrix.
MATRIX3D VxWorldMatrix(const VxHostScene& scene, int node) {
    MATRIX3D world;
    // A parent is always made before its children, so the walk ends.
    for (int n = node; n >= 0 && size_t(n) < scene.nodes.size();
         n = scene.nodes[size_t(n)].parent) {
        world.Multiply(scene.nodes[size_t(n)].matrix[kVXMatrixNode]);
    }
    return world;
}

// The implementations behind the scene's and the nodes' slots.
struct VxSceneSlots {
    // Returns null when the bound index lies outside nodes. Every node slot below treats that as
    // failure.
    static VxHostNode* NodeRecord(VXScene* self) {
        const int index = VxBoundOf(self)->index;
        auto& nodes = VxOwner(self).scene.nodes;
        return index >= 0 && size_t(index) < nodes.size() ? &nodes[size_t(index)] : nullptr;
    }

    // ----- scene and node operations -----

    static int32_t VXCALL SetName(VXScene* self, const char* name) {
        // The name is read to at most kVxMaxName characters and converted from UTF-8. An empty
        // result is refused and leaves the old name.
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("SetName")) return 0;
        VxHostNode* node = NodeRecord(self);
        const std::u16string text = VxFromUtf8(VxReadNarrow(name, kVxMaxName));
        if (node == nullptr || text.empty()) return 0;
        node->name = text;
        return 1;
    }

    static int32_t VXCALL SetMatrix(VXScene* self, const MATRIX3D* matrix, uint32_t kind) {
        // matrixSet records which kinds were explicitly set. Any kind above kVXMatrixGeometric is
        // refused.
        if (VxOwner(self).Enter("SetMatrix", kind)) return 0;
        VxHostNode* node = NodeRecord(self);
        if (node == nullptr || matrix == nullptr || kind > kVXMatrixGeometric) return 0;
        node->matrix[kind] = *matrix;
        node->matrixSet[kind] = true;
        return 1;
    }

    static int32_t VXCALL GetMatrix(VXScene* self, MATRIX3D* matrix, uint32_t kind) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("GetMatrix", kind)) return 0;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr || matrix == nullptr) return 0;
        // Node and geometric matrices are returned as stored. The world matrix is recomputed from
        // the parent chain on each call. The bind matrix fails until SetBindMatrix has been
        // called, and any other kind returns 0.
        switch (kind) {
            case kVXMatrixNode:
            case kVXMatrixGeometric:
                *matrix = node->matrix[kind];
                return 1;
            case kVXMatrixWorld:
                *matrix = VxWorldMatrix(h.scene, VxBoundOf(self)->index);
                return 1;
            case kVXMatrixBind:
                if (!node->bindMatrixSet) return 0;
                *matrix = node->bindMatrix;
                return 1;
            default:
                return 0;
        }
    }

    static VXScene* VXCALL Parent(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("Parent")) return nullptr;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr) return nullptr;
        // A root node, with parent -1, reports the scene interface itself as its parent.
        return node->parent < 0 ? h.Scene() : h.scene.nodes[size_t(node->parent)].iface.get();
    }

    static int32_t VXCALL GetName(VXScene* self, char* buffer, uint32_t size) {
        // Returns -1 on refusal, an unknown node, a null buffer or a zero size. Otherwise it
        // returns vx_STRING's Get result.
        if (VxOwner(self).Enter("GetName")) return -1;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr || buffer == nullptr || size == 0) return -1;
        return int32_t(vx_STRING(node->name.c_str()).Get(buffer, size));
    }

    static int32_t VXCALL SetRoll(VXScene* self, float radians) {
        // rollSet marks that a roll was given, separately from the stored value.
        if (VxOwner(self).Enter("SetRoll")) return 0;
        VxHostNode* node = NodeRecord(self);
        if (node == nullptr) return 0;
        node->roll = radians;
        node->rollSet = true;
        return 1;
    }

    static VXTransformTrack* VXCALL TransformTrack(VXScene* self, uint32_t number) {
        VxMemoryHost& h = VxOwner(self);
        // Only kVXTrackTransform is served. The track is created on the first request, and later
        // calls return the same one.
        if (h.Enter("TransformTrack", number)) return nullptr;
        const int index = VxBoundOf(self)->index;
        if (NodeRecord(self) == nullptr || number != kVXTrackTransform) return nullptr;
        if (h.scene.nodes[size_t(index)].transformTrack < 0) {
            const int track = VxNewTrack(h, VxTrackOwner::Node, index, number, 3);
            h.scene.nodes[size_t(index)].transformTrack = track;
        }
        return h.scene.tracks[size_t(h.scene.nodes[size_t(index)].transformTrack)]
            .transformIface.get();
    }

    // The extra arguments are ignored. The child shares the caller's slot table. Its index is the
    // node count before the push, and nodeIndex maps its interface back to that index.
    static VXScene* VXCALL CreateChildNode(VXScene* self, uintptr_t, uintptr_t, uint32_t) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("CreateChildNode")) return nullptr;
        VxHostNode node;
        node.parent = VxBoundOf(self)->index;
        const int index = int(h.scene.nodes.size());
        VXScene* iface = VxMakeInterface(h, index, node.iface, self->slots);
        h.scene.nodeIndex[iface] = index;
        h.scene.nodes.push_back(std::move(node));
        return iface;
    }

    // Records the link both ways. A node's earlier object is replaced, and that object keeps its
    // own node field.
    static int32_t VXCALL Attach(VXScene* self, VXObject* object) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("Attach")) return 0;
        VxHostNode* node = NodeRecord(self);
        const int o = h.scene.ObjectOf(object);
        if (node == nullptr || o < 0) return 0;
        node->object = o;
        h.scene.objects[size_t(o)].node = VxBoundOf(self)->index;
        return 1;
    }

    // Returns the base object and ignores modifiers. Attachment returns what the node shows
    // instead.
    static VXObject* VXCALL AttachedObject(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("AttachedObject")) return nullptr;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr || node->object < 0) return nullptr;
        return h.scene.objects[size_t(node->object)].iface;
    }

    static VXObject* VXCALL Attachment(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("Attachment")) return nullptr;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr || node->object < 0) return nullptr;
        const VxHostObject& o = h.scene.objects[size_t(node->object)];
        // Returns the newest modifier when there is one. For a mesh with a skin added, that is the
        // skin.
        const int shown = o.modifiers.empty() ? node->object : o.modifiers.back();
        return h.scene.objects[size_t(shown)].iface;
    }

    static int32_t VXCALL AddModifier(VXScene* self, const char* typeName) {
        VxMemoryHost& h = VxOwner(self);
        const std::string type = VxReadNarrow(typeName, kVxMaxName);
        // Only the skin type can succeed. The new skin takes the node's object as its base and is
        // appended to that object's modifiers.
        if (h.Enter("AddModifier", type)) return 0;
        const VxHostNode* node = NodeRecord(self);
        if (node == nullptr || node->object < 0 || type != kVXTypeSkin) return 0;
        const int base = node->object;
        const int skin = VxNewObject(h, type);
        h.scene.objects[size_t(skin)].base = base;
        h.scene.objects[size_t(base)].modifiers.push_back(skin);
        return 1;
    }

    static int32_t VXCALL SetBindMatrix(VXScene* self, const MATRIX3D* matrix) {
        // bindMatrixSet is what later allows GetMatrix to return the bind kind.
        if (VxOwner(self).Enter("SetBindMatrix")) return 0;
        VxHostNode* node = NodeRecord(self);
        if (node == nullptr || matrix == nullptr) return 0;
        node->bindMatrix = *matrix;
        node->bindMatrixSet = true;
        return 1;
    }

    static VXObject* VXCALL CreateObject(VXScene* self, const char* typeName) {
        VxMemoryHost& h = VxOwner(self);
        const std::string type = VxReadNarrow(typeName, kVxMaxName);
        // A type that VxNewObject rejects gives a negative index and returns nullptr. The new
        // object is not attached; Attach does that.
        if (h.Enter("CreateObject", type) || typeName == nullptr) return nullptr;
        const int index = VxNewObject(h, type);
        return index >= 0 ? h.scene.objects[size_t(index)].iface : nullptr;
    }

    static VXMaterial* VXCALL CreateMaterial(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        // Makes a new material on every call, while DefaultMaterial always returns the same one.
        if (h.Enter("CreateMaterial")) return nullptr;
        return h.scene.materials[size_t(VxNewMaterial(h))].iface.get();
    }

    static VXMaterial* VXCALL DefaultMaterial(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("DefaultMaterial")) return nullptr;
        return h.scene.materials[size_t(VxDefaultMaterial(h))].iface.get();
    }

    static void VXCALL ImportFinished(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        // Counts accepted calls. Being void, it has no value to report a refusal.
        if (!h.Enter("ImportFinished")) ++h.importFinished;
    }

    static VXAnimRange* VXCALL AnimRange(VXScene* self, const char16_t* takeName) {
        VxMemoryHost& h = VxOwner(self);
        // The name is read to at most kVxMaxName characters and compared exactly. An existing name
        // returns its range; otherwise a range is created with the empty RangeTable and its
        // interface name set.
        if (h.Enter("AnimRange") || takeName == nullptr) return nullptr;
        const std::u16string name = VxReadWide(takeName, kVxMaxName);
        for (const auto& r : h.scene.ranges) {
            if (r.name == name) return r.iface.get();
        }
        VxHostRange range;
        range.name = name;
        const int index = int(h.scene.ranges.size());
        VXAnimRange* iface = VxMakeInterface(h, index, range.iface, RangeTable());
        range.iface->name.Set(name.c_str());
        h.scene.rangeIndex[iface] = index;
        h.scene.ranges.push_back(std::move(range));
        return iface;
    }

    static uint32_t VXCALL RangeCount(VXScene* self) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("RangeCount")) return 0;
        // Ranges are counted and indexed in creation order, matching RangeAt.
        return uint32_t(h.scene.ranges.size());
    }

    static VXAnimRange* VXCALL RangeAt(VXScene* self, uint32_t index) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("RangeAt", index) || index >= h.scene.ranges.size()) {
            return nullptr;
        }
        return h.scene.ranges[index].iface.get();
    }

    static VXNodeList* VXCALL NodeList(VXScene* self) {
        // One list interface per scene is made on first use. Its count is refreshed on every call,
        // so nodes created later appear only after the next NodeList call.
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("NodeList")) return nullptr;
        auto& list = h.scene.nodeList;
        if (list == nullptr) VxMakeInterface(h, 0, list, NodeListTable());
        list->count = uint32_t(h.scene.nodes.size());
        return list.get();
    }

    static VXScene* VXCALL NodeAt(VXNodeList* self, uint32_t index) {
        VxMemoryHost& h = VxOwner(self);
        if (h.Enter("NodeAt", index)) return nullptr;
        // Both the list's stored count and the live node count bound the index.
        if (index >= self->count || index >= h.scene.nodes.size()) return nullptr;
        return h.scene.nodes[index].iface.get();
    }

    // Built once, as a function-local static, and filled with the At slot only.
    static const VXSlotFn* NodeListTable() {
        static const VxTable table =
            VxFilledTable<kVxIdNodeList>([](VXSlotFn* t) { VXNodeList::At::Fill(t, &NodeAt); });
        return table.data();
    }

    // No slot is filled beyond what VxFilledTable gives by itself.
    static const VXSlotFn* RangeTable() {
        static const VxTable table = VxFilledTable<kVxIdRange>([](VXSlotFn*) {});
        return table.data();
    }

    static void FillScene(VXSlotFn* t) {
        VXScene::SetName::Fill(t, &SetName);
        VXScene::SetMatrix::Fill(t, &SetMatrix);
        VXScene::GetMatrix::Fill(t, &GetMatrix);
        VXScene::SetRoll::Fill(t, &SetRoll);
        VXScene::TransformTrack::Fill(t, &TransformTrack);
        VXScene::CreateChildNode::Fill(t, &CreateChildNode);
        VXScene::Attach::Fill(t, &Attach);
        VXScene::AttachedObject::Fill(t, &AttachedObject);
        VXScene::AddModifier::Fill(t, &AddModifier);
        VXScene::SetBindMatrix::Fill(t, &SetBindMatrix);
        VXScene::CreateObject::Fill(t, &CreateObject);
        VXScene::CreateMaterial::Fill(t, &CreateMaterial);
        VXScene::DefaultMaterial::Fill(t, &DefaultMaterial);
        VXScene::ImportFinished::Fill(t, &ImportFinished);
        VXScene::AnimRange::Fill(t, &AnimRange);
        VXScene::Parent::Fill(t, &Parent);
        VXScene::GetName::Fill(t, &GetName);
        VXScene::Attachment::Fill(t, &Attachment);
        VXScene::NodeList::Fill(t, &NodeList);
        VXScene::RangeCount::Fill(t, &RangeCount);
        VXScene::RangeAt::Fill(t, &RangeAt);
    }
};

// A negative defaultMaterial means none has been made yet. The first call creates it, flags it and
// names it, and later calls return the same index.
int VxDefaultMaterial(VxMemoryHost& h) {
    if (h.scene.defaultMaterial < 0) {
        h.scene.defaultMaterial = VxNewMaterial(h);
        VxHostMaterial& m = h.scene.materials[size_t(h.scene.defaultMaterial)];
        m.isDefault = true;
        m.iface->name.Set("Default");
    }
    return h.scene.defaultMaterial;
}

// The public entry that fills a scene table with the slots of VxSceneSlots.
void VxFillSceneObjectSlots(VXSlotFn* sceneTable) {
    VxSceneSlots::FillScene(sceneTable);
}
