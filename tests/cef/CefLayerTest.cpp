#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StreamCapture.h"
#include "TempFolder.h"
#include "XClose.h"
#include "cef/Cef.h"
#include "win32/GtkSession.h"

// After the layers' headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

// Every handler of the program must run inside CefDoMessageLoopWork; the recorders
// count the calls that do not.
bool g_inPump = false;
int g_pumpNumber = 0;
int g_outsidePump = 0;

void NoteCall() {
    if (!g_inPump) ++g_outsidePump;
}

void Pump() {
    g_inPump = true;
    ++g_pumpNumber;
    CefDoMessageLoopWork();
    g_inPump = false;
}

// Pumps the engine and GTK, as the program's frames do, until `done` or the timeout.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        Pump();
        PumpGtk();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

// The page side of the program: "kiv://" addresses are cancelled and come back to the
// browser's client as a process message holding the address.
class HookApp : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                            CefRefPtr<CefRequest> request, NavigationType, bool) override {
        NoteCall();
        std::string url = request->GetURL().ToString();
        navigations.push_back(url);
        if (url.rfind("kiv://", 0) != 0) return false;
        hookPump = g_pumpNumber;
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("REQUEST");
        message->GetArgumentList()->SetString(0, url);
        browser->SendProcessMessage(PID_BROWSER, message);
        return true;
    }

    std::vector<std::string> navigations;
    int hookPump = 0;

    CEF_IMPLEMENT_REFCOUNTING(HookApp);
};

struct Message {
    std::string name;
    std::string argument;
    int pump;
    CefProcessId source;
};

struct LoadError {
    int code;
    std::string text;
    std::string url;
};

struct Popup {
    std::string url;
    bool userGesture;
};

struct DownloadUpdate {
    int64_t received;
    int64_t total;
    int percent;
    std::string path;
    bool complete;
    bool canceled;
    int64_t sizeThere;  // of the file at the path as the update came, -1 for none
};

class Client : public CefClient,
               public CefRenderHandler,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefDownloadHandler {
public:
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }

    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
        rect = viewRect;
        return answerViewRect;
    }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType type, const RectList& dirty,
                 const void* buffer, int width, int height) override {
        NoteCall();
        EXPECT_EQ(type, PET_VIEW);
        EXPECT_EQ(dirty.size(), 1u);
        // Once the view has a size, every paint has it.
        if (paintSize.width) {
            EXPECT_EQ(width, paintSize.width);
            EXPECT_EQ(height, paintSize.height);
        }
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        frame.assign(bytes, bytes + static_cast<size_t>(width) * height * 4);
        frameWidth = width;
        frameHeight = height;
        ++paints;
    }
    // B, G, R, A of the last frame at (x, y).
    std::vector<int> Pixel(int x, int y) const {
        const uint8_t* p = &frame[(static_cast<size_t>(y) * frameWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& targetUrl,
                       const CefString&, WindowOpenDisposition, bool userGesture,
                       const CefPopupFeatures&, CefWindowInfo&, CefRefPtr<CefClient>&,
                       CefBrowserSettings&, bool*) override {
        NoteCall();
        popups.push_back({targetUrl.ToString(), userGesture});
        return false;  // the layer opens nothing even when allowed
    }
    void OnAfterCreated(CefRefPtr<CefBrowser>) override { ++created; }
    bool DoClose(CefRefPtr<CefBrowser>) override {
        closing.push_back(g_inPump ? "DoClose in pump" : "DoClose");
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override {
        closing.push_back(g_inPump ? "OnBeforeClose in pump" : "OnBeforeClose");
    }

    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
        NoteCall();
        EXPECT_TRUE(frame->IsMain());
        loadEnds.push_back(frame->GetURL().ToString());
    }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code,
                     const CefString& text, const CefString& failedUrl) override {
        NoteCall();
        errors.push_back({code, text.ToString(), failedUrl.ToString()});
        if (code != ERR_ABORTED) {
            frame->LoadString("<html><body>Failed to load</body></html>",
                              failedUrl);
        }
    }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                  CefRefPtr<CefProcessMessage> message) override {
        NoteCall();
        EXPECT_TRUE(browser->IsSame(lastBrowser));
        messages.push_back({message->GetName().ToString(),
                            message->GetArgumentList()->GetString(0).ToString(), g_pumpNumber,
                            source});
        return true;
    }

    // Answered from a thread of its own, as the program does, with the save dialog.
    void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                          const CefString& suggestedName,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override {
        NoteCall();
        suggestedNames.push_back(suggestedName.ToString());
        std::thread([callback, suggestedName] { callback->Continue(suggestedName, true); }).detach();
    }
    void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                           CefRefPtr<CefDownloadItemCallback>) override {
        NoteCall();
        const std::string path = item->GetFullPath().ToString();
        std::error_code error;
        const auto size = path.empty() ? 0 : std::filesystem::file_size(path, error);
        downloads.push_back({item->GetReceivedBytes(), item->GetTotalBytes(),
                             item->GetPercentComplete(), path, item->IsComplete(),
                             item->IsCanceled(),
                             path.empty() || error ? -1 : static_cast<int64_t>(size)});
    }

    CefRect viewRect{0, 0, 320, 200};
    bool answerViewRect = true;
    CefRect paintSize;
    std::vector<uint8_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    int paints = 0;
    int created = 0;
    std::vector<std::string> closing;
    std::vector<Popup> popups;
    std::vector<std::string> loadEnds;
    std::vector<LoadError> errors;
    std::vector<Message> messages;
    std::vector<std::string> suggestedNames;
    std::vector<DownloadUpdate> downloads;
    CefRefPtr<CefBrowser> lastBrowser;

    CEF_IMPLEMENT_REFCOUNTING(Client);
};

