// Writes the run-time data files that are generated rather than drawn by hand:
//   DataGen mesh <file>        the inside-out video sphere, Wavefront OBJ
//   DataGen cursor <file> <kind>   a 64 x 64 RGBA cursor image (kind: normal, triggering)
//   DataGen background <file>  a 1920 x 1080 luma picture
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A UV sphere of radius 10 (big enough to hold the panel and the cursor, which
// stand a few units away from the eye). Each face is written counter-clockwise
// as seen from the centre, so its normal by the OBJ rule points inwards; the
// reader reverses the order into the clockwise front faces of the renderer.
bool WriteMesh(const std::string& path) {
    constexpr int kSlices = 64;
    constexpr int kStacks = 32;
    constexpr double kRadius = 10.0;
    std::ofstream out(path);
    if (!out) return false;
    out << "# Inside-out sphere for the video, " << kSlices << " slices x " << kStacks
        << " stacks\no vidozor\n";
    out.precision(6);
    out << std::fixed;
    // Rings from the top pole (stack 0) to the bottom pole (stack kStacks); the poles are
    // single vertices.
    out << "v 0 " << kRadius << " 0\n";
    for (int stack = 1; stack < kStacks; ++stack) {
        double polar = kPi * stack / kStacks;
        for (int slice = 0; slice < kSlices; ++slice) {
            double azimuth = 2.0 * kPi * slice / kSlices;
            out << "v " << kRadius * std::sin(polar) * std::cos(azimuth) << ' '
                << kRadius * std::cos(polar) << ' ' << kRadius * std::sin(polar) * std::sin(azimuth)
                << '\n';
        }
    }
    out << "v 0 " << -kRadius << " 0\n";
    const int top = 1;
    const int bottom = 2 + (kStacks - 1) * kSlices;
    auto ring = [&](int stack, int slice) { return 2 + (stack - 1) * kSlices + slice % kSlices; };
    // With y up and the azimuth turning from +x towards +z, (a, next, below) turns
    // counter-clockwise when seen from the centre.
    for (int slice = 0; slice < kSlices; ++slice) {
        out << "f " << top << ' ' << ring(1, slice) << ' ' << ring(1, slice + 1) << '\n';
    }
    for (int stack = 1; stack < kStacks - 1; ++stack) {
        for (int slice = 0; slice < kSlices; ++slice) {
            int a = ring(stack, slice), b = ring(stack, slice + 1);
            int c = ring(stack + 1, slice), d = ring(stack + 1, slice + 1);
            out << "f " << a << ' ' << c << ' ' << d << '\n';
            out << "f " << a << ' ' << d << ' ' << b << '\n';
        }
    }
    for (int slice = 0; slice < kSlices; ++slice) {
        out << "f " << bottom << ' ' << ring(kStacks - 1, slice + 1) << ' '
            << ring(kStacks - 1, slice) << '\n';
    }
    return static_cast<bool>(out);
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), width * 4, nullptr) != 0;
}

// A round dot with a dark rim, transparent around it; the triggering image is
// brighter and tinted, so a hovered control is plain to see.
bool WriteCursor(const std::string& path, const std::string& kind) {
    constexpr int kSize = 64;
    const bool triggering = kind == "triggering";
    const double dotRadius = triggering ? 11.0 : 8.0;
    const uint8_t fill[3] = {static_cast<uint8_t>(triggering ? 120 : 245),
                             static_cast<uint8_t>(triggering ? 230 : 245), 255};
    std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            double r = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0);
            uint8_t* p = &rgba[(y * kSize + x) * 4];
            // One pixel of anti-aliasing at each edge.
            double inner = std::clamp(dotRadius - r + 0.5, 0.0, 1.0);
            double outer = std::clamp(dotRadius + 2.0 - r + 0.5, 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(fill[c] * inner + 20 * (1 - inner));
            p[3] = static_cast<uint8_t>(255 * outer);
        }
    }
    return WritePng(path, kSize, kSize, rgba);
}

// A soft vertical gradient with a vignette, as limited-range luma.
bool WriteBackground(const std::string& path) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    std::vector<uint8_t> luma(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double dx = (x - kWidth / 2.0) / kWidth, dy = (y - kHeight / 2.0) / kHeight;
            double level = 70.0 - 30.0 * y / kHeight - 40.0 * (dx * dx + dy * dy);
            luma[y * kWidth + x] = static_cast<uint8_t>(std::clamp(level, 16.0, 235.0));
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(luma.data()),
              static_cast<std::streamsize>(luma.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool ok = false;
    if (args.size() == 2 && args[0] == "mesh") {
        ok = WriteMesh(args[1]);
    } else if (args.size() == 3 && args[0] == "cursor") {
        ok = WriteCursor(args[1], args[2]);
    } else if (args.size() == 2 && args[0] == "background") {
        ok = WriteBackground(args[1]);
    } else {
        std::cerr << "usage: DataGen mesh <file> | cursor <file> normal|triggering | background "
                     "<file>\n";
        return 2;
    }
    if (!ok) std::cerr << "DataGen: cannot write " << args[1] << "\n";
    return ok ? 0 : 1;
}
