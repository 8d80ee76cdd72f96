#pragma once
// The layer's modal dialogs on a real X display, driven from inside their own modal loop
// as a user would drive them: an owner window that records what it is sent, and a
// driver that runs a step on the dialog once it shows.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "win32/Windows.h"

// After the layer's headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace dialogtest {

// What the owner windows' procedure got, in order.
inline std::vector<MSG> g_messages;

inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    g_messages.push_back({hwnd, message, wParam, lParam, 0, {0, 0}});
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline bool Received(UINT message) {
    for (const MSG& m : g_messages) {
        if (m.message == message) return true;
    }
    return false;
}

// A shown window titled "Dialog owner" whose messages go to proc; null on failure.
inline HWND CreateOwner(WNDPROC proc = RecordingProc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr));
    wc.lpszClassName = L"Dialog owner";
    if (!RegisterClassExW(&wc)) return nullptr;
    HWND owner = CreateWindowExW(0, L"Dialog owner", L"Dialog owner", WS_OVERLAPPEDWINDOW, 0, 0,
                                 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (owner) ShowWindow(owner, SW_SHOW);
    return owner;
}

// Runs the message loop until done() holds or a generous time has passed.
inline bool Pump(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// The shown dialogs of type (a GtkDialog type), in GTK's order.
inline std::vector<GtkDialog*> VisibleDialogs(GType type = GTK_TYPE_DIALOG) {
    std::vector<GtkDialog*> dialogs;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) &&
            gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            dialogs.push_back(GTK_DIALOG(item->data));
        }
    }
    g_list_free(windows);
    return dialogs;
}

// Runs step on the shown dialog of type from inside the dialog's modal loop, every
// 20 ms until step returns true. Every dialog still shown 20 s after the driver starts
// is cancelled, so that a fault fails the test instead of hanging it.
class DialogDriver {
public:
    explicit DialogDriver(std::function<bool(GtkDialog*)> step,
                          GType type = GTK_TYPE_FILE_CHOOSER_DIALOG)
        : m_step(std::move(step)), m_type(type) {
        m_source = g_timeout_add(20, Tick, this);
    }
    ~DialogDriver() { g_source_remove(m_source); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    bool TimedOut() const { return m_timedOut; }

private:
    static gboolean Tick(gpointer self) {
        auto* d = static_cast<DialogDriver*>(self);
        if (std::chrono::steady_clock::now() > d->m_deadline) {
            for (GtkDialog* dialog : VisibleDialogs()) {
                d->m_timedOut = true;
                gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
            }
            return G_SOURCE_CONTINUE;
        }
        std::vector<GtkDialog*> shown = VisibleDialogs(d->m_type);
        if (!shown.empty() && !d->m_done) d->m_done = d->m_step(shown.back());
        return G_SOURCE_CONTINUE;
    }

    std::function<bool(GtkDialog*)> m_step;
    GType m_type;
    std::chrono::steady_clock::time_point m_deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    guint m_source = 0;
    bool m_done = false;
    bool m_timedOut = false;
};

inline void Click(GtkDialog* dialog, int response) {
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
}

}  // namespace dialogtest