// Serves `count` requests on 127.0.0.1 with one fixed attachment, then ends. A held
// server sends the first half of each body at once and the rest after a Release.
class AttachmentServer {
public:
    AttachmentServer(std::string body, int count, bool held = false)
        : m_body(std::move(body)), m_held(held) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket, 4) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no server socket";
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, count] {
            for (int i = 0; i < count; ++i) Serve(i);
        });
    }
    ~AttachmentServer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_releasedChanged.notify_all();
        shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        close(m_socket);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Lets the next held body go on.
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            ++m_released;
        }
        m_releasedChanged.notify_all();
    }

private:
    void Serve(int index) {
        int connection = accept(m_socket, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string response = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                               "Content-Length: " + std::to_string(m_body.size()) +
                               "\r\nContent-Disposition: attachment; filename=\"clip.bin\"\r\n"
                               "Connection: close\r\n\r\n" + m_body;
        const size_t firstPart =
            m_held ? response.size() - m_body.size() + m_body.size() / 2 : response.size();
        Send(connection, response.substr(0, firstPart));
        if (m_held) {
            std::unique_lock lock(m_mutex);
            m_releasedChanged.wait(lock, [&] { return m_released > index || m_stopping; });
            lock.unlock();
            Send(connection, response.substr(firstPart));
        }
        close(connection);
    }
    static void Send(int connection, const std::string& data) {
        for (size_t sent = 0; sent < data.size();) {
            ssize_t n = write(connection, data.data() + sent, data.size() - sent);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    }

    std::string m_body;
    const bool m_held;
    int m_socket = -1;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    int m_released = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

// The X windows with exactly this title.
std::vector<unsigned long> WindowsNamed(const std::string& title) {
    std::vector<unsigned long> windows;
    std::string output = CommandOutput("xdotool search --name '^" + title + "$' 2>/dev/null");
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) windows.push_back(std::stoul(output.substr(start, end - start)));
        start = end + 1;
    }
    return windows;
}

GtkFileChooser* OpenFileChooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* chooser = nullptr;
    for (GList* item = windows; item; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            chooser = GTK_FILE_CHOOSER(item->data);
        }
    }
    g_list_free(windows);
    return chooser;
}

