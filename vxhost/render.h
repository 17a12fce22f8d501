#pragma once
// Draws the host scene the way the viewer shows it: every mesh, triangulated
// as a fan per polygon, z-buffered and shaded with a simple diffuse light from
// the viewer's side, in the colour of the polygon's material (its diffuse
// value, grey without one), tinted by vertex colours when the mesh has them.
// A skinned mesh is drawn from its skin's bind pose, each vertex moved with its
// bones (by their weights) from their bind matrices to where they are now.
// The view is the scene's first camera that sits on a node (from its node
// toward its target node or target point, with its field of view), else a
// default view that frames every mesh from above and in front.
#include <cstdint>
#include <string>
#include <vector>

#include "vxhost/hostscene.h"

struct VxImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows top to bottom, 3 bytes per pixel
};

// Background colour of a rendered image.
inline constexpr uint8_t kVxBackground[3] = {40, 44, 52};

// Renders the scene into a width × height image (each side 1..8192).
VxImage VxRenderScene(const VxHostScene& scene, int width, int height);

// Writes the image as an 8-bit RGB PNG file; false with `error` on failure.
bool VxWritePng(const VxImage& image, const std::string& path, std::string& error);
