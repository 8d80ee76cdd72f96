/*
 * Gives tests browser objects that only record: a Browser makes one BrowserHost and one main Frame
 * that point back at it uncounted, and MakeFrame hands out sub-frames it does not keep. Each call
 * a page makes lands in a public vector or counter, appended under that object's mutex. The
 * copying accessors (Scripts, Events, Messages) take the same mutex, so a test can read while
 * other threads still write. DownloadItem answers from its public fields, BeforeDownloadCallback
 * lets a test block until Continue arrives, and DownloadItemCallback counts cancels.
 */
#pragma once
// Stand-ins for the engine's browser objects, for tests of the code that drives pages:
// a browser with its host and main frame that record what is asked of them (scripts,
// loads, mouse events, process messages), and download records and callbacks.
// Recording is locked: scripts and Continue calls may come from other threads.

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cef/Cef.h"

namespace fake {

// One ExecuteJavaScript call as given: the code, the script address and the start line.
struct Script {
    std::string code;
    std::string url;
    int line = 0;
};

struct LoadedString {
    std::string html;
    std::string url;
};

// One event sent to the host; kind tells which of the marked fields were filled, and the fields of
// the other kinds keep their defaults.
struct MouseEvent {
    enum Kind { Click, Move, Wheel };
    Kind kind = Click;
    int x = 0;
    int y = 0;
    uint32_t modifiers = 0;
    cef_mouse_button_type_t button = MBT_LEFT;  // Click
    bool mouseUp = false;                       // Click
    int clickCount = 0;                         // Click
    bool mouseLeave = false;                    // Move
    int deltaX = 0;                             // Wheel
    int deltaY = 0;                             // Wheel
};

// A process message as it was sent: its name and its arguments, each read as the type
// the caller is expected to have written.
struct SentMessage {
    std::string name;
    CefRefPtr<CefListValue> args;
};

// Records the loads, HTML strings and scripts sent to it; SetURL lets a test change the address
// GetURL reports without making a new frame.
class Frame : public CefFrame {
public:
    Frame(CefBrowser* browser, std::string url, bool isMain, int64_t id)
        : m_browser(browser), m_url(std::move(url)), m_isMain(isMain), m_id(id) {}

    void LoadURL(const CefString& url) override {
        std::lock_guard lock(m_mutex);
        loads.push_back(url.ToString());
    }
    void LoadString(const CefString& html, const CefString& url) override {
        std::lock_guard lock(m_mutex);
        strings.push_back({html.ToString(), url.ToString()});
    }
    void ExecuteJavaScript(const CefString& code, const CefString& scriptUrl,
                           int startLine) override {
        std::lock_guard lock(m_mutex);
        scripts.push_back({code.ToString(), scriptUrl.ToString(), startLine});
    }
    // Locked because SetURL may change the address while another thread reads it.
    CefString GetURL() override {
        std::lock_guard lock(m_mutex);
        return m_url;
    }
    void SetURL(const std::string& url) {
        std::lock_guard lock(m_mutex);
        m_url = url;
    }
    // m_isMain and m_id never change after construction, so they are read without the lock.
    bool IsMain() override { return m_isMain; }
    int64_t GetIdentifier() override { return m_id; }
    // The browser owns its frames; a frame only points back at it.
    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }

    // A copy taken under the lock, so the caller can walk it while other threads keep appending.
    std::vector<Script> Scripts() {
        std::lock_guard lock(m_mutex);
        return scripts;
    }
    std::vector<std::string> ScriptCodes() {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> codes;
        for (const Script& s : scripts) codes.push_back(s.code);
        return codes;
    }
    // Empties the three records but keeps the address, so a test can check its next step on the
    // same frame.
    void Clear() {
        std::lock_guard lock(m_mutex);
        scripts.clear();
        loads.clear();
        strings.clear();
    }

    // Reading these fields directly skips the mutex; the accessors above take it.
    std::vector<Script> scripts;
    std::vector<std::string> loads;
    std::vector<LoadedString> strings;

private:
    std::mutex m_mutex;
    // Uncounted: the browser holds its main frame through a CefRefPtr, and a counted pointer back
    // would keep both alive.
    CefBrowser* m_browser;
    std::string m_url;
    bool m_isMain;
    int64_t m_id;
    CEF_IMPLEMENT_REFCOUNTING(Frame);
};

class BrowserHost : public CefBrowserHost {
public:
    explicit BrowserHost(CefBrowser* browser) : m_browser(browser) {}

    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser; }
    CefRefPtr<CefClient> GetClient() override { return client; }
    HWND GetWindowHandle() override { return nullptr; }
    // Each call appends its force flag, so a list of {true} means exactly one close, and a forced
    // one.
    void CloseBrowser(bool forceClose) override {
        std::lock_guard lock(m_mutex);
        closes.push_back(forceClose);
    }
    void WasResized() override {
        std::lock_guard lock(m_mutex);
        ++resizes;
    }
    void Invalidate(PaintElementType) override {
        std::lock_guard lock(m_mutex);
        ++invalidations;
    }
    void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                             int clickCount) override {
        MouseEvent e = Base(MouseEvent::Click, event);
        e.button = type;
        e.mouseUp = mouseUp;
        e.clickCount = clickCount;
        Record(e);
    }
    void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override {
        MouseEvent e = Base(MouseEvent::Move, event);
        e.mouseLeave = mouseLeave;
        Record(e);
    }
    void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override {
        MouseEvent e = Base(MouseEvent::Wheel, event);
        e.deltaX = deltaX;
        e.deltaY = deltaY;
        Record(e);
    }

    std::vector<MouseEvent> Events() {
        std::lock_guard lock(m_mutex);
        return events;
    }

    CefRefPtr<CefClient> client;
    std::vector<MouseEvent> events;
    std::vector<bool> closes;
    int resizes = 0;
    int invalidations = 0;

