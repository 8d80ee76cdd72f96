/*
 * Runs one WebKit page off-screen, turning its frames into packed pixels and its signals into Sink
 * calls. The constructor wraps an fdo exportable view backend in a WebKitWebView. It connects the
 * view's signals to the free functions above the class methods, which forward to the Sink given as
 * signal data or find the WpeView through an object-data key. Each exported shared-memory frame
 * reaches ExportShmBuffer, which copies it into m_frame, releases the buffer, acknowledges the
 * frame and then calls the sink. The heap ExportTarget is freed by the backend's destroy callback;
 * the destructor only nulls its view pointer, so frames arriving later are still released.
 */
#include "cef/WpeView.h"

#include <cstring>
#include <iostream>

#include "cef/WpeEngine.h"

#include <wayland-server.h>
#include <wpe/fdo.h>

namespace {

// Key under which the constructor stores `this` on the GObject. FromWebView reads it back and the
// destructor clears it, so a script result that completes after destruction finds null instead of
// a freed WpeView.
const char kViewKey[] = "lumaview-wpe-view";

// Event timestamps in milliseconds: g_get_monotonic_time counts microseconds, so it is divided by
// 1000, and the cast to 32 bits wraps after 2^32 ms, about 49.7 days of monotonic time.
uint32_t NowMs() { return static_cast<uint32_t>(g_get_monotonic_time() / 1000); }

// Maps WPE button numbers 1, 2 and 3 to their held-button modifier bits. Any other button gives 0,
// so PointerButton leaves m_buttons as it was while still sending the button event.
uint32_t ButtonModifier(uint32_t button) {
    switch (button) {
    case 1: return wpe_input_pointer_modifier_button1;
    case 2: return wpe_input_pointer_modifier_button2;
    case 3: return wpe_input_pointer_modifier_button3;
    default: return 0;
    }
}

// Returning FALSE leaves the decision to WebKit; returning TRUE means this handler settled it with
// use or ignore. New-window requests are always ignored once the sink has been told, so no second
// view is ever made. For ordinary navigations the sink's answer picks ignore (true) or use
// (false).
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    auto& sink = *static_cast<WpeView::Sink*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;  // responses: WebKit's own choice (show, or download)
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        sink.OnViewNewWindow(uri, webkit_navigation_policy_decision_get_frame_name(navigation),
                             webkit_navigation_action_is_user_gesture(action));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Either branch returns TRUE, so WebKit applies no policy of its own on top of the sink's
    // answer.
    if (sink.OnViewNavigation(uri, webkit_navigation_action_get_navigation_type(action),
                              webkit_navigation_action_is_redirect(action))) {
        webkit_policy_decision_ignore(decision);
    } else {
        webkit_policy_decision_use(decision);
    }
    return TRUE;
}

// window.open reaches WebKit's "create" without a policy decision.
WebKitWebView* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto& sink = *static_cast<WpeView::Sink*>(data);
    sink.OnViewNewWindow(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
                         nullptr, webkit_navigation_action_is_user_gesture(action));
    // Returning null tells WebKit that no view was created; what happens to the URI is left to the
    // sink alone.
    return nullptr;
}

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    // Only commit and finish matter. Commit resets the per-document script log, and finish clears
    // the crash-reload flag and tells the sink. Started and redirected events are dropped.
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
    // The WpeView is found through the object data, because `data` carries only the Sink.
    if (WpeView* self = WpeView::FromWebView(view)) self->OnLoadEvent(event);
    if (event == WEBKIT_LOAD_FINISHED) static_cast<WpeView::Sink*>(data)->OnViewLoadFinished();
}

void OnProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (WpeView* self = WpeView::FromWebView(view)) self->OnWebProcessTerminated(reason);
}

const char* TerminationText(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    default: return "was ended";
    }
}

