/*
 * Shows both eyes side by side in an X window on a connection of its own. The constructor opens a
 * TrueColor window at the screen's bottom right, Wants limits showing to about 30 frames a second,
 * and Show drains the window's events, scales the two eyes by nearest sampling into an XImage
 * whose bytes the Window keeps, and puts it centred in the window. A window that is closed or
 * never opened leaves m_window null, after which Show does nothing and Wants is false.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "common/Environment.h"
#include "common/SimHeadset.h"

namespace sim {
namespace {

// The window's largest size; a smaller screen shrinks it.
constexpr int kWidth = 960;
constexpr int kHeight = 540;
// The shortest gap between shown frames, about 33 ms.
constexpr double kInterval = 1.0 / 30.0;

// Where a colour channel goes in a pixel of the visual.
struct Channel {
    // For a mask 0xF800 shift is 11 and max is 31; a zero mask gives 0 for both, so that channel
    // adds nothing.
    int shift = 0;
    unsigned long max = 0;

    explicit Channel(unsigned long mask)
        : shift(mask ? std::countr_zero(mask) : 0), max(mask ? mask >> shift : 0) {}
    // Scales 0..255 to 0..max with rounding, then shifts into place: 200 with max 31 gives (6200 +
    // 127) / 255 = 24.
    unsigned long Place(std::uint8_t value) const { return ((value * max + 127) / 255) << shift; }
};

}  // namespace

// Owns the X resources; the destructor frees the image, GC, window and display in that order, so
// resetting m_window closes the mirror.
struct CMirror::Window {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    Atom deleteWindow = 0;
    int width = kWidth, height = kHeight;
    XImage* image = nullptr;
    std::vector<char> pixels;  // the image's data, kept by us

    ~Window() {
        DropImage();
        if (gc) XFreeGC(display, gc);
        if (window) XDestroyWindow(display, window);
        if (display) XCloseDisplay(display);
    }

    void DropImage() {
        if (!image) return;
        image->data = nullptr;  // ours, not Xlib's to free
        XDestroyImage(image);
        image = nullptr;
    }

    // Keeps the image when the size is unchanged; otherwise it sizes the buffer at four bytes a
    // pixel and grows it if Xlib's row length for the visual needs more.
    bool MakeImage(int w, int h) {
        if (image && image->width == w && image->height == h) return true;
        DropImage();
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
        image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, pixels.data(),
                             unsigned(w), unsigned(h), 32, 0);
        // bytes_per_line 0 was passed, so Xlib computed it; growing the vector may move its
        // storage, hence data is set again.
        if (image && size_t(image->bytes_per_line) * size_t(h) > pixels.size()) {
            pixels.resize(size_t(image->bytes_per_line) * size_t(h));
            image->data = pixels.data();
        }
        return image != nullptr;
    }
};

CMirror::CMirror(const std::string& title) {
    // LUMAVIEW_SIM_MIRROR=0, an unset or empty DISPLAY, or a failed connection all leave the
    // mirror closed.
    if (SwitchedOff("LUMAVIEW_SIM_MIRROR")) return;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    // Held by unique_ptr from here, so any early return below closes the display through the
    // Window's destructor.
    auto window = std::make_unique<Window>();
    window->display = display;
    const int screen = DefaultScreen(display);
    window->visual = DefaultVisual(display, screen);
    window->depth = DefaultDepth(display, screen);
    if (window->visual->c_class != TrueColor) return;  // the destructor closes the display

    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeight = DisplayHeight(display, screen);
    // On an 800 x 600 screen the window is 800 x 540, placed at x 0, y 60.
    window->width = std::min(kWidth, screenWidth);
    window->height = std::min(kHeight, screenHeight);
    // Bottom right, out of the way of the program's window.
    const int x = screenWidth - window->width;
    const int y = screenHeight - window->height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    // StructureNotifyMask brings the ConfigureNotify events that Show reads for resizes.
    attributes.event_mask = StructureNotifyMask;
    window->window =
        XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(window->width),
                      unsigned(window->height), 0, window->depth, InputOutput, window->visual,
                      CWBackPixel | CWEventMask, &attributes);

    XStoreName(display, window->window, title.c_str());
    // The UTF-8 title for window managers that read _NET_WM_NAME, beside the plain name stored
    // above.
    XChangeProperty(display, window->window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XSizeHints size{};
    size.flags = PPosition | PSize;
    size.x = x;
    size.y = y;
    size.width = window->width;
    size.height = window->height;
    // Position and size hints ask the window manager to keep the bottom-right placement.
    XSetWMNormalHints(display, window->window, &size);
    // Never take the keyboard: the program's window keeps the focus, also when the
    // mirror is mapped (a user time of 0 asks the window manager not to focus it).
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = False;
    hints.initial_state = NormalState;
    XSetWMHints(display, window->window, &hints);
    const long userTime = 0;
    XChangeProperty(display, window->window, XInternAtom(display, "_NET_WM_USER_TIME", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&userTime), 1);
    // Closing the window closes the mirror, not the program.
    window->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window->window, &window->deleteWindow, 1);

    window->gc = XCreateGC(display, window->window, 0, nullptr);
    XMapWindow(display, window->window);
    XFlush(display);
    // m_window is set only after every step above, so Open is true only for a mapped window.
    m_window = std::move(window);
}

CMirror::~CMirror() = default;

bool CMirror::Open() const { return m_window != nullptr; }

// Half the width for each eye: 960 x 540 gives 480 x 540; the width is at least 1 while open.
void CMirror::EyeSize(int* width, int* height) const {
    *width = m_window ? std::max(1, m_window->width / 2) : 0;
    *height = m_window ? m_window->height : 0;
}

bool CMirror::Wants(double seconds) const {
    // A little early still counts, so that 90 frames a second show every third.
    return Open() && (m_lastShown < 0.0 || seconds - m_lastShown >= kInterval - 0.002);
}

void CMirror::Show(const EyeImage& left, const EyeImage& right, double seconds) {
    if (!m_window) return;
    // Recorded first, so a frame that draws nothing below still spaces the next by kInterval.
    m_lastShown = seconds;
    Window& w = *m_window;

    // Pending events are read on each Show; a resize takes the new size and clears the old
    // picture.
    while (XPending(w.display)) {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.type == ConfigureNotify &&
            (event.xconfigure.width != w.width || event.xconfigure.height != w.height)) {
            w.width = event.xconfigure.width;
            w.height = event.xconfigure.height;
            XClearWindow(w.display, w.window);
        } else if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == w.deleteWindow) {
            // Closing frees every X resource; Open turns false and later calls do nothing.
            m_window.reset();
            return;
        }
    }

    // An eye without its pixels is shown as black.
    auto usable = [](const EyeImage& eye) {
        return eye.width > 0 && eye.height > 0 &&
               eye.rgba.size() >= size_t(eye.width) * size_t(eye.height) * 4;
    };
    // none has zero size, so it adds no width, and rows it lacks stay black.
    const EyeImage none;
    const EyeImage& l = usable(left) ? left : none;
    const EyeImage& r = usable(right) ? right : none;
    const int sourceWidth = l.width + r.width;
    const int sourceHeight = std::max(l.height, r.height);
    // Two unusable eyes give sourceWidth 0, and nothing is drawn.
    if (sourceWidth <= 0 || sourceHeight <= 0 || w.width <= 0 || w.height <= 0) return;
    // The scale only shrinks: two 1200 x 1080 eyes into 960 x 540 give min(960/2400, 540/1080, 1)
    // = 0.4, an image of 960 x 432.
    const double scale =
        std::min({double(w.width) / sourceWidth, double(w.height) / sourceHeight, 1.0});
    const int width = std::max(1, int(sourceWidth * scale));
    const int height = std::max(1, int(sourceHeight * scale));
    if (!w.MakeImage(width, height)) return;

    const Channel red(w.visual->red_mask), green(w.visual->green_mask), blue(w.visual->blue_mask);
    // Nearest source column of each image column: which eye, and where in it.
    std::vector<std::pair<const EyeImage*, int>> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Samples at each column's centre: with scale 0.4, column 0 maps to int(0.5 / 0.4) = 1.
        const int sx = std::min(sourceWidth - 1, int((x + 0.5) / scale));
        columns[size_t(x)] =
            sx < l.width ? std::make_pair(&l, sx) : std::make_pair(&r, sx - l.width);
    }
    // 32-bit pixels in the host's byte order can be stored as words; any other layout goes through
    // XPutPixel.
    const bool direct =
        w.image->bits_per_pixel == 32 &&
        w.image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(sourceHeight - 1, int((y + 0.5) / scale));
        auto row = reinterpret_cast<std::uint32_t*>(w.image->data +
                                                    size_t(y) * size_t(w.image->bytes_per_line));
        for (int x = 0; x < width; ++x) {
            const auto [eye, sx] = columns[size_t(x)];
            unsigned long pixel = 0;
            // Rows below a shorter eye keep pixel 0, black in a TrueColor visual.
            if (sy < eye->height) {
                const std::uint8_t* p =
                    &eye->rgba[(size_t(sy) * size_t(eye->width) + size_t(sx)) * 4];
                pixel = red.Place(p[0]) | green.Place(p[1]) | blue.Place(p[2]);
            }
            if (direct) {
                row[x] = std::uint32_t(pixel);
            } else {
                XPutPixel(w.image, x, y, pixel);
            }
        }
    }
    // The picture is centred; the rest of the window shows the black background.
    XPutImage(w.display, w.window, w.gc, w.image, 0, 0, (w.width - width) / 2,
              (w.height - height) / 2, unsigned(width), unsigned(height));
    XFlush(w.display);
}

}  // namespace sim
