// x-grab <window-id> [<width> <height>]: writes what an X window shows as a binary
// PPM (P6) to standard output. With a size, the picture is taken of the first window
// of exactly that size in the window's tree (breadth first, the window itself
// included), which finds a program's client area under its top-level window.
// Exits 1 when the display, the window or the picture cannot be had.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

// The first window of width x height in the tree under root, breadth first.
Window FindBySize(Display* display, Window root, int width, int height) {
    std::deque<Window> pending{root};
    while (!pending.empty()) {
        Window w = pending.front();
        pending.pop_front();
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, w, &attributes) && attributes.width == width &&
            attributes.height == height && attributes.map_state == IsViewable) {
            return w;
        }
        Window rootReturn, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, w, &rootReturn, &parent, &children, &count)) {
            pending.insert(pending.end(), children, children + count);
            if (children) XFree(children);
        }
    }
    return None;
}

int Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: x-grab <window-id> [<width> <height>]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x-grab: cannot open the display\n");
        return 1;
    }
    Window window = std::strtoul(argv[1], nullptr, 0);
    if (argc == 4) window = FindBySize(display, window, std::atoi(argv[2]), std::atoi(argv[3]));
    XWindowAttributes attributes;
    if (window == None || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "x-grab: no such window\n");
        XCloseDisplay(display);
        return 1;
    }
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "x-grab: the window's picture cannot be read\n");
        XCloseDisplay(display);
        return 1;
    }
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->red_mask)));
            rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->green_mask)));
            rgb.push_back(static_cast<unsigned char>(Channel(pixel, image->blue_mask)));
        }
    }
    std::printf("P6\n%d %d\n255\n", image->width, image->height);
    std::fwrite(rgb.data(), 1, rgb.size(), stdout);
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
