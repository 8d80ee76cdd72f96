#pragma once
// Writes small PNG files for the tests with libpng.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PngSpec {
    PngSpec(unsigned width_, unsigned height_, int colorType_, int bitDepth_,
            std::vector<std::uint8_t> pixels_ = {}, std::vector<std::uint8_t> palette_ = {},
            std::vector<std::uint8_t> paletteAlpha_ = {})
        : width(width_),
          height(height_),
          colorType(colorType_),
          bitDepth(bitDepth_),
          pixels(std::move(pixels_)),
          palette(std::move(palette_)),
          paletteAlpha(std::move(paletteAlpha_)) {}
    // The same image with a transparent colour.
    PngSpec WithKey(std::uint16_t first, std::uint16_t second = 0, std::uint16_t third = 0) const {
        PngSpec spec = *this;
        spec.transparentColor = true;
        spec.transparent[0] = first;
        spec.transparent[1] = second;
        spec.transparent[2] = third;
        return spec;
    }

    unsigned width = 1;
    unsigned height = 1;
    int colorType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    // Rows as PNG stores them (big-endian 16-bit samples), packed.
    std::vector<std::uint8_t> pixels;
    // Palette entries as r, g, b triples, and their alpha values.
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> paletteAlpha;
    // A transparent colour for gray or RGB images (gray in the first value).
    bool transparentColor = false;
    std::uint16_t transparent[3] = {0, 0, 0};
    bool srgb = false;
    int renderingIntent = 0;
    bool interlaced = false;
};

void WritePng(const std::string& path, const PngSpec& spec);

// A PNG whose header claims width × height but whose pixel data is an empty stream.
void WritePngHeaderOnly(const std::string& path, unsigned width, unsigned height, int colorType,
                        int bitDepth);