// Completion of RunJavaScript. The result value is never used and is unreffed at once. An error
// goes through the view's once-per-document log while the view is still registered; after
// destruction, when the key has been cleared, it goes straight to stderr.
void OnScriptFinished(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    WebKitWebView* view = WEBKIT_WEB_VIEW(source);
    if (WebKitJavascriptResult* value = webkit_web_view_run_javascript_finish(view, result, &error)) {
        webkit_javascript_result_unref(value);
    }
    if (!error) return;
    if (WpeView* self = WpeView::FromWebView(view)) {
        self->OnScriptFailed(error->message);
    } else {
        std::cerr << "cef: a script failed: " << error->message << std::endl;
    }
    // The GError filled by the _finish call is owned here and is freed on both paths.
    g_error_free(error);
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    static_cast<WpeView::Sink*>(data)->OnViewLoadFailed(uri, error);
    return TRUE;  // no page of WebKit's own: the client shows one if it wants
}

void OnUriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    // A view with no address yet reports null; the sink gets an empty string instead, so it never
    // receives a null pointer.
    static_cast<WpeView::Sink*>(data)->OnViewUri(uri ? uri : "");
}

}  // namespace

// Sizes below 1 are raised to 1, so the backend is never created with a zero or negative size;
// e.g. (0, 600) becomes 1 x 600.
WpeView::WpeView(Sink& sink, int width, int height, bool transparent)
    : m_sink(sink), m_width(width > 0 ? width : 1), m_height(height > 0 ? height : 1) {
    // Only the shm-buffer export hook is filled and the other slots are null, so frames arrive
    // only as shared-memory buffers. The table is static so that it outlives every backend that
    // points to it.
    static const wpe_view_backend_exportable_fdo_client client = {
        nullptr, nullptr, &WpeView::ExportShmBuffer, nullptr, nullptr};
    WpeEngine::Scope scope;
    // The target lives on the heap rather than in this object because WebKit may keep the backend,
    // and with it this callback data, alive after the WpeView is gone. The lambda below frees it.
    m_target = new ExportTarget{this, nullptr};
    m_target->exportable =
        wpe_view_backend_exportable_fdo_create(&client, m_target, m_width, m_height);
    m_backend = wpe_view_backend_exportable_fdo_get_view_backend(m_target->exportable);
    // The destroy notify runs when WebKit drops the backend. It destroys the exportable first and
    // then deletes the target, so nothing reads the target after the delete.
    WebKitWebViewBackend* backend = webkit_web_view_backend_new(
        m_backend,
        [](gpointer data) {
            auto* target = static_cast<ExportTarget*>(data);
            wpe_view_backend_exportable_fdo_destroy(target->exportable);
            delete target;
        },
        m_target);
    WpeEngine* engine = WpeEngine::Instance();
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", backend, "web-context",
                                          engine->Context(), "settings", engine->Settings(),
                                          nullptr));
    // Registers this object for FromWebView before any signal is connected, so every handler can
    // already find it.
    g_object_set_data(G_OBJECT(m_view), kViewKey, this);
    // A fully transparent background leaves alpha 0 in the frame wherever the page paints nothing.
    if (transparent) {
        WebKitColor clear = {0.0, 0.0, 0.0, 0.0};
        webkit_web_view_set_background_color(m_view, &clear);
    }
    // An off-screen view counts as hidden and paints nothing until told otherwise.
    wpe_view_backend_add_activity_state(m_backend, wpe_view_activity_state_visible |
                                                       wpe_view_activity_state_focused |
                                                       wpe_view_activity_state_in_window);
    // Every handler gets &m_sink as user data; the destructor disconnects by that same pointer, so
    // one call removes all six.
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), &m_sink);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), &m_sink);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), &m_sink);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), &m_sink);
    g_signal_connect(m_view, "notify::uri", G_CALLBACK(OnUriChanged), &m_sink);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnProcessTerminated), &m_sink);
}