std::string Take(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

class CefLayer : public ::testing::Test {
protected:
    void SetUp() override {
        g_outsidePump = 0;
        m_app = new HookApp();
        m_client = new Client();
        CefSettings settings;
        settings.no_sandbox = 1;
        settings.user_agent = "Vudozuviv1.2r";
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, m_app, nullptr));
    }
    void TearDown() override {
        m_client->lastBrowser = nullptr;
        CefShutdown();
        EXPECT_EQ(g_outsidePump, 0) << "handlers called outside CefDoMessageLoopWork";
    }

    std::string Page(const std::string& name, const std::string& body) {
        std::ofstream(m_folder / name) << "<html><body style=\"margin:0\">" << body
                                       << "</body></html>";
        return "file://" + (m_folder / name).string();
    }

    CefRefPtr<CefBrowser> OffScreen(const std::string& url, bool transparent = false) {
        CefWindowInfo info;
        info.SetAsWindowless(nullptr, transparent);
        CefRefPtr<CefBrowser> browser =
            CefBrowserHost::CreateBrowserSync(info, m_client, url, CefBrowserSettings(), nullptr);
        m_client->lastBrowser = browser;
        return browser;
    }

    // Loads `url` and waits until the client has heard of the load's end.
    CefRefPtr<CefBrowser> Loaded(const std::string& url, bool transparent = false) {
        CefRefPtr<CefBrowser> browser = OffScreen(url, transparent);
        EXPECT_TRUE(browser);
        EXPECT_TRUE(PumpUntil([&] { return !m_client->loadEnds.empty(); }));
        return browser;
    }

    void Click(CefRefPtr<CefBrowser> browser, int x, int y) {
        CefMouseEvent event;
        event.x = x;
        event.y = y;
        browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, false, 1);
        browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, true, 1);
    }

    // Waits for the next request of the page; empty when none comes.
    std::string NextRequest(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        size_t seen = m_consumed;
        if (!PumpUntil([&] { return m_client->messages.size() > seen; }, timeout)) return {};
        return m_client->messages[m_consumed++].argument;
    }

    TempFolder m_folder{"lumaview-cef"};
    CefRefPtr<HookApp> m_app;
    CefRefPtr<Client> m_client;
    size_t m_consumed = 0;
};

const char kButton[] =
    "<button style=\"position:absolute;left:10px;top:10px;width:100px;height:50px\" "
    "onclick=\"location.href='kiv://clicked/'+navigator.userAgent\">x</button>";

TEST_F(CefLayer, PaintsThePageIntoOnPaintAndFollowsTheViewSize) {
    // A transparent view: the page's own paint only, premultiplied.
    std::string url = Page("paint.html",
        "<div style=\"position:absolute;left:0;top:0;width:160px;height:100px;"
        "background:rgb(255,0,0)\"></div>"
        "<div style=\"position:absolute;left:160px;top:100px;width:160px;height:100px;"
        "background:rgba(0,0,255,0.5)\"></div>");
    CefRefPtr<CefBrowser> browser = Loaded(url, true);
    ASSERT_TRUE(PumpUntil([&] {
        return m_client->paints > 0 && m_client->Pixel(10, 10) == std::vector<int>{0, 0, 255, 255};
    }));
    EXPECT_EQ(m_client->frameWidth, 320);
    EXPECT_EQ(m_client->frameHeight, 200);
    EXPECT_EQ(m_client->frame.size(), 320u * 200u * 4u);
    EXPECT_EQ(m_client->Pixel(319, 0), (std::vector<int>{0, 0, 0, 0}));
    std::vector<int> halfBlue = m_client->Pixel(200, 150);
    EXPECT_NEAR(halfBlue[0], 128, 1);
    EXPECT_EQ(halfBlue[1], 0);
    EXPECT_EQ(halfBlue[2], 0);
    EXPECT_NEAR(halfBlue[3], 128, 1);

    // A new size reaches the page, as a window's size change tells it; no paint of the
    // old size follows.
    m_client->viewRect = CefRect(0, 0, 400, 300);
    m_client->paintSize = m_client->viewRect;
    browser->GetHost()->WasResized();
    browser->GetHost()->Invalidate(PET_VIEW);
    int before = m_client->paints;
    ASSERT_TRUE(PumpUntil([&] { return m_client->frameWidth == 400; }));
    EXPECT_EQ(m_client->frameHeight, 300);
    EXPECT_EQ(m_client->Pixel(399, 299), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_GT(m_client->paints, before);

    // Invalidate gives the picture again although nothing changed; a refused size
    // keeps the view as it is.
    m_client->answerViewRect = false;
    m_client->viewRect = CefRect(0, 0, 50, 50);
    browser->GetHost()->WasResized();
    PumpFor(std::chrono::milliseconds(300));
    before = m_client->paints;
    std::vector<uint8_t> last = m_client->frame;
    browser->GetHost()->Invalidate(PET_VIEW);
    ASSERT_TRUE(PumpUntil([&] { return m_client->paints > before; }));
    EXPECT_EQ(m_client->frameWidth, 400);
    EXPECT_EQ(m_client->frame, last);
}

TEST_F(CefLayer, AClickComesBackAsARequestThroughTheHookAndAQueuedMessage) {
    std::string url = Page("click.html", std::string(kButton) +
        "<div style=\"height:5000px\"></div>"
        "<script>window.onscroll=function(){location.href='kiv://scrolled/'+window.scrollY}"
        "</script>");
    CefRefPtr<CefBrowser> browser = Loaded(url);
    EXPECT_EQ(m_app->navigations, std::vector<std::string>{url});

    Click(browser, 150, 30);  // beside the button
    EXPECT_EQ(NextRequest(std::chrono::milliseconds(500)), "");

    Click(browser, 105, 55);  // its lower right corner
    EXPECT_EQ(NextRequest(), "kiv://clicked/Vudozuviv1.2r");
    const Message& message = m_client->messages.back();
    EXPECT_EQ(message.name, "REQUEST");
    EXPECT_EQ(message.source, PID_RENDERER);
    EXPECT_GT(message.pump, m_app->hookPump) << "the message waits for the next pump";
    EXPECT_EQ(m_app->navigations.back(), "kiv://clicked/Vudozuviv1.2r");
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), url) << "the request was cancelled";
    EXPECT_TRUE(m_client->errors.empty());

    // The wheel with the layer's sign: negative scrolls down, positive back up.
    CefMouseEvent event;
    event.x = 160;
    event.y = 100;
    browser->GetHost()->SendMouseWheelEvent(event, 0, -120);
    std::string down = NextRequest();
    ASSERT_EQ(down.rfind("kiv://scrolled/", 0), 0u) << down;
    EXPECT_GT(std::stoi(down.substr(15)), 0);
    browser->GetHost()->SendMouseWheelEvent(event, 0, 120);
    PumpUntil([&] { return m_client->messages.back().argument == "kiv://scrolled/0"; });
    EXPECT_EQ(m_client->messages.back().argument, "kiv://scrolled/0");
}

