#pragma once
// The web engine of the process: WPE WebKit off screen through the fdo backend's
// shared-memory export, with a GLib main context of its own.
//
// Every WebKit object is made while that context is the thread's default, so WebKit's
// main run loop, its IPC and the fdo backend's Wayland source all live on it: nothing
// of the engine runs unless Pump iterates it. GTK's default context, pumped by the
// window layer, never carries engine work.
//
// Threads: the engine belongs to the thread that started it (the main thread). Post
// may be called from any thread; everything else is for the main thread.

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Before GLib, which defines TRUE and FALSE as macros.
#include "win32/WinTypes.h"

#include <wpe/webkit.h>

class WpeEngine {
public:
    // Starts the engine; false when it already runs or WebKit cannot start (the log
    // says why). An empty user agent keeps WebKit's own.
    static bool Start(const std::string& userAgent);
    // Runs the tasks still queued, then drops the engine's WebKit objects. The callers
    // close the views and downloads first.
    static void Stop();
    // The running engine, or null.
    static WpeEngine* Instance();

    // Pushes the engine's context as the thread's default for the scope: every WebKit
    // call goes through one, so that WebKit's own asynchronous work (IPC, GIO tasks)
    // returns to the engine's context and not to GTK's.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // Pushes GTK's default context for the scope, for GTK work done inside the pump.
    class GtkScope {
    public:
        GtkScope();
        ~GtkScope();
        GtkScope(const GtkScope&) = delete;
        GtkScope& operator=(const GtkScope&) = delete;
    };

    // Whether the caller is the thread that started the engine. Any thread.
    static bool OnMainThread();
    // Queues `task` for the next pump of the running engine; false (and the task
    // dropped) when no engine runs. Any thread: the engine cannot stop while a task
    // is being queued.
    static bool Post(std::function<void()> task);
    // Queues `task` only when tasks are already waiting; true when it did.
    static bool PostIfPending(std::function<void()> task);
    // Runs the tasks queued before this call, then the engine's pending work, without
    // waiting. Tasks posted meanwhile wait for the next pump.
    void Pump();

    WebKitWebContext* Context() const { return m_context; }
    WebKitSettings* Settings() const { return m_settings; }

private:
    explicit WpeEngine(const std::string& userAgent);
    ~WpeEngine();
    void RunTasks();

    WebKitWebContext* m_context = nullptr;
    WebKitSettings* m_settings = nullptr;
    std::mutex m_taskMutex;
    std::vector<std::function<void()>> m_tasks;
};
