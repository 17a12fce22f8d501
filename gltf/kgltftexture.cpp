// Textures to glTF textures, images and samplers.
//
// The image is the file of the texture's video clip, else the texture's own
// file name, tried as it is, then by its relative name and its bare name in
// the media folder (the folder of the file the scene came from; embedded
// media were written out beside it when the file was read). glTF viewers
// read PNG and JPEG only: those are copied byte for byte, into the binary
// buffer of a ".glb" or beside a ".gltf" (under "<output>_<name>"). An image
// that is missing or of another kind is reported and the material keeps the
// file name in its extras instead of a texture.
//
// The texture's wrap modes become the sampler's (repeat 10497, clamp 33071).
// A colour texture is the base colour texture (TEXCOORD_0); a texture of
// another use (bump, reflection, shadow or light map) is reported and kept
// in extras. UV translation, scaling and swapping are reported as well.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gltf/kgltfinternal.h"
#include "gltf/kgltfwriter.h"
#include "scene/kfbxtexture.h"
#include "scene/kfbxvideo.h"

namespace {

namespace fs = std::filesystem;

std::string FoundFile(const KGltfContext& c, const std::vector<std::string>& names) {
    std::error_code ec;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        std::string normal = name;
        for (char& ch : normal)
            if (ch == '\\') ch = '/';
        fs::path p(normal);
        const fs::path tries[] = {p, fs::path(c.mMediaFolder) / p,
                                  fs::path(c.mMediaFolder) / p.filename()};
        for (const fs::path& t : tries)
            if (!t.empty() && fs::is_regular_file(t, ec)) return t.string();
    }
    return "";
}

std::string MimeOf(const std::vector<unsigned char>& bytes) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() >= 8 && std::equal(kPng, kPng + 8, bytes.begin())) return "image/png";
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return "image/jpeg";
    return "";
}

bool ReadAll(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The glTF image of a file, -1 (with a note) when it cannot be one.
int ImageOf(KGltfContext& c, const std::string& path, const std::string& textureName) {
    auto known = c.mImagesByPath.find(path);
    if (known != c.mImagesByPath.end()) return known->second;
    std::vector<unsigned char> bytes;
    std::string mime = ReadAll(path, bytes) ? MimeOf(bytes) : "";
    int index = -1;
    if (mime.empty()) {
        c.Note("texture \"" + textureName + "\": image " + path +
               " is neither PNG nor JPEG, kept as a file name in the material's extras");
    } else {
        tinygltf::Image image;
        image.name = fs::path(path).filename().string();
        image.mimeType = mime;
        if (c.mBinary) {
            image.bufferView = KGltfAddView(c, bytes.data(), bytes.size(), 0);
        } else {
            image.uri = c.mBaseName + "_" + image.name;
            c.mFilesToCopy.push_back({path, c.mOutDir + image.uri});
        }
        c.mModel.images.push_back(std::move(image));
        index = int(c.mModel.images.size()) - 1;
    }
    c.mImagesByPath[path] = index;
    return index;
}

int SamplerOf(KGltfContext& c, KFbxTexture& t) {
    auto wrap = [](int mode) {
        return mode == KFbxTexture::eCLAMP ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE
                                           : TINYGLTF_TEXTURE_WRAP_REPEAT;
    };
    tinygltf::Sampler s;
    s.wrapS = wrap(t.GetWrapModeU());
    s.wrapT = wrap(t.GetWrapModeV());
    s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    for (size_t i = 0; i < c.mModel.samplers.size(); ++i) {
        const tinygltf::Sampler& o = c.mModel.samplers[i];
        if (o.wrapS == s.wrapS && o.wrapT == s.wrapT) return int(i);
    }
    c.mModel.samplers.push_back(s);
    return int(c.mModel.samplers.size()) - 1;
}

void NotePlacement(KGltfContext& c, KFbxTexture& t, const std::string& name) {
    double su, sv, tu, tv;
    t.GetUVScaling(su, sv);
    t.GetUVTranslation(tu, tv);
    if (su != 1.0 || sv != 1.0 || tu != 0.0 || tv != 0.0 || t.GetSwapUV())
        c.Note("texture \"" + name + "\": UV scaling, translation or swap not carried");
}

int TextureOf(KGltfContext& c, KFbxTexture& t, const std::string& name, const std::string& path) {
    auto known = c.mTextures.find(&t);
    if (known != c.mTextures.end()) return known->second;
    int image = path.empty() ? -1 : ImageOf(c, path, name);
    int index = -1;
    if (image >= 0) {
        tinygltf::Texture out;
        out.name = name;
        out.source = image;
        out.sampler = SamplerOf(c, t);
        c.mModel.textures.push_back(std::move(out));
        index = int(c.mModel.textures.size()) - 1;
        NotePlacement(c, t, name);
    }
    c.mTextures[&t] = index;
    return index;
}

}  // namespace

void KGltfAttachTexture(KGltfContext& c, KFbxTexture* texture, tinygltf::Material& material) {
    if (!texture) return;
    std::string name = texture->GetNameOnly().Buffer();
    std::vector<std::string> names;
    if (KFbxVideo* video = texture->GetVideo())
        names = {video->GetFileName(), video->GetRelativeFileName()};
    names.push_back(texture->GetFileName());
    names.push_back(texture->GetRelativeFileName());
    std::string path = FoundFile(c, names);
    if (path.empty() && !c.mTextures.count(texture))
        c.Note("texture \"" + name + "\": image file " + texture->GetFileName() +
               " not found, kept as a file name in the material's extras");
    bool color = texture->GetTextureTypeUse() == KFbxTexture::eUSE6_COLOR;
    int index = color ? TextureOf(c, *texture, name, path) : -1;
    if (!color && !c.mTextures.count(texture)) {
        const char* use = KFbxTexture::GetTextureUseLabel(texture->GetTextureTypeUse());
        c.Note("texture \"" + name + "\": use \"" + (use ? use : "unknown") +
               "\" has no glTF counterpart, kept in the material's extras");
        c.mTextures[texture] = -1;
    }
    if (index >= 0) {
        material.pbrMetallicRoughness.baseColorTexture.index = index;
        material.pbrMetallicRoughness.baseColorTexture.texCoord = 0;
        return;
    }
    if (!material.extras.IsObject()) material.extras = tinygltf::Value(tinygltf::Value::Object());
    tinygltf::Value::Object extras = material.extras.Get<tinygltf::Value::Object>();
    extras["textureFile"] = tinygltf::Value(std::string(texture->GetFileName()));
    material.extras = tinygltf::Value(std::move(extras));
}
