/*
 * Writes the simulated headset's eye pictures as PNG files. The constructor takes the folder and
 * the frame stride from the environment, Wants picks the frames, and Write drops alpha from one
 * eye's RGBA and saves it under a temporary name that is then renamed into place. Without a folder
 * nothing is written.
 */
#include <png.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/SimHeadset.h"

namespace sim {

CEyeWriter::CEyeWriter() {
    // An unset LUMAVIEW_SIM_EYES leaves m_folder empty, which makes Wants false and Write return
    // at once.
    if (const char* folder = std::getenv("LUMAVIEW_SIM_EYES")) m_folder = folder;
    const char* every = std::getenv("LUMAVIEW_SIM_EYE_EVERY");
    if (every && *every) {
        int value = 0;
        const char* end = every + std::strlen(every);
        auto [ptr, ec] = std::from_chars(every, end, value);
        // The whole value must be a positive int: "15" sets 15, while "15x", "0" or "-3" keep the
        // default and are reported.
        if (ec == std::errc() && ptr == end && value > 0) {
            m_every = value;
        } else {
            std::fprintf(stderr,
                         "sim: LUMAVIEW_SIM_EYE_EVERY=%s is not a positive number, using %d\n",
                         every, m_every);
        }
    }
}

bool CEyeWriter::Wants(std::int64_t frame) const {
    // Frames count from 0, so with m_every 30 the frames 0, 30 and 60 are written; a negative
    // frame never is.
    return !m_folder.empty() && frame >= 0 && frame % m_every == 0;
}

void CEyeWriter::Write(std::int64_t frame, int eye, const EyeImage& image) const {
    if (m_folder.empty()) return;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    // The buffer must hold four bytes a pixel: a 2 x 2 image needs at least 16.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < pixels * 4) {
        std::fprintf(stderr, "sim: eye image of frame %lld is empty\n", (long long)frame);
        return;
    }
    char name[64];
    // Frame 7 of eye 1 gives "right-000007.png"; any other eye number is written as left.
    std::snprintf(name, sizeof name, "%s-%06lld.png", eye == 0 ? "left" : "right",
                  (long long)frame);
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error is kept in ec only; a folder that cannot be made shows up as the failed write
    // below.
    fs::create_directories(m_folder, ec);
    const fs::path path = fs::path(m_folder) / name;
    // The dot-prefixed temporary lies in the same folder as the final name, so the rename below
    // swaps it in as one step.
    const fs::path temporary = fs::path(m_folder) / (std::string(".") + name + ".tmp");

    // What the wearer sees is opaque: alpha is dropped.
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[i * 3], &image.rgba[i * 4], 3);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    png.flags = PNG_IMAGE_FLAG_FAST;
    // Row stride 0 lets libpng take rows as width times three bytes; the FAST flag trades file
    // size for speed.
    if (!png_image_write_to_file(&png, temporary.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "sim: cannot write %s: %s\n", temporary.c_str(), png.message);
        fs::remove(temporary, ec);
        return;
    }
    // If the rename fails, the temporary is removed, so no stray ".tmp" file stays in the folder.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        fs::remove(temporary, ec);
    }
}

}  // namespace sim