TEST_F(CefLayer, ScriptsAndLoadsFromOtherThreadsRunInTheNextPump) {
    std::string first = Page("first.html", "first");
    std::string second = Page("second.html", "second");
    CefRefPtr<CefBrowser> browser = Loaded(first);
    const size_t navigations = m_app->navigations.size();

    // The script's address goes on a last line of its own: a script that ends in a
    // comment still runs.
    std::thread([browser] {
        browser->GetMainFrame()->ExecuteJavaScript("location.href = 'kiv://script'; // done",
                                                   "file:///assets/js/main.js", 0);
    }).join();
    // Nor does a pump on another thread, which says so, once.
    {
        StreamCapture log(std::cerr);
        std::thread([] {
            CefDoMessageLoopWork();
            CefDoMessageLoopWork();
        }).join();
        EXPECT_EQ(log.Text(), "cef: CefDoMessageLoopWork called off the main thread does nothing\n");
    }
    // GTK's loop carries none of the engine's work.
    for (int i = 0; i < 100; ++i) {
        PumpGtk();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(m_app->navigations.size(), navigations);
    EXPECT_EQ(NextRequest(), "kiv://script");

    // A load, and the last reference to the browser, from another thread.
    std::thread([copy = browser, second]() mutable {
        copy->GetMainFrame()->LoadURL(second);
        copy = nullptr;
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return m_client->loadEnds.size() == 2; }));
    EXPECT_EQ(m_client->loadEnds.back(), second);
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), second);

    // A load asked for on the main thread after one from another thread waits behind
    // it: the later one is what the page ends on.
    std::string third = Page("third.html", "third");
    std::thread([browser, first] { browser->GetMainFrame()->LoadURL(first); }).join();
    browser->GetMainFrame()->LoadURL(third);
    ASSERT_TRUE(PumpUntil([&] { return m_client->loadEnds.back() == third; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));  // nothing else comes
    EXPECT_EQ(m_client->loadEnds.back(), third);
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), third);

    std::thread([browser = std::move(browser), this]() mutable {
        m_client->lastBrowser = nullptr;
        browser = nullptr;
    }).join();
}