WpeView::~WpeView() {
    WpeEngine::Scope scope;
    // Disconnecting comes first so signals raised while the view is torn down no longer reach the
    // sink. The key and target->view are cleared next, so FromWebView and ExportShmBuffer see null
    // if WebKit keeps the view or backend alive past g_object_unref.
    g_signal_handlers_disconnect_by_data(m_view, &m_sink);
    g_object_set_data(G_OBJECT(m_view), kViewKey, nullptr);
    m_target->view = nullptr;
    g_object_unref(m_view);
}

// Accepts null; a null view, or a WebKit view not made by this class and so without the key, gives
// null.
WpeView* WpeView::FromWebView(WebKitWebView* view) {
    return view ? static_cast<WpeView*>(g_object_get_data(G_OBJECT(view), kViewKey)) : nullptr;
}

// Called by the fdo backend for each exported frame. Rows are copied one by one because the shm
// stride may exceed width * 4: width 1000 with stride 4096 copies 4000 bytes per row and skips 96.
// m_frame is resized to the packed size, so it keeps its capacity while the frame size stays the
// same.
void WpeView::ExportShmBuffer(void* data, wpe_fdo_shm_exported_buffer* buffer) {
    auto* target = static_cast<ExportTarget*>(data);
    if (WpeView* self = target->view) {
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        wl_shm_buffer_begin_access(shm);
        const int width = wl_shm_buffer_get_width(shm);
        const int height = wl_shm_buffer_get_height(shm);
        const int stride = wl_shm_buffer_get_stride(shm);
        const auto* source = static_cast<const uint8_t*>(wl_shm_buffer_get_data(shm));
        const size_t row = static_cast<size_t>(width) * 4;
        self->m_frame.resize(row * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::memcpy(&self->m_frame[row * y], source + static_cast<size_t>(stride) * y, row);
        }
        wl_shm_buffer_end_access(shm);
        self->m_frameWidth = width;
        self->m_frameHeight = height;
    }
    // Release and frame-complete are sent whether or not a view remains, so the backend is
    // answered for every buffer it exported.
    wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(target->exportable, buffer);
    wpe_view_backend_exportable_fdo_dispatch_frame_complete(target->exportable);
    // The sink is called last, once the buffer has been returned. It gets m_frame's memory, which
    // stays in place until the next frame resizes or overwrites it.
    if (WpeView* self = target->view) {
        self->m_sink.OnViewFrame(self->m_frame.data(), self->m_frameWidth, self->m_frameHeight);
    }
}

void WpeView::LoadUri(const std::string& uri) {
    WpeEngine::Scope scope;
    webkit_web_view_load_uri(m_view, uri.c_str());
}

void WpeView::LoadHtml(const std::string& html, const std::string& uri) {
    WpeEngine::Scope scope;
    // The same URI is given as the content URI and the base URI, so the page reports it as its
    // address and resolves relative links against it.
    webkit_web_view_load_alternate_html(m_view, html.c_str(), uri.c_str(), uri.c_str());
}

void WpeView::RunJavaScript(const std::string& code) {
    WpeEngine::Scope scope;
    // No cancellable and no user data are passed; OnScriptFinished finds the view again from the
    // source object.
    webkit_web_view_run_javascript(m_view, code.c_str(), nullptr, OnScriptFinished, nullptr);
}

void WpeView::OnLoadEvent(WebKitLoadEvent event) {
    // A committed load means a new document, so a failure already logged for the old document will
    // be logged again once.
    if (event == WEBKIT_LOAD_COMMITTED) m_scriptFailuresSaid.clear();
    // Finishing a load re-arms the automatic reload for the next crash.
    if (event == WEBKIT_LOAD_FINISHED) m_reloadingAfterCrash = false;
}

