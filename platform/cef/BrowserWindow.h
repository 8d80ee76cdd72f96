#pragma once
// A GTK top-level window that shows a web view's frames and passes the mouse to it:
// the window of a browser that is not windowless (the engine has none of its own).
//
// Main thread only. The sink is called from GTK's event handlers, outside the
// engine's pump.

#include <cstdint>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

class BrowserWindow {
public:
    class Sink {
    public:
        virtual void OnWindowPointerMotion(int x, int y) = 0;
        // WPE's button numbers: 1 left, 2 right, 3 middle.
        virtual void OnWindowPointerButton(int x, int y, uint32_t button, bool pressed) = 0;
        // WPE's axis sign: positive dy scrolls up.
        virtual void OnWindowScroll(int x, int y, double dx, double dy) = 0;
        virtual void OnWindowResized(int width, int height) = 0;
        // The user asked to close the window; it stays until the owner destroys it.
        virtual void OnWindowCloseRequest() = 0;

    protected:
        ~Sink() = default;
    };

    // Shows the window with a content area of width x height.
    BrowserWindow(Sink& sink, const std::string& title, int width, int height, bool resizable);
    ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    // Packed premultiplied BGRA, as the view paints it.
    void ShowFrame(const uint8_t* pixels, int width, int height);

private:
    Sink& m_sink;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    cairo_surface_t* m_surface = nullptr;
};