// A script of the program that throws, or cannot be parsed, leaves a line with the
// engine's message, which names the page, the line and the column: each failure once
// for as long as the page's document stays. A script that runs leaves none.
TEST_F(CefLayer, AFailingScriptIsLoggedWithTheEnginesMessage) {
    const std::string url = Page("scripts.html", "scripts");
    CefRefPtr<CefBrowser> browser = Loaded(url);
    StreamCapture log(std::cerr);
    const std::string scriptUrl = "file:///assets/js/main.js";
    const struct {
        std::string code;
        std::string message;
    } cases[] = {
        {"noSuchFunction(1);", "noSuchFunction"},
        {"throw new Error('thrown on purpose');", "thrown on purpose"},
        {"var = ;", "SyntaxError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const size_t before = log.Text().size();
        browser->GetMainFrame()->ExecuteJavaScript(c.code, scriptUrl, 0);
        ASSERT_TRUE(PumpUntil([&] { return log.Text().find('\n', before) != std::string::npos; }));
        const std::string line = log.Text().substr(before);
        EXPECT_EQ(line.rfind("cef: a script failed: " + url + ":1:", 0), 0u) << line;
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    }
    // A script that runs, and the same failure again, are followed by the request of
    // the next script, and no line.
    const std::string logged = log.Text();
    browser->GetMainFrame()->ExecuteJavaScript("document.title = 'fine';", scriptUrl, 0);
    browser->GetMainFrame()->ExecuteJavaScript(cases[0].code, scriptUrl, 0);
    browser->GetMainFrame()->ExecuteJavaScript("location.href = 'kiv://after';", scriptUrl, 0);
    EXPECT_EQ(NextRequest(), "kiv://after");
    EXPECT_EQ(log.Text(), logged);

    // A new document of the page hears of it again.
    browser->GetMainFrame()->LoadURL(url);
    ASSERT_TRUE(PumpUntil([&] { return m_client->loadEnds.size() == 2; }));
    browser->GetMainFrame()->ExecuteJavaScript(cases[0].code, scriptUrl, 0);
    ASSERT_TRUE(PumpUntil([&] { return log.Text().size() > logged.size(); }));
    EXPECT_NE(log.Text().find(cases[0].message, logged.size()), std::string::npos) << log.Text();
}

// The processes of the engine's web pages among this process's children.
std::vector<pid_t> WebProcesses() {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const size_t open = text.find('(');
        const size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        std::istringstream(text.substr(close + 1)) >> state >> parent;
        if (parent == getpid() && text.substr(open + 1, close - open - 1) == "WPEWebProcess") {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

TEST_F(CefLayer, APageWhoseWebProcessDiesIsLoggedAndLoadedAgain) {
    const std::string url = Page("crash.html",
        "<script>location.href = 'kiv://loaded/' + performance.timeOrigin;</script>");
    CefRefPtr<CefBrowser> browser = Loaded(url);
    const std::string first = NextRequest();
    ASSERT_EQ(first.rfind("kiv://loaded/", 0), 0u) << first;
    const std::vector<pid_t> processes = WebProcesses();
    ASSERT_FALSE(processes.empty());

    StreamCapture log(std::cerr);
    for (pid_t process : processes) kill(process, SIGKILL);
    // The page runs again, in a new process: a new load end, the page's own request
    // from a new document, and it paints.
    ASSERT_TRUE(PumpUntil([&] { return m_client->loadEnds.size() == 2; }));
    EXPECT_EQ(m_client->loadEnds.back(), url);
    const std::string second = NextRequest();
    EXPECT_EQ(second.rfind("kiv://loaded/", 0), 0u) << second;
    EXPECT_NE(second, first);
    const int paints = m_client->paints;
    browser->GetHost()->Invalidate(PET_VIEW);
    EXPECT_TRUE(PumpUntil([&] { return m_client->paints > paints; }));
    EXPECT_EQ(log.Text().rfind("cef: the web process of " + url + " crashed; the page is loaded again\n", 0),
              0u)
        << log.Text();
    for (pid_t process : WebProcesses()) {
        EXPECT_EQ(std::count(processes.begin(), processes.end(), process), 0);
    }
}

// Scripts and loads that another thread keeps posting, as fast as it can while the main
// thread stops the engine: those queued when it stops find their browser closed and do
// nothing, those after it are dropped, no handler runs outside a pump, and the
// browser's last reference, held by that thread, goes there once the engine has gone.
TEST_F(CefLayer, PostsFromAnotherThreadRaceTheEnginesShutdown) {
    const std::string url = Page("race.html", "race");
    CefRefPtr<CefBrowser> browser = Loaded(url);
    std::atomic<int> posts{0};
    // Paced while the engine is pumped, so that the queue stays small.
    std::atomic<bool> paced{true};
    std::atomic<bool> stop{false};
    std::thread poster([copy = browser, &posts, &paced, &stop, url]() mutable {
        CefRefPtr<CefFrame> frame = copy->GetMainFrame();
        while (!stop) {
            frame->ExecuteJavaScript("location.href = 'kiv://posted';", "", 0);
            frame->LoadURL(url);
            ++posts;
            if (paced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frame = nullptr;
        copy = nullptr;
    });
    // Carried out while the engine runs...
    EXPECT_TRUE(PumpUntil([&] { return m_client->messages.size() >= 2; }));
    // ...and some still queued, unpumped, when it stops.
    paced = false;
    const int pumped = posts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (posts < pumped + 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_GE(posts, pumped + 10);

    CefShutdown();
    const std::vector<Message> messages = m_client->messages;
    const std::vector<std::string> loadEnds = m_client->loadEnds;
    EXPECT_EQ(m_client->closing, (std::vector<std::string>{"DoClose", "OnBeforeClose"}));
    m_client->lastBrowser = nullptr;
    browser = nullptr;

    // Posts to no engine, pumps of no engine.
    const int stopped = posts;
    EXPECT_TRUE(PumpUntil([&] { return posts >= stopped + 100; }));
    stop = true;
    poster.join();
    Pump();
    EXPECT_EQ(m_client->messages.size(), messages.size());
    EXPECT_EQ(m_client->loadEnds, loadEnds);
    EXPECT_EQ(m_client->closing.size(), 2u);
}

TEST_F(CefLayer, LoadErrorsGiveTheEngineCodesAndLoadStringShowsThePageUnderTheFailedUrl) {
    int refused = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(refused, reinterpret_cast<sockaddr*>(&address), length), 0);
    getsockname(refused, reinterpret_cast<sockaddr*>(&address), &length);
    close(refused);  // nothing listens there now
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const struct {
        std::string url;
        int code;
        std::string text;
    } cases[] = {
        {"file://" + (m_folder / "missing.html").string(), ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND"},
        {"http://no-such-host.invalid/", ERR_NAME_NOT_RESOLVED, "ERR_NAME_NOT_RESOLVED"},
        {refusedUrl, ERR_CONNECTION_REFUSED, "ERR_CONNECTION_REFUSED"},
        {"nope://page", ERR_UNKNOWN_URL_SCHEME, "ERR_UNKNOWN_URL_SCHEME"},
    };
    CefRefPtr<CefBrowser> browser = Loaded(Page("start.html", "start"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        m_client->errors.clear();
        m_client->loadEnds.clear();
        browser->GetMainFrame()->LoadURL(c.url);
        ASSERT_TRUE(PumpUntil([&] { return !m_client->loadEnds.empty(); }));
        ASSERT_EQ(m_client->errors.size(), 1u);
        EXPECT_EQ(m_client->errors[0].code, c.code);
        EXPECT_EQ(m_client->errors[0].text, c.text);
        EXPECT_EQ(m_client->errors[0].url, c.url);
        // The failed load itself ends in no load end: the one heard is the error page's.
        EXPECT_EQ(m_client->loadEnds, std::vector<std::string>{c.url});
        EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), c.url);
        browser->GetMainFrame()->ExecuteJavaScript(
            "location.href = 'kiv://shown/' + document.body.textContent;", "", 0);
        // The engine encodes the address as the program will see it.
        EXPECT_EQ(NextRequest(), "kiv://shown/Failed%20to%20load");
    }

    // A navigation the hook cancels is no load error.
    m_client->errors.clear();
    browser->GetMainFrame()->LoadURL("kiv://pause");
    EXPECT_EQ(NextRequest(), "kiv://pause");
    PumpFor(std::chrono::milliseconds(300));
    for (const LoadError& error : m_client->errors) EXPECT_EQ(error.code, ERR_ABORTED);
}

TEST_F(CefLayer, PopupsReachOnBeforePopupAndOpenNothing) {
    std::string target = Page("target.html", "target");
    // The page opens one window by itself; the user opens another through a link.
    std::string url = Page("popup.html",
        "<a href=\"" + target + "\" target=\"_blank\" style=\"position:absolute;left:10px;"
        "top:10px;width:100px;height:50px;display:block\">new</a>"
        "<script>setTimeout(function(){window.open('http://example.invalid/pop')},0)</script>");
    CefRefPtr<CefBrowser> browser = Loaded(url);
    ASSERT_TRUE(PumpUntil([&] { return m_client->popups.size() == 1; }));
    EXPECT_EQ(m_client->popups[0].url, "http://example.invalid/pop");
    EXPECT_FALSE(m_client->popups[0].userGesture);

    Click(browser, 50, 30);
    ASSERT_TRUE(PumpUntil([&] { return m_client->popups.size() == 2; }));
    EXPECT_EQ(m_client->popups[1].url, target);
    EXPECT_TRUE(m_client->popups[1].userGesture);

    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(m_client->created, 1);
    EXPECT_EQ(m_client->loadEnds, std::vector<std::string>{url});
    EXPECT_EQ(browser->GetMainFrame()->GetURL().ToString(), url);
}

TEST_F(CefLayer, ADownloadGoesThroughTheSaveDialogToItsPlace) {
    std::string body;
    for (int i = 0; i < 300000; ++i) body += static_cast<char>('a' + i % 26);
    AttachmentServer server(body, 2);
    CefRefPtr<CefBrowser> browser = Loaded(Page("download.html",
        "<a href=\"" + server.Url("/clip") + "\" style=\"position:absolute;left:10px;top:10px;"
        "width:100px;height:50px;display:block\">get</a>"));
    const std::string workingFolder = Take(g_get_current_dir());

    // Accepted: the dialog offers the suggested name in the working directory; the
    // user picks another folder.
    Click(browser, 50, 30);
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (chooser = OpenFileChooser()) != nullptr; }));
    EXPECT_EQ(m_client->suggestedNames, std::vector<std::string>{"clip.bin"});
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    EXPECT_EQ(Take(gtk_file_chooser_get_current_name(chooser)), "clip.bin");
    EXPECT_EQ(Take(gtk_file_chooser_get_current_folder(chooser)), workingFolder);
    ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, m_folder.Path().c_str()));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(PumpUntil([&] {
        return !m_client->downloads.empty() && !m_client->downloads.back().canceled &&
               m_client->downloads.back().complete;
    }));
    const std::string saved = (m_folder / "clip.bin").string();
    const DownloadUpdate& done = m_client->downloads.back();
    EXPECT_EQ(done.received, static_cast<int64_t>(body.size()));
    EXPECT_EQ(done.total, done.received);
    EXPECT_EQ(done.percent, 100);
    EXPECT_EQ(done.path, saved);
    for (const DownloadUpdate& update : m_client->downloads) EXPECT_EQ(update.path, saved);
    std::ifstream file(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), body);
    // The link became a download: at most an aborted load.
    for (const LoadError& error : m_client->errors) EXPECT_EQ(error.code, ERR_ABORTED);

    // Cancelled in the dialog: the download ends there and leaves no file.
    std::filesystem::remove(saved);
    m_client->downloads.clear();
    Click(browser, 50, 30);
    ASSERT_TRUE(PumpUntil([&] { return (chooser = OpenFileChooser()) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !m_client->downloads.empty(); }));
    EXPECT_TRUE(m_client->downloads.back().canceled);
    EXPECT_FALSE(m_client->downloads.back().complete);
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// The save location chosen while data still arrives: the updates meanwhile say where
// the file will be, and exactly one, the last, says complete, with the whole file in
// its place. A place that has gone by the end cancels the download, and the log says
// why.
TEST_F(CefLayer, ALocationChosenWhileDataArrivesGetsTheFileOnceItIsWhole) {
    std::string body;
    for (int i = 0; i < 300000; ++i) body += static_cast<char>('a' + i % 26);
    AttachmentServer server(body, 2, true);
    CefRefPtr<CefBrowser> browser = Loaded(Page("download.html",
        "<a href=\"" + server.Url("/clip") + "\" style=\"position:absolute;left:10px;top:10px;"
        "width:100px;height:50px;display:block\">get</a>"));
    auto choose = [&](const std::filesystem::path& folder) {
        Click(browser, 50, 30);
        GtkFileChooser* chooser = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (chooser = OpenFileChooser()) != nullptr; }));
        ASSERT_TRUE(gtk_file_chooser_set_current_folder(chooser, folder.c_str()));
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        // The decision's own update, while half the data is still held back.
        ASSERT_TRUE(PumpUntil([&] { return !m_client->downloads.empty(); }));
    };

    const std::string saved = (m_folder / "clip.bin").string();
    ASSERT_NO_FATAL_FAILURE(choose(m_folder.Path()));
    server.Release();
    ASSERT_TRUE(PumpUntil([&] {
        return m_client->downloads.back().complete || m_client->downloads.back().canceled;
    }));
    const std::vector<DownloadUpdate>& updates = m_client->downloads;
    ASSERT_TRUE(updates.back().complete);
    EXPECT_EQ(updates.back().sizeThere, static_cast<int64_t>(body.size()));
    EXPECT_EQ(updates.back().received, static_cast<int64_t>(body.size()));
    EXPECT_EQ(updates.back().total, updates.back().received);
    for (size_t i = 0; i + 1 < updates.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(updates[i].complete || updates[i].canceled);
        EXPECT_EQ(updates[i].path, saved);
        EXPECT_EQ(updates[i].sizeThere, -1);
    }
    EXPECT_LT(updates.front().received, static_cast<int64_t>(body.size()));

    const std::filesystem::path gone = m_folder / "gone";
    std::filesystem::create_directory(gone);
    m_client->downloads.clear();
    StreamCapture log(std::cerr);
    ASSERT_NO_FATAL_FAILURE(choose(gone));
    std::filesystem::remove(gone);
    server.Release();
    ASSERT_TRUE(PumpUntil([&] { return m_client->downloads.back().canceled; }));
    EXPECT_FALSE(m_client->downloads.back().complete);
    // Nothing of the first download after its end: its updates name the first place.
    for (const DownloadUpdate& update : m_client->downloads) {
        EXPECT_NE(update.path, saved) << "an update of the first download after its end";
    }
    EXPECT_EQ(log.Text().rfind("cef: the download could not be moved to " +
                                   (gone / "clip.bin").string() + ": ", 0),
              0u)
        << log.Text();
}

