/*
 * Wraps a GTK window holding one drawing area. The constructor connects the area's draw, resize,
 * pointer, button and scroll signals and the window's close request to the Sink. Along the way it
 * turns GDK's button numbers and scroll directions into the engine's conventions. ShowFrame copies
 * each frame into a cairo image surface in m_surface, recreating it when the size changes, and
 * queues a redraw that the draw handler paints. Every GTK call in the constructor and destructor
 * runs inside a WpeEngine::GtkScope.
 */
#include "cef/BrowserWindow.h"

#include <cstring>

#include "cef/WpeEngine.h"

#include <gtk/gtk.h>

namespace {

// One notch of a wheel, as the engine's callers count it.
constexpr double kWheelStep = 120.0;

// GDK numbers middle 2 and right 3, the engine the other way round; any other button, such as a
// side button, gives 0 and is dropped by the button handler.
uint32_t WpeButton(guint gdkButton) {
    switch (gdkButton) {
    case 1: return 1;  // left
    case 2: return 3;  // middle
    case 3: return 2;  // right
    default: return 0;
    }
}

}  // namespace

BrowserWindow::BrowserWindow(Sink& sink, const std::string& title, int width, int height,
                             bool resizable)
    : m_sink(sink) {
    WpeEngine::GtkScope scope;
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(m_window), resizable);
    m_area = gtk_drawing_area_new();
    gtk_widget_set_size_request(m_area, width, height);
    gtk_widget_add_events(m_area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                      GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(m_window), m_area);

    // Until the first ShowFrame creates m_surface the area is painted white; the surface is drawn
    // at the origin unscaled.
    g_signal_connect(m_area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
                         auto* self = static_cast<BrowserWindow*>(data);
                         if (self->m_surface) {
                             cairo_set_source_surface(cr, self->m_surface, 0, 0);
                         } else {
                             cairo_set_source_rgb(cr, 1, 1, 1);
                         }
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     this);
    // The area's allocation, not the window's, is reported, so the sink gets the content size.
    g_signal_connect(m_area, "size-allocate",
                     G_CALLBACK(+[](GtkWidget*, GdkRectangle* area, gpointer data) {
                         static_cast<BrowserWindow*>(data)->m_sink.OnWindowResized(area->width,
                                                                                    area->height);
                     }),
                     this);
    g_signal_connect(m_area, "motion-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventMotion* event, gpointer data) {
                         static_cast<BrowserWindow*>(data)->m_sink.OnWindowPointerMotion(
                             static_cast<int>(event->x), static_cast<int>(event->y));
                         return TRUE;
                     }),
                     this);
    auto button = +[](GtkWidget*, GdkEventButton* event, gpointer data) {
        // GTK adds double- and triple-press events after the plain ones; the page
        // counts clicks itself.
        if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
        // Press and release of an unmapped button are both dropped, so the sink never gets a
        // release without the matching press.
        uint32_t wpeButton = WpeButton(event->button);
        if (wpeButton != 0) {
            static_cast<BrowserWindow*>(data)->m_sink.OnWindowPointerButton(
                static_cast<int>(event->x), static_cast<int>(event->y), wpeButton,
                event->type == GDK_BUTTON_PRESS);
        }
        return TRUE;
    };
    g_signal_connect(m_area, "button-press-event", G_CALLBACK(button), this);
    g_signal_connect(m_area, "button-release-event", G_CALLBACK(button), this);
    g_signal_connect(m_area, "scroll-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventScroll* event, gpointer data) {
                         double dx = 0;
                         double dy = 0;
                         // Example: one notch up gives dy = +120, one notch right gives dx = -120.
                         // Smooth scroll events fall to the default case and are ignored.
                         switch (event->direction) {
                         case GDK_SCROLL_UP: dy = kWheelStep; break;
                         case GDK_SCROLL_DOWN: dy = -kWheelStep; break;
                         case GDK_SCROLL_LEFT: dx = kWheelStep; break;
                         case GDK_SCROLL_RIGHT: dx = -kWheelStep; break;
                         default: return TRUE;
                         }
                         static_cast<BrowserWindow*>(data)->m_sink.OnWindowScroll(
                             static_cast<int>(event->x), static_cast<int>(event->y), dx, dy);
                         return TRUE;
                     }),
                     this);
    // Returning TRUE stops GTK from destroying the window itself; it lives until the destructor
    // runs.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) {
                         static_cast<BrowserWindow*>(data)->m_sink.OnWindowCloseRequest();
                         return TRUE;
                     }),
                     this);
    gtk_widget_show_all(m_window);
}

BrowserWindow::~BrowserWindow() {
    WpeEngine::GtkScope scope;
    // Handlers are removed first so that destroying the widgets cannot call back into this object
    // or the sink.
    g_signal_handlers_disconnect_by_data(m_area, this);
    g_signal_handlers_disconnect_by_data(m_window, this);
    gtk_widget_destroy(m_window);
    if (m_surface) cairo_surface_destroy(m_surface);
}

void BrowserWindow::ShowFrame(const uint8_t* pixels, int width, int height) {
    // Cairo's ARGB32 is premultiplied and, on this little-endian machine, B G R A in
    // memory: the view's own layout, so rows copy as they are.
    if (!m_surface || cairo_image_surface_get_width(m_surface) != width ||
        cairo_image_surface_get_height(m_surface) != height) {
        // A new size drops the old surface, so a resize costs one reallocation and the next frames
        // reuse it.
        if (m_surface) cairo_surface_destroy(m_surface);
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    // Cairo must be flushed before its pixel data is written directly, and marked dirty
    // afterwards.
    cairo_surface_flush(m_surface);
    unsigned char* target = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // The source rows are packed at width × 4 bytes (1920 wide gives 7680), but cairo may pad its
    // rows, so each row is copied to its own stride offset.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(target + static_cast<size_t>(stride) * y, pixels + row * y, row);
    }
    cairo_surface_mark_dirty(m_surface);
    // Painting happens later in the draw handler, when GTK's loop runs.
    gtk_widget_queue_draw(m_area);
}
