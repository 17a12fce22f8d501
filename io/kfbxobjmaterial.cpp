// The MTL material library of the OBJ reader.
#include <cstring>

#include "io/kfbxobjinternal.h"
#include "io/kfbxreader.h"
#include "scene/kfbxmaterial.h"
#include "scene/kfbxscene.h"
#include "scene/kfbxsdkmanager.h"
#include "scene/kfbxtexture.h"

// Takes the text after the last '/' and, when `extension` is false, cuts it at the last '.':
// "maps/brick.wall.png" gives "brick.wall". Since dot must be above 0, a name like ".png" stays
// whole, and only '/' separates folders.
KString KFbxObjBaseName(const char* path, bool extension) {
    KString name(path ? path : "");
    int slash = name.ReverseFind('/');
    if (slash >= 0) name = name.Mid(slash + 1);
    int dot = name.ReverseFind('.');
    if (!extension && dot > 0) name = name.Left(dot);
    return name;
}

namespace {

// The file name of a texture map line: what follows the options (each option
// a word starting with '-' and its values), which may hold blanks.
KFbxTextSpan MapFileName(KFbxTextCursor& cursor) {
    // Each pass looks at one word; a word that is not an option is put back, and everything from
    // it to the line end is the file name, blanks included.
    for (;;) {
        KFbxTextCursor before = cursor;
        KFbxTextSpan option = cursor.Token();
        double number = 0;
        // A lone "-" and negative numbers such as "-0.5" do not count as options.
        if (option.mLength < 2 || option.mData[0] != '-' || KFbxParseDouble(option, number)) {
            cursor = before;
            return cursor.Rest();
        }
        // -o, -s and -t take up to three numbers, -mm two, the others one word.
        int values = option.Equals("-o") || option.Equals("-s") || option.Equals("-t") ? 3
                     : option.Equals("-mm")                                            ? 2
                                                                                       : 1;
        // The first value is taken whatever it is (so "-clamp on" takes "on"); later ones only
        // while they parse as numbers. For "-s 2 2 wall.png" the second "2" is taken, "wall.png"
        // is put back and ends the loop, and the next pass returns "wall.png".
        for (int i = 0; i < values; ++i) {
            KFbxTextCursor at = cursor;
            KFbxTextSpan value = cursor.Token();
            if (i > 0 && !KFbxParseDouble(value, number)) {
                cursor = at;
                break;
            }
        }
    }
}

}  // namespace

// Called once per OBJ file: it empties the entry and texture lists and keeps the folder with its
// trailing '/', or an empty folder for a bare file name, so MTL names are then used as given.
void KFbxObjMaterialLibrary::Reset(KFbxSdkManager& manager, const char* objPath, bool enabled,
                                   bool textures) {
    mManager = &manager;
    KString path(objPath ? objPath : "");
    int slash = path.ReverseFind('/');
    mFolder = slash >= 0 ? path.Left(slash + 1) : KString("");
    mEnabled = enabled;
    mTextures = enabled && textures;
    mEntries.SetCount(0);
    mIndex.Clear();
    mMapObjects.SetCount(0);
    mMapIndex.Clear();
}

KFbxObjMaterialLibrary::Entry* KFbxObjMaterialLibrary::Find(KFbxTextSpan name) {
    int i = mIndex.Find(name);
    return i >= 0 ? &mEntries[i] : nullptr;
}

KFbxObjMaterialLibrary::Entry* KFbxObjMaterialLibrary::Add(KFbxTextSpan name) {
    KString text = name.ToString();
    Entry entry;
    entry.mMaterial = mManager->CreateKFbxMaterial(text.Buffer());
    int index = mEntries.GetCount();
    if (!entry.mMaterial || mEntries.Add(entry) < 0 || !mIndex.Add(name, index)) return nullptr;
    return &mEntries[index];
}

KFbxObjMaterialLibrary::Entry* KFbxObjMaterialLibrary::AddDefault(KFbxTextSpan name) {
    return Add(name);
}

// mInScene makes a second call for the same entry do nothing. Textures can be shared between
// entries (MapOf reuses them), so each map is also searched for in the scene's texture list before
// it is added; empty map slots are skipped.
void KFbxObjMaterialLibrary::AddToScene(Entry& entry, KFbxScene& scene) {
    if (entry.mInScene) return;
    entry.mInScene = true;
    scene.AddMaterial(entry.mMaterial);
    for (KFbxTexture* map : entry.mMaps) {
        bool listed = false;
        for (int i = 0; map && i < scene.GetTextureCount() && !listed; ++i)
            listed = scene.GetTexture(i) == map;
        if (map && !listed) scene.AddTexture(map);
    }
}

// A disabled library reads nothing and still reports success.
bool KFbxObjMaterialLibrary::Load(KFbxTextSpan name, KError& error) {
    if (!mEnabled) return true;
    KString where = mFolder;
    where.Append(name.mData, name.mLength);
    KMappedFile file;
    KString ignored;
    if (!KFbxMapTextFile(file, where.Buffer(), ignored)) return true;  // materials keep defaults
    KFbxTextCursor cursor(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize()));
    Entry* current = nullptr;
    while (cursor.NextLine()) {
        KFbxTextSpan keyword = cursor.Token();
        if (keyword.IsEmpty() || keyword.mData[0] == '#') continue;
        if (!ParseLine(cursor, keyword, current, where, error)) return false;
    }
    return true;
}