TEST_F(CefLayer, TheAboutWindowIsARealWindowThatTakesTheMouseAndClosesThroughTheClient) {
    const std::string title = "About Test Window";
    std::string url = Page("about.html",
        "<button style=\"position:absolute;left:10px;top:10px;width:100px;height:50px\" "
        "onclick=\"location.href='kiv://about-click'\">x</button>");
    CefWindowInfo info;
    info.window_name = title;
    info.style = (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME) | WS_CLIPCHILDREN | WS_VISIBLE;
    info.x = info.y = CW_USEDEFAULT;
    info.width = 600;
    info.height = 400;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_client->closing.clear();
        m_client->loadEnds.clear();
        m_client->lastBrowser =
            CefBrowserHost::CreateBrowserSync(info, m_client, url, CefBrowserSettings(), nullptr);
        ASSERT_TRUE(m_client->lastBrowser);
        EXPECT_EQ(m_client->created, round + 1);
        std::vector<unsigned long> windows;
        ASSERT_TRUE(PumpUntil([&] {
            return !m_client->loadEnds.empty() && (windows = WindowsNamed(title)).size() == 1;
        }));
        EXPECT_EQ(m_client->paints, 0) << "a window's frames are its own";

        // The pointer, as the X server delivers it, reaches the page once the window is
        // on the screen.
        ASSERT_TRUE(PumpUntil([&] {
            return !CommandOutput("xdotool search --onlyvisible --name '^" + title + "$'").empty();
        }));
        std::system(("xdotool mousemove --window " + std::to_string(windows[0]) +
                     " 50 30 click 1").c_str());
        EXPECT_EQ(NextRequest(), "kiv://about-click");

        ASSERT_TRUE(SendDeleteWindow(windows[0]));
        ASSERT_TRUE(PumpUntil([&] { return m_client->closing.size() == 2; }));
        EXPECT_EQ(m_client->closing,
                  (std::vector<std::string>{"DoClose in pump", "OnBeforeClose in pump"}));
        EXPECT_TRUE(PumpUntil([&] { return WindowsNamed(title).empty(); }));
    }
}

}  // namespace
