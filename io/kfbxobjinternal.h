#pragma once
// What the OBJ reader and writer share: the MTL material library and the
// texture roles a material carries.
#include "base/kerror.h"
#include "base/kstring.h"
#include "io/kfbxtextformatinternal.h"

class KFbxMaterial;
class KFbxScene;
class KFbxSdkManager;
class KFbxTexture;

// The texture maps of an MTL material, which are also the layers holding
// their texture elements in the scene.
enum EKFbxObjMap { eKFbxObjDiffuseMap, eKFbxObjSpecularMap, eKFbxObjBumpMap, eKFbxObjMapCount };

// The file name part of a path; without its extension when `extension` is
// false.
KString KFbxObjBaseName(const char* path, bool extension);

// The materials of the MTL files an OBJ file names. Materials and textures are
// made in the manager as their files are read; a scene lists them when a
// mesh uses them (AddToScene).
class KFbxObjMaterialLibrary {
  public:
    struct Entry {
        KFbxMaterial* mMaterial = nullptr;
        KFbxTexture* mMaps[eKFbxObjMapCount] = {};
        bool mInScene = false;
    };

    KFbxObjMaterialLibrary() = default;
    KFbxObjMaterialLibrary(const KFbxObjMaterialLibrary&) = delete;
    KFbxObjMaterialLibrary& operator=(const KFbxObjMaterialLibrary&) = delete;

    // Forgets every material; files named later are looked for beside
    // `objPath`. Nothing is read when `enabled` is false; texture maps only
    // when `textures` is true too.
    void Reset(KFbxSdkManager& manager, const char* objPath, bool enabled, bool textures);
    // Reads the MTL file `name`; a file that cannot be opened is skipped (its
    // materials keep their defaults). False with `error` set (reader error
    // codes) for a file that does not parse or when memory runs out.
    bool Load(KFbxTextSpan name, KError& error);
    // The entry of a material name, or null.
    Entry* Find(KFbxTextSpan name);
    // A material that no file defines: made with its defaults and kept.
    Entry* AddDefault(KFbxTextSpan name);
    // Lists the entry's material and maps in the scene once.
    void AddToScene(Entry& entry, KFbxScene& scene);

  private:
    bool ParseLine(KFbxTextCursor& cursor, KFbxTextSpan keyword, Entry*& current,
                   const KString& where, KError& error);
    bool ParseColour(KFbxTextCursor& cursor, Entry& entry, KFbxTextSpan keyword);
    KFbxTexture* MapOf(KFbxTextSpan file, int map);
    Entry* Add(KFbxTextSpan name);

    KFbxSdkManager* mManager = nullptr;
    KString mFolder;
    bool mEnabled = false;
    bool mTextures = false;
    KFbxArray<Entry> mEntries;
    KFbxNameIndex mIndex;
    KFbxArray<KFbxTexture*> mMapObjects;
    KFbxNameIndex mMapIndex;  // map role and file name
};
