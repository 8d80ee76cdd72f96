#include "PngWriter.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

void WritePng(const std::string& path, const PngSpec& spec) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(spec.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colors;
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
        colors.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    }
    if (!colors.empty()) png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_color_16 transparent{0, spec.transparent[0], spec.transparent[1], spec.transparent[2],
                             spec.transparent[0]};
    if (!spec.paletteAlpha.empty()) {
        png_set_tRNS(png, info, spec.paletteAlpha.data(),
                     static_cast<int>(spec.paletteAlpha.size()), nullptr);
    } else if (spec.transparentColor) {
        png_set_tRNS(png, info, nullptr, 0, &transparent);
    }
    if (spec.srgb) png_set_sRGB(png, info, spec.renderingIntent);
    png_write_info(png, info);
    std::size_t rowBytes = png_get_rowbytes(png, info);
    for (unsigned y = 0; y < spec.height; ++y) {
        rows[y] = const_cast<png_bytep>(spec.pixels.data() + y * rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}