bool KFbxObjMaterialLibrary::ParseColour(KFbxTextCursor& cursor, Entry& entry,
                                         KFbxTextSpan keyword) {
    // "Kd spectral ..." and "Kd xyz ..." succeed without touching the material.
    KFbxTextSpan first = cursor.Token();
    if (first.Equals("spectral") || first.Equals("xyz")) return true;  // not read
    double r = 0, g = 0, b = 0;
    if (!KFbxParseDouble(first, r)) return false;
    // Only one or three numbers are accepted: "Kd 0.5" sets 0.5, 0.5, 0.5, while "Kd 0.5 0.2"
    // fails on the missing third number.
    g = b = r;  // one value stands for all three
    if (!cursor.AtLineEnd() && (!cursor.Double(g) || !cursor.Double(b))) return false;
    KFbxMaterial& m = *entry.mMaterial;
    // The caller lets only Ka, Kd, Ks and Ke through, so the default case is Ke.
    switch (keyword.mData[1]) {
        case 'd':
            m.SetDiffuse(r, g, b);
            break;
        case 'a':
            m.SetAmbient(r, g, b);
            break;
        case 's':
            m.SetSpecular(r, g, b);
            break;
        default:
            m.SetEmissive(r, g, b);
            break;
    }
    return true;
}

bool KFbxObjMaterialLibrary::ParseLine(KFbxTextCursor& cursor, KFbxTextSpan keyword,
                                       Entry*& current, const KString& where, KError& error) {
    // Every parse error is reported as eFileCorrupted with the MTL path and the line number.
    auto fail = [&](const char* what) {
        error.SetLastError(KFbxReader::eFileCorrupted, "%s line %d: %s", where.Buffer(),
                           cursor.GetLineNumber(), what);
        return false;
    };
    // The name is the rest of the line, blanks included. A name seen before, from an earlier
    // newmtl or from AddDefault, reuses its entry and resets the material, so the later definition
    // wins.
    if (keyword.Equals("newmtl")) {
        KFbxTextSpan name = cursor.Rest();
        current = Find(name);
        if (!current && !(current = Add(name))) return fail("out of memory");
        current->mMaterial->Reset();
        return true;
    }
    if (!current) return true;  // statements before the first material
    double value = 0;
    if (keyword.mLength == 2 && keyword.mData[0] == 'K' && strchr("adse", keyword.mData[1])) {
        return ParseColour(cursor, *current, keyword) || fail("a colour is one or three numbers");
    }
    if (keyword.Equals("Ns")) {
        if (!cursor.Double(value)) return fail("Ns is a number");
        current->mMaterial->SetShininess(value / KFbxMaterial::kShininessScale);
    } else if (keyword.Equals("d") || keyword.Equals("Tr")) {
        KFbxTextSpan token = cursor.Token();
        if (token.Equals("-halo")) token = cursor.Token();
        if (!KFbxParseDouble(token, value)) return fail("an opacity is a number");
        // Tr is inverted: "Tr 0.25" gives opacity 0.75; a -halo flag before the number is skipped.
        current->mMaterial->SetOpacity(keyword.Equals("d") ? value : 1.0 - value);
    } else if (keyword.Equals("illum")) {
        int model = 0;
        if (!cursor.Int(model)) return fail("illum is a number");
        // 0, 1 and any negative value give lambert; 2 and above give phong.
        current->mMaterial->SetShadingModel(model < 2 ? "lambert" : "phong");
    } else if (mTextures) {
        // map_bump is matched ignoring case (map_Bump, MAP_BUMP); the other keywords must match
        // exactly. A later map line of the same role replaces the entry's texture.
        int map = keyword.Equals("map_Kd")                                     ? eKFbxObjDiffuseMap
                  : keyword.Equals("map_Ks")                                   ? eKFbxObjSpecularMap
                  : keyword.Equals("bump") || keyword.EqualsNoCase("map_bump") ? eKFbxObjBumpMap
                                                                               : -1;
        if (map < 0) return true;
        KFbxTextSpan file = MapFileName(cursor);
        if (file.IsEmpty()) return fail("a texture map names a file");
        if (!(current->mMaps[map] = MapOf(file, map))) return fail("out of memory");
    }
    return true;
}

// Textures are shared by role and file name: the key "role:file" makes two materials naming one
// diffuse file use one texture, while the same file as diffuse and bump map gives two, since only
// the bump one is typed as a bump map.
KFbxTexture* KFbxObjMaterialLibrary::MapOf(KFbxTextSpan file, int map) {
    KString key = KString::Format("%d:", map);
    key.Append(file.mData, file.mLength);
    KFbxTextSpan keySpan{key.Buffer(), key.GetLen()};
    int found = mMapIndex.Find(keySpan);
    if (found >= 0) return mMapObjects[found];
    KString fileName = file.ToString();
    KString name = KFbxObjBaseName(fileName.Buffer(), false);
    KFbxTexture* texture = mManager->CreateKFbxTexture(name.Buffer());
    if (!texture) return nullptr;
    texture->SetRelativeFileName(fileName.Buffer());
    // The full file name is the OBJ folder plus the map name, unless the map name starts with '/';
    // the name as written is kept as the relative file name.
    KString absolute = fileName[0] == '/' ? KString() : mFolder;
    absolute += fileName;
    texture->SetFileName(absolute.Buffer());
    if (map == eKFbxObjBumpMap) texture->SetTextureTypeUse(KFbxTexture::eUSE6_BUMP_NORMAL_MAP);
    // The index gets the slot the texture will take, the list's count before adding.
    if (mMapIndex.Add(keySpan, mMapObjects.GetCount()) && mMapObjects.Add(texture) >= 0)
        return texture;
    return nullptr;
}
