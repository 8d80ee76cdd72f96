#pragma once
// Reading a submitted OpenGL texture back, in the caller's GL context (current on the
// calling thread, as it is during Submit).

#include <cstdint>

#include "common/SimHeadset.h"
#include "openvr/OpenVR.h"

namespace simvr {

// Whether `name` is a single-sampled 2D texture of the current context.
bool IsSubmittableTexture(std::uint32_t name);

// The part of the texture that the bounds give (null: all of it) as the wearer sees it,
// top row first, through the texture's swizzle. GL's texture coordinates put t = 0 at
// the first row in memory, shown at the bottom: the picture's top is at v = vMin,
// which is t = 1 - vMin, and its bottom at t = 1 - vMax; a vMin above vMax shows the
// texture upside down. A part larger than maxWidth x maxHeight (0: no limit) is scaled
// down on the GPU to fit, keeping its shape, before it is read. False when GL cannot
// read it.
bool ReadTexture(std::uint32_t name, const vr::VRTextureBounds_t* bounds, sim::EyeImage& image,
                 int maxWidth = 0, int maxHeight = 0);

}  // namespace simvr