private:
    // Fills only what every kind shares, the position and modifier flags; the caller sets the
    // fields of its own kind.
    static MouseEvent Base(MouseEvent::Kind kind, const CefMouseEvent& event) {
        MouseEvent e;
        e.kind = kind;
        e.x = event.x;
        e.y = event.y;
        e.modifiers = event.modifiers;
        return e;
    }
    // The one place where the three send methods take the lock.
    void Record(const MouseEvent& e) {
        std::lock_guard lock(m_mutex);
        events.push_back(e);
    }

    std::mutex m_mutex;
    CefBrowser* m_browser;
    CEF_IMPLEMENT_REFCOUNTING(BrowserHost);
};

// Made with `new` and held by CefRefPtr, like the engine's browsers.
class Browser : public CefBrowser {
public:
    // The host and main frame are made here and live as long as this browser; the main frame takes
    // url and identifier 1, and both get this browser as their back pointer.
    explicit Browser(int id = 1, const std::string& url = "about:blank")
        : m_id(id), m_host(new BrowserHost(this)), m_mainFrame(new Frame(this, url, true, 1)) {}

    CefRefPtr<CefBrowserHost> GetHost() override { return m_host.get(); }
    CefRefPtr<CefFrame> GetMainFrame() override { return m_mainFrame.get(); }
    int GetIdentifier() override { return m_id; }
    // Compares identifiers only, so a separate Browser object with the same identifier counts as
    // the same browser; a null argument gives false.
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    bool IsLoading() override { return false; }
    bool SendProcessMessage(CefProcessId targetProcess,
                            CefRefPtr<CefProcessMessage> message) override {
        std::lock_guard lock(m_mutex);
        // messages and targets grow together, so index i of each describes the same send.
        messages.push_back({message->GetName().ToString(), message->GetArgumentList()});
        targets.push_back(targetProcess);
        return true;
    }

    // A sub-frame of this browser (its own record of scripts and loads).
    CefRefPtr<Frame> MakeFrame(const std::string& url, int64_t id = 2) {
        // The browser keeps no reference to it; the returned pointer is its only owner, and
        // GetMainFrame never returns it.
        return new Frame(this, url, false, id);
    }

    BrowserHost& Host() { return *m_host; }
    Frame& MainFrame() { return *m_mainFrame; }
    std::vector<SentMessage> Messages() {
        std::lock_guard lock(m_mutex);
        return messages;
    }

    std::vector<SentMessage> messages;
    std::vector<CefProcessId> targets;

private:
    std::mutex m_mutex;
    int m_id;
    CefRefPtr<BrowserHost> m_host;
    CefRefPtr<Frame> m_mainFrame;
    CEF_IMPLEMENT_REFCOUNTING(Browser);
};

class DownloadItem : public CefDownloadItem {
public:
    // Derived from the counts: 500 of 1000 is in progress, 1000 of 1000 is not, and a total of -1
    // is never in progress for a non-negative count.
    bool IsInProgress() override { return received < total; }
    bool IsComplete() override { return complete; }
    bool IsCanceled() override { return false; }
    int GetPercentComplete() override { return percent; }
    int64_t GetTotalBytes() override { return total; }
    int64_t GetReceivedBytes() override { return received; }
    CefString GetFullPath() override { return fullPath; }
    CefString GetURL() override { return url; }
    CefString GetSuggestedFileName() override { return suggestedName; }

    std::string fullPath;
    std::string url;
    std::string suggestedName;
    int percent = 0;
    int64_t total = 0;
    int64_t received = 0;
    bool complete = false;

private:
    CEF_IMPLEMENT_REFCOUNTING(DownloadItem);
};

// Records each Continue with the calling thread; Wait lets a test wait for a call
// made on another thread.
class BeforeDownloadCallback : public CefBeforeDownloadCallback {
public:
    struct Call {
        std::string path;
        bool showDialog = false;
        // The kernel thread id from gettid, for comparing with the test thread's own.
        pid_t thread = 0;
    };

    void Continue(const CefString& downloadPath, bool showDialog) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({downloadPath.ToString(), showDialog, gettid()});
        // Notified while the lock is held, after the append, so a waiter's predicate sees the new
        // count.
        m_called.notify_all();
    }
    // The calls once there are at least `count`, or what there is after `seconds`.
    std::vector<Call> Wait(size_t count = 1, double seconds = 10.0) {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before waiting, so calls made before Wait began count at once,
        // and spurious wake-ups wait again.
        m_called.wait_for(lock, std::chrono::duration<double>(seconds),
                          [&] { return m_calls.size() >= count; });
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<Call> m_calls;
    CEF_IMPLEMENT_REFCOUNTING(BeforeDownloadCallback);
};

class DownloadItemCallback : public CefDownloadItemCallback {
public:
    void Cancel() override { ++cancels; }
    int cancels = 0;

private:
    CEF_IMPLEMENT_REFCOUNTING(DownloadItemCallback);
};

}  // namespace fake
