/*
 * Turns a PngSpec into a PNG file through libpng. WritePng sets the header, palette, transparency
 * and sRGB chunks from the spec, then hands libpng the spec's packed rows. WritePngHeaderOnly
 * writes a valid header followed by hand-made IDAT and IEND chunks. Both go through WriteFile,
 * which opens the file, arms libpng's error jump and then runs the given writer.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Runs write on a libpng writer into path; libpng's failures become exceptions.
template <typename Write>
void WriteFile(const std::string& path, Write write) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to this point, so the jump must be armed before any
    // call that can fail; both structs and the file are freed before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, f);
    write(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

}  // namespace

void WritePng(const std::string& path, const PngSpec& spec) {
    std::vector<png_color> colors;
    // Only whole triples count: 9 bytes give three colours, while 8 give two and the last two
    // bytes are dropped.
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        colors.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    std::vector<png_bytep> rows(spec.height);
    WriteFile(path, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                     spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!colors.empty())
            png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
        // libpng reads red, green and blue for RGB images and gray for gray ones, so the first
        // value fills both red and gray.
        png_color_16 transparent{0, spec.transparent[0], spec.transparent[1], spec.transparent[2],
                                 spec.transparent[0]};
        // Palette alpha wins over a colour key when both are set.
        if (!spec.paletteAlpha.empty()) {
            png_set_tRNS(png, info, spec.paletteAlpha.data(),
                         static_cast<int>(spec.paletteAlpha.size()), nullptr);
        } else if (spec.transparentColor) {
            png_set_tRNS(png, info, nullptr, 0, &transparent);
        }
        if (spec.srgb) png_set_sRGB(png, info, spec.renderingIntent);
        png_write_info(png, info);
        // This is read after png_write_info so that it follows the header: three 2-bit palette
        // pixels make one byte. pixels must hold height times this many bytes.
        std::size_t rowBytes = png_get_rowbytes(png, info);
        for (unsigned y = 0; y < spec.height; ++y) {
            rows[y] = const_cast<png_bytep>(spec.pixels.data() + y * rowBytes);
        }
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    });
}

void WritePngHeaderOnly(const std::string& path, unsigned width, unsigned height, int colorType,
                        int bitDepth) {
    WriteFile(path, [&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // A zlib stream of nothing: a reader runs out of data at the first row.
        static const png_byte kEmptyStream[] = {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
        // These are written as raw chunks instead of through png_write_image, so no real rows
        // reach the file; IEND is also written by hand, which is why png_write_end is not called.
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), kEmptyStream,
                        sizeof(kEmptyStream));
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    });
}
