#include "cef/WpeEngine.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

#include "cef/WpeDownload.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>

namespace {

// Read from any thread (posting), changed on the main thread only.
std::atomic<WpeEngine*> g_engine{nullptr};
// Held while a task is queued and while the engine is taken out of reach, so that no
// post lands in an engine being deleted.
std::mutex g_postMutex;
std::atomic<std::thread::id> g_mainThread{};

// One context for the life of the process: WebKit binds its main run loop to the
// context that is the thread's default when it first starts, and never lets go.
GMainContext* EngineContext() {
    static GMainContext* context = g_main_context_new();
    return context;
}

constexpr const char* kBackendLibrary = "libWPEBackend-fdo-1.0.so.1";

// The backend is loaded and its Wayland display made once per process; it attaches its
// event source to the default context of the moment, so this runs inside a Scope.
// Empty when the backend is ready, else why it is not.
const std::string& BackendFailure() {
    static const std::string failure = []() -> std::string {
        if (!wpe_loader_init(kBackendLibrary)) {
            return std::string("its backend ") + kBackendLibrary + " could not be loaded";
        }
        if (!wpe_fdo_initialize_shm()) return "its backend's shared-memory display could not be made";
        return {};
    }();
    return failure;
}

// Enough to drain a busy engine in one pump without letting a source that is always
// ready hold the caller.
constexpr int kMaxIterationsPerPump = 1000;

}  // namespace

WpeEngine::Scope::Scope() { g_main_context_push_thread_default(EngineContext()); }
WpeEngine::Scope::~Scope() { g_main_context_pop_thread_default(EngineContext()); }

WpeEngine::GtkScope::GtkScope() { g_main_context_push_thread_default(g_main_context_default()); }
WpeEngine::GtkScope::~GtkScope() { g_main_context_pop_thread_default(g_main_context_default()); }

bool WpeEngine::Start(const std::string& userAgent) {
    if (g_engine.load()) return false;
    {
        Scope scope;
        if (const std::string& failure = BackendFailure(); !failure.empty()) {
            std::cerr << "cef: the web engine cannot start: " << failure << std::endl;
            return false;
        }
    }
    g_mainThread.store(std::this_thread::get_id());
    g_engine.store(new WpeEngine(userAgent));
    return true;
}

// The engine is out of reach before it goes: tasks posted while it stops are dropped.
void WpeEngine::Stop() {
    WpeEngine* engine = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_postMutex);
        engine = g_engine.exchange(nullptr);
    }
    delete engine;
}

bool WpeEngine::OnMainThread() { return std::this_thread::get_id() == g_mainThread.load(); }

WpeEngine* WpeEngine::Instance() { return g_engine.load(); }

WpeEngine::WpeEngine(const std::string& userAgent) {
    Scope scope;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    m_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    g_signal_connect(m_context, "download-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         WpeDownload::Begin(download);
                     }),
                     nullptr);
    m_settings = webkit_settings_new();
    if (!userAgent.empty()) webkit_settings_set_user_agent(m_settings, userAgent.c_str());
    // Without this WebKit drops window.open calls made without a user gesture before
    // anyone is asked; the popup handler should hear of every one.
    webkit_settings_set_javascript_can_open_windows_automatically(m_settings, TRUE);
}

WpeEngine::~WpeEngine() {
    // Tasks may hold the last references to browsers; they run, and find them closed.
    RunTasks();
    Scope scope;
    g_signal_handlers_disconnect_by_data(m_context, nullptr);
    g_object_unref(m_settings);
    g_object_unref(m_context);
    // Lets WebKit finish what the unref started (ending its helper processes' links).
    for (int i = 0; i < kMaxIterationsPerPump && g_main_context_iteration(EngineContext(), FALSE);
         ++i) {
    }
}

bool WpeEngine::Post(std::function<void()> task) {
    std::lock_guard<std::mutex> postLock(g_postMutex);
    WpeEngine* engine = g_engine.load();
    if (!engine) return false;
    std::lock_guard<std::mutex> lock(engine->m_taskMutex);
    engine->m_tasks.push_back(std::move(task));
    return true;
}

bool WpeEngine::PostIfPending(std::function<void()> task) {
    std::lock_guard<std::mutex> postLock(g_postMutex);
    WpeEngine* engine = g_engine.load();
    if (!engine) return false;
    std::lock_guard<std::mutex> lock(engine->m_taskMutex);
    if (engine->m_tasks.empty()) return false;
    engine->m_tasks.push_back(std::move(task));
    return true;
}

void WpeEngine::RunTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        tasks.swap(m_tasks);
    }
    for (auto& task : tasks) task();
}

void WpeEngine::Pump() {
    RunTasks();
    Scope scope;
    for (int i = 0; i < kMaxIterationsPerPump && g_main_context_iteration(EngineContext(), FALSE);
         ++i) {
    }
}