// The page's errors are the page's, but the log hears of the program's scripts that
// fail, with the engine's message (which names the page, line and column): each once
// per document, since the program sends the same scripts again and again (the panel's
// progress, five times a second, also to a page still on its way).
void WpeView::OnScriptFailed(const std::string& message) {
    // insert's .second is false when the message is already in the set, so a repeat with identical
    // text is dropped; messages that differ only in line or column count as new.
    if (!m_scriptFailuresSaid.insert(message).second) return;
    std::cerr << "cef: a script failed: " << message << std::endl;
}

// A page whose web process died shows nothing until it is loaded again. It is, once:
// a page that takes its process down again before it has come back stays blank.
void WpeView::OnWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
    const char* uri = webkit_web_view_get_uri(m_view);
    std::cerr << "cef: the web process of " << (uri ? uri : "a page without address") << " "
              << TerminationText(reason);
    // The flag stays set from a crash reload until OnLoadEvent sees FINISHED. A second crash
    // inside that window, or an API-requested termination, therefore skips the reload.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || m_reloadingAfterCrash) {
        std::cerr << "; the page stays blank" << std::endl;
        return;
    }
    std::cerr << "; the page is loaded again" << std::endl;
    // The flag is set before the reload starts, so a crash during the reload itself is caught by
    // the check above.
    m_reloadingAfterCrash = true;
    WpeEngine::Scope scope;
    webkit_web_view_reload(m_view);
}

void WpeView::SetSize(int width, int height) {
    // Non-positive sizes are ignored and an unchanged size sends nothing. m_width and m_height are
    // updated before the dispatch, so Width and Height report the new size before any frame of
    // that size arrives.
    if (width <= 0 || height <= 0 || (width == m_width && height == m_height)) return;
    m_width = width;
    m_height = height;
    WpeEngine::Scope scope;
    wpe_view_backend_dispatch_set_size(m_backend, static_cast<uint32_t>(width),
                                       static_cast<uint32_t>(height));
}

void WpeView::Pointer(uint32_t type, int x, int y, uint32_t button, uint32_t state) {
    wpe_input_pointer_event event = {};
    event.type = static_cast<wpe_input_pointer_event_type>(type);
    event.time = NowMs();
    event.x = x;
    event.y = y;
    event.button = button;
    event.state = state;
    // Every pointer event, motion included, carries the held buttons as modifiers, as kept by
    // PointerButton.
    event.modifiers = m_buttons;
    WpeEngine::Scope scope;
    wpe_view_backend_dispatch_pointer_event(m_backend, &event);
}

void WpeView::PointerMotion(int x, int y) { Pointer(wpe_input_pointer_event_type_motion, x, y, 0, 0); }

void WpeView::PointerButton(int x, int y, uint32_t button, bool pressed) {
    if (pressed) {
        // The modifier bit changes before the event is sent, so a press already lists its own
        // button and a release no longer does.
        m_buttons |= ButtonModifier(button);
    } else {
        m_buttons &= ~ButtonModifier(button);
    }
    Pointer(wpe_input_pointer_event_type_button, x, y, button, pressed ? 1 : 0);
}

void WpeView::Axis(int x, int y, double dx, double dy) {
    wpe_input_axis_2d_event event = {};
    // One smooth 2D event carries both deltas, passed on unscaled in WPE's sign convention.
    event.base.type = static_cast<wpe_input_axis_event_type>(wpe_input_axis_event_type_mask_2d |
                                                             wpe_input_axis_event_type_motion_smooth);
    event.base.time = NowMs();
    event.base.x = x;
    event.base.y = y;
    event.x_axis = dx;
    event.y_axis = dy;
    WpeEngine::Scope scope;
    wpe_view_backend_dispatch_axis_event(m_backend, &event.base);
}

bool WpeView::IsLoading() const { return webkit_web_view_is_loading(m_view); }

// Each step may be null: there is no main resource before a first load and no response before one
// arrives. Any gap gives 0, the same value as a page that is not HTTP.
int WpeView::StatusCode() const {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    return response ? static_cast<int>(webkit_uri_response_get_status_code(response)) : 0;
}
