// The browser manager's own handlers: load ends and errors, popups, its list of
// browsers, the desktop mouse and the wheel, and downloads.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "BrowserHooks.h"
#include "EngineHooks.h"
#include "FakeBrowser.h"
#include "StreamCapture.h"
#include "TempFolder.h"
#include "TestApplication.h"
#include "core/Globals.h"
#include "player/Player.h"
#include "ui/Browser.h"
#include "ui/OSRManager.h"
#include "ui/PageScripts.h"
#include "ui/UIApp.h"
#include "win32/Kernel.h"
#include "win32/User.h"

namespace {

// The state script the manager should run in the main frame after every load end, for the test
// application's starting state.
const std::string kInitialState =
    "setVolume(0.75); setTotalTime(\"00:00\"); setProgress(0); setCurrentTime(\"00:00\"); "
    "showPause(false);";

// The thread id in the form the expected download lines use.
std::string ThreadId() { return std::to_string(GetCurrentThreadId()); }

class ManagerTest : public ::testing::Test {
protected:
    // The body runs after m_app and m_manager are built, so anything their construction records in
    // the hooks is cleared too.
    ManagerTest() {
        hooks::Reset();
        hooks::ResetEngine();
    }

    CTestApplication m_app;
    // Declared after m_app, so the application exists when the manager takes its address and is
    // destroyed after the manager.
    OSRManager m_manager{&m_app};
};

// Reads a script as JavaScript's lexer would: the string literals it holds (decoded)
// and the text outside them. Fails the test where a literal is malformed or would break
// out of its line or of an inline script element.
struct ScriptParts {
    // Each literal's decoded value, in order of appearance.
    std::vector<std::string> literals;
    // The script with each literal replaced by a single $, so its shape can be compared as plain
    // text.
    std::string outside;
};
// Copies characters outside quotes as they are and, at a quote, decodes up to the matching quote
// of the same kind; for f("a\"b", 'c') the literals are a"b and c, and the outside text is f($,
// $).
ScriptParts SplitLiterals(const std::string& script) {
    ScriptParts parts;
    // A </ anywhere, literals included, would close an inline script element early, so text such
    // as </script> in the data must reach the script escaped.
    EXPECT_EQ(script.find("</"), std::string::npos);
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '"' && script[i] != '\'') {
            parts.outside += script[i];
            continue;
        }
        const char quote = script[i];
        std::string value;
        // Only a quote of the same kind ends the literal; the other kind inside it is plain text.
        for (++i;; ++i) {
            if (i >= script.size()) {
                ADD_FAILURE() << "unterminated literal in " << script;
                return parts;
            }
            const char c = script[i];
            if (c == quote) break;
            // A raw line end cannot stand inside a JavaScript string literal, so these must arrive
            // as \n and \r escapes.
            EXPECT_NE(c, '\n');
            EXPECT_NE(c, '\r');
            EXPECT_NE(script.compare(i, 3, "\xE2\x80\xA8"), 0);
            EXPECT_NE(script.compare(i, 3, "\xE2\x80\xA9"), 0);
            if (c != '\\') {
                value += c;
                continue;
            }
            const char e = script[++i];
            if (e == 'n') {
                value += '\n';
            } else if (e == 'r') {
                value += '\r';
            } else if (e == 'u') {
                const unsigned code = std::stoul(script.substr(i + 1, 4), nullptr, 16);
                i += 4;
                if (code < 0x80) {
                    value += static_cast<char>(code);
                } else if (code == 0x2028 || code == 0x2029) {
                    value += code == 0x2028 ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
                } else {
                    ADD_FAILURE() << "unexpected escape \\u" << std::hex << code;
                }
            } else {
                // \\ \" \' \/ stand for themselves.
                EXPECT_NE(std::string("\\\"'/").find(e), std::string::npos) << e;
                value += e;
            }
        }
        parts.literals.push_back(value);
        parts.outside += "$";
    }
    return parts;
}

TEST_F(ManagerTest, LoadEndsBringThePageUpToDate) {
    CefRefPtr<fake::Browser> browser = new fake::Browser(3, g_FileUrlPrefix + "index.html");
    fake::Frame& main = browser->MainFrame();
    StreamCapture err(std::cerr);

    // Any frame, any status: the state script in the main frame.
    m_manager.OnLoadEnd(browser, browser->GetMainFrame(), 200);
    // Ends in .htm, not .html, so this load is not the library page and only the state script
    // runs.
    CefRefPtr<fake::Frame> sub = browser->MakeFrame(g_FileUrlPrefix + "library.htm");
    m_manager.OnLoadEnd(browser, sub, 404);
    ASSERT_EQ(main.Scripts().size(), 2u);
    for (const fake::Script& s : main.Scripts()) {
        EXPECT_EQ(s.code, kInitialState);
        EXPECT_EQ(s.url, MainScriptUrl());
        EXPECT_EQ(s.line, 0);
    }
    EXPECT_TRUE(sub->Scripts().empty());
    main.Clear();

    // The library: an empty list, the library script's own address, and the log.
    sub->SetURL(g_FileUrlPrefix + "library.html");
    m_manager.OnLoadEnd(browser, sub, 200);
    const std::string empty = "var data = {media:[]}; createLibrary(data);";
    std::vector<fake::Script> scripts = main.Scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].code, kInitialState);
    EXPECT_EQ(scripts[1].code, empty);
    EXPECT_EQ(scripts[1].url, LibraryScriptUrl());
    EXPECT_EQ(LibraryScriptUrl(), g_FileUrlPrefix + "assets/js/library.js");
    // The library load also logs its entry and the script it ran to the error stream.
    EXPECT_EQ(err.Text(), "Entered library\n" + empty + "\n");
    main.Clear();

    // The About page gets its version after the state script.
    sub->SetURL(g_FileUrlPrefix + "about.html");
    m_manager.OnLoadEnd(browser, sub, 200);
    EXPECT_EQ(main.ScriptCodes(),
              (std::vector<std::string>{kInitialState, "setVersionString(\"1.2.0.1\")"}));
    main.Clear();

    // Only the program's own folder counts.
    sub->SetURL("file:///library.html");
    m_manager.OnLoadEnd(browser, sub, 200);
    // A query string makes the address differ from the About page's, so again only the state
    // script runs.
    sub->SetURL(g_FileUrlPrefix + "about.html?x");
    m_manager.OnLoadEnd(browser, sub, 200);
    EXPECT_EQ(main.ScriptCodes(), (std::vector<std::string>{kInitialState, kInitialState}));

    // Without a browser nothing runs and nothing breaks.
    m_manager.OnLoadEnd(nullptr, sub, 200);
    EXPECT_TRUE(sub->Scripts().empty());
}

TEST_F(ManagerTest, TheLibraryScriptHoldsEveryFieldAsAStringLiteral) {
    // Raw separator bytes inside a title: they must be escaped in the script and decode back
    // unchanged.
    const std::string separators = "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c";
    // The second field of each entry appears nowhere in the script, and the number becomes the id
    // literal as text, "7" and "-2".
    m_app.mediaList = {
        {"clip \"one\".mp4", "unused", "It's a \\test\\", "line 1\nline 2\r</script><b>", 7},
        {"second \xE9.mkv", "", separators, "", -2},
    };
    const std::string script = MakeLibraryScript(m_app.mediaList);
    const ScriptParts parts = SplitLiterals(script);
    EXPECT_EQ(parts.outside,
              "var data = {media:[{fname:$, id:$, title:$, desc:$},"
              "{fname:$, id:$, title:$, desc:$}]}; createLibrary(data);");
    // The lone \xE9 byte comes back as the three bytes shown, while quotes, backslashes, line
    // ends, </script> and the separators all round-trip.
    EXPECT_EQ(parts.literals,
              (std::vector<std::string>{"clip \"one\".mp4", "7", "It's a \\test\\",
                                        "line 1\nline 2\r</script><b>", "second \xEF\xBF\xBD.mkv",
                                        "-2", separators, ""}));

    // The same script reaches a page that loads the library.
    CefRefPtr<fake::Browser> browser = new fake::Browser(3, g_FileUrlPrefix + "library.html");
    StreamCapture err(std::cerr);
    // The library page as the main frame's own address also gets the library script, after the
    // state script.
    m_manager.OnLoadEnd(browser, browser->GetMainFrame(), 200);
    EXPECT_EQ(browser->MainFrame().ScriptCodes(), (std::vector<std::string>{kInitialState, script}));
}

TEST_F(ManagerTest, AFailedLoadShowsTheEscapedErrorPageAndAnAbortShowsNothing) {
    struct Case {
        int code;
        std::string text, url, page;
    };
    // The second case's URL comes back HTML-escaped in the page but unchanged as the frame
    // address; the third shows the error text is escaped too, and each page ends with the numeric
    // code, such as -105.
    const std::vector<Case> cases = {
        {ERR_NAME_NOT_RESOLVED, "ERR_NAME_NOT_RESOLVED", "http://nowhere.invalid/",
         "<html><body bgcolor=\"white\"><h2>Failed to load URL http://nowhere.invalid/ with "
         "error ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>"},
        {ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND", "file:///a/<b>&\"c\"'.html",
         "<html><body bgcolor=\"white\"><h2>Failed to load URL "
         "file:///a/&lt;b&gt;&amp;&quot;c&quot;&apos;.html with error ERR_FILE_NOT_FOUND "
         "(-6).</h2></body></html>"},
        {ERR_FAILED, "<script>alert(1)</script>", "x",
         "<html><body bgcolor=\"white\"><h2>Failed to load URL x with error "
         "&lt;script&gt;alert(1)&lt;/script&gt; (-2).</h2></body></html>"},
    };
    CefRefPtr<fake::Browser> browser = new fake::Browser();
    for (const Case& c : cases) {
        CefRefPtr<fake::Frame> frame = browser->MakeFrame(c.url);
        // Each error page is loaded once into the failing frame, under the failing address.
        m_manager.OnLoadError(browser, frame, static_cast<cef_errorcode_t>(c.code), c.text, c.url);
        ASSERT_EQ(frame->strings.size(), 1u);
        EXPECT_EQ(frame->strings[0].html, c.page);
        EXPECT_EQ(frame->strings[0].url, c.url);
        EXPECT_EQ(MakeErrorPage(c.url, c.text, c.code), c.page);
    }
    // An aborted load leaves the frame untouched: no page and no script.
    m_manager.OnLoadError(browser, browser->GetMainFrame(), ERR_ABORTED, "ERR_ABORTED", "x");
    EXPECT_TRUE(browser->MainFrame().strings.empty());
    EXPECT_TRUE(browser->MainFrame().scripts.empty());
}

TEST_F(ManagerTest, OnlyTheAboutPagesWebPopupsReachTheShell) {
    CefRefPtr<fake::Browser> about = new fake::Browser(7);
    CefRefPtr<fake::Browser> other = new fake::Browser(8);
    auto popup = [&](CefRefPtr<fake::Browser> browser, const std::string& url) {
        CefWindowInfo info;
        CefRefPtr<CefClient> client;
        CefBrowserSettings settings;
        bool noJavascriptAccess = false;
        return m_manager.OnBeforePopup(browser, browser->GetMainFrame(), url, "", WOD_NEW_POPUP,
                                       true, CefPopupFeatures(), info, client, settings,
                                       &noJavascriptAccess);
    };
    EXPECT_FALSE(popup(about, "https://example.org/"));  // no About window yet
    m_manager.m_aboutBrowser = about;
    // An https address and an upper-case HTTP one reach the shell unchanged, and the popup is
    // cancelled.
    for (const char* url : {"https://example.org/help?a=1", "HTTP://Example.org/"}) {
        EXPECT_TRUE(popup(about, url));
    }
    // The other addresses here from the About page are cancelled too but never opened, including
    // http:x without the two slashes and the empty string.
    for (const char* url : {"file:///etc/passwd", "/home/user/video.mp4", "javascript:alert(1)",
                            "mailto:someone@example.org", "httpx://example.org/", "http:x",
                            ""}) {
        EXPECT_TRUE(popup(about, url)) << url;
    }
    // A popup from any other browser is not cancelled, which leaves the engine to open it itself.
    EXPECT_FALSE(popup(other, "https://example.org/other"));
    // Only the two web addresses were opened, in order, each with the default verb, no parameters,
    // no folder and a normal window.
    ASSERT_EQ(hooks::shellCalls.size(), 2u);
    EXPECT_EQ(hooks::shellCalls[0].file, "https://example.org/help?a=1");
    EXPECT_EQ(hooks::shellCalls[1].file, "HTTP://Example.org/");
    for (const hooks::ShellCall& call : hooks::shellCalls) {
        EXPECT_TRUE(call.defaultVerb);
        EXPECT_TRUE(call.noParameters);
        EXPECT_TRUE(call.noDirectory);
        EXPECT_EQ(call.showCommand, SW_SHOWNORMAL);
    }
}

TEST_F(ManagerTest, TheBrowserListAndTheAboutWindowsOpenFlag) {
    CefRefPtr<fake::Browser> first = new fake::Browser(1);
    CefRefPtr<fake::Browser> about = new fake::Browser(2);
    m_manager.OnAfterCreated(first);
    m_manager.OnAfterCreated(about);
    m_manager.m_aboutBrowser = about;
    // Set by hand, as ShowAbout would set them, so DoClose can be checked alone.
    m_manager.m_aboutOpen = true;

    // DoClose returns false, letting the close go on; closing a browser other than About leaves
    // the flag set.
    EXPECT_FALSE(m_manager.DoClose(first));
    EXPECT_TRUE(m_manager.m_aboutOpen);
    // A browser object of its own, the same identifier: the About window closes.
    EXPECT_FALSE(m_manager.DoClose(new fake::Browser(2)));
    EXPECT_FALSE(m_manager.m_aboutOpen);

    // An identifier not in the list removes nothing.
    m_manager.OnBeforeClose(new fake::Browser(9));
    EXPECT_EQ(m_manager.m_browsers.size(), 2u);
    // Removal matches by identifier, so a new object with identifier 1 removes the first browser.
    m_manager.OnBeforeClose(new fake::Browser(1));
    ASSERT_EQ(m_manager.m_browsers.size(), 1u);
    EXPECT_EQ(m_manager.m_browsers.front().get(), about.get());
    m_manager.OnBeforeClose(about);
    EXPECT_TRUE(m_manager.m_browsers.empty());
    // Leaving the list does not clear the About reference.
    EXPECT_EQ(m_manager.m_aboutBrowser.get(), about.get());
}

// A page over the desktop whose browser is a fake, and whose scrolls are counted.
class TestPage : public CBrowser {
public:
    explicit TestPage(OSRManager* owner) : CBrowser(owner) {}
    bool GetViewRect(CefRefPtr<CefBrowser>, CefRect&) override { return false; }
    void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int,
                 int) override {}
    // Down is recorded as -1 and up as +1, so a test reads the sequence of directions.
    void ScrollDown() override { scrolls.push_back(-1); }
    void ScrollUp() override { scrolls.push_back(+1); }
    std::vector<int> scrolls;
};

TEST_F(ManagerTest, TheDesktopMouseClicksThePageAndTheWheelScrollsTheTarget) {
    TestPage page(&m_manager);
    m_manager.OnMouseDown(10, 20);  // no desktop page yet
    m_app.desktopPage = &page;
    m_manager.OnMouseDown(10, 20);  // a page without a browser
    CefRefPtr<fake::Browser> browser = new fake::Browser();
    page.SetBrowser(browser);
    m_manager.OnMouseDown(10, 20);
    // Only the press and the release reach the browser, as two left clicks of count 1 at the given
    // point; the move sends nothing.
    m_manager.OnMouseMove(15, 25);
    m_manager.OnMouseUp(10, 20);
    const std::vector<fake::MouseEvent> events = browser->Host().Events();
    ASSERT_EQ(events.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i].kind, fake::MouseEvent::Click);
        EXPECT_EQ(events[i].x, 10);
        EXPECT_EQ(events[i].y, 20);
        EXPECT_EQ(events[i].modifiers, 0u);
        EXPECT_EQ(events[i].button, MBT_LEFT);
        EXPECT_EQ(events[i].clickCount, 1);
        EXPECT_EQ(events[i].mouseUp, i == 1);
    }

    m_manager.OnMouseWheel(-120.0f);  // no target yet
    m_manager.m_wheelTarget = &page;
    // A negative delta scrolls down and zero or positive scrolls up: -120 and -0.5 down, 0 and 120
    // up.
    for (float delta : {-120.0f, 0.0f, 120.0f, -0.5f}) m_manager.OnMouseWheel(delta);
    EXPECT_EQ(page.scrolls, (std::vector<int>{-1, +1, +1, -1}));
    page.SetBrowser(nullptr);
}

TEST(Manager, TheViewRectIsTheWindowSizeAtConstruction) {
    g_WindowWidth = 800;
    g_WindowHeight = 700;
    // The constructor reads g_WindowWidth and g_WindowHeight; the change below comes after, and
    // the rect still shows 800.
    OSRManager manager(nullptr);
    manager.AddRef();
    g_WindowWidth = 1;
    EXPECT_EQ(manager.Application(), nullptr);
    StreamCapture err(std::cerr);
    // Every field is overwritten, the starting 5s included, and the call logs the size it returns.
    CefRect rect(5, 5, 5, 5);
    EXPECT_TRUE(manager.GetViewRect(nullptr, rect));
    EXPECT_EQ(rect, CefRect(0, 0, 800, 700));
    EXPECT_EQ(err.Text(), "GetView of 800x700\n");
}

TEST_F(ManagerTest, InitStartsTheEngineWithTheProgramsSettingsAndUpdatePumpsIt) {
    CefRefPtr<UIApp> app;
    {
        StreamCapture err(std::cerr);
        app = new UIApp();
    }
    // Set before Init, so the main args must carry exactly this handle.
    app->m_hInstance = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(0x1234));
    CPlayer player;
    StreamCapture err(std::cerr);
    m_manager.Init(app, nullptr, &player);
    // No line end: the next line of the error log continues it.
    EXPECT_EQ(err.Text(), "User agent is Vudozuviv1.2r");
    ASSERT_EQ(hooks::initializations.size(), 1u);
    const hooks::Initialization& init = hooks::initializations[0];
    EXPECT_EQ(init.args.instance, app->m_hInstance);
    // No sandbox, windowed rendering and no engine-run message loop, so Update has to pump it.
    EXPECT_EQ(init.settings.no_sandbox, 1);
    EXPECT_EQ(init.settings.multi_threaded_message_loop, 0);
    EXPECT_EQ(init.settings.windowless_rendering_enabled, 0);
    EXPECT_EQ(init.settings.user_agent.ToString(), "Vudozuviv1.2r");
    EXPECT_EQ(init.app, static_cast<CefApp*>(app.get()));
    EXPECT_EQ(init.sandboxInfo, nullptr);
    EXPECT_EQ(m_manager.m_player, &player);

    // Each Update pumps the engine once and never stops it.
    m_manager.Update();
    m_manager.Update();
    EXPECT_EQ(hooks::pumps, 2);
    EXPECT_EQ(hooks::shutdowns, 0);
}

// The engine stops once: when the reference of the manager's own type (its owner's)
// lets go, which runs Release, or by Release itself, or failing both at the end of the
// manager that started it. References through the engine's interfaces, copied or
// dropped to none, only count: they stop nothing and free nothing.
TEST(Manager, TheOwnersReferenceOrReleaseStopsTheEngineOnceAndEngineReferencesOnlyCount) {
    hooks::ResetEngine();
    {
        OSRManager manager(nullptr);
        // Init with null arguments still starts the engine, so there is a stop to make.
        manager.Init(nullptr, nullptr, nullptr);
        {
            CefRefPtr<CefClient> asClient(&manager);
            CefRefPtr<CefClient> copy = asClient;
            CefRefPtr<CefLoadHandler> handler = manager.GetLoadHandler();
            asClient = nullptr;
        }
        EXPECT_EQ(hooks::shutdowns, 0);
        EXPECT_EQ(manager.name, "UIMgr");

        // Clears the error mode, so the value SetErrorMode returns below is the one set when the
        // owner's reference let go.
        SetErrorMode(0);
        StreamCapture out(std::cout);
        { CefRefPtr<OSRManager> owner(&manager); }
        EXPECT_EQ(hooks::shutdowns, 1);
        EXPECT_EQ(SetErrorMode(0), SEM_NOGPFAULTERRORBOX);
        EXPECT_EQ(out.Text(), "");  // the system's own Release line is not written
        // A further Release and another owner reference after the stop stop nothing again, as the
        // count after the block shows.
        manager.Release();
        { CefRefPtr<OSRManager> again(&manager); }
    }
    EXPECT_EQ(hooks::shutdowns, 1);

    {
        OSRManager manager(nullptr);
        manager.Init(nullptr, nullptr, nullptr);
        manager.Release();
        EXPECT_EQ(hooks::shutdowns, 2);
    }
    EXPECT_EQ(hooks::shutdowns, 2);
    {
        OSRManager manager(nullptr);
        manager.Init(nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(hooks::shutdowns, 3);
    { OSRManager neverStarted(nullptr); }
    EXPECT_EQ(hooks::shutdowns, 3);
}

TEST_F(ManagerTest, ShowAboutOpensOneWindowUntilItCloses) {
    CefRefPtr<fake::Browser> first = new fake::Browser(21);
    hooks::nextBrowser = first;
    // The second call, with the window open, creates nothing.
    m_manager.ShowAbout();
    m_manager.ShowAbout();
    ASSERT_EQ(hooks::creations.size(), 1u);
    const hooks::Creation& creation = hooks::creations[0];
    const CefWindowInfo& info = creation.windowInfo;
    EXPECT_EQ(info.window_name.ToString(), "About VudozuvIV Player");
    EXPECT_EQ(info.windowless_rendering_enabled, 0);
    // A normal overlapped window without the sizing border, visible at once.
    EXPECT_EQ(info.style, (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME) | WS_CLIPCHILDREN |
                              WS_CLIPSIBLINGS | WS_VISIBLE);
    EXPECT_EQ(info.x, CW_USEDEFAULT);
    EXPECT_EQ(info.y, CW_USEDEFAULT);
    EXPECT_EQ(info.width, 600);
    EXPECT_EQ(info.height, 400);
    EXPECT_EQ(info.parent_window, nullptr);
    EXPECT_EQ(creation.client, static_cast<CefClient*>(&m_manager));
    EXPECT_EQ(creation.url, g_FileUrlPrefix + "about.html");
    EXPECT_EQ(m_manager.m_aboutBrowser.get(), first.get());
    EXPECT_TRUE(m_manager.m_aboutOpen);

    // Closing the About browser clears the open flag and lets ShowAbout create again.
    EXPECT_FALSE(m_manager.DoClose(first));
    EXPECT_FALSE(m_manager.m_aboutOpen);
    // A creation that fails leaves the window counted as open.
    m_manager.ShowAbout();
    EXPECT_EQ(hooks::creations.size(), 2u);
    EXPECT_EQ(m_manager.m_aboutBrowser.get(), nullptr);
    EXPECT_TRUE(m_manager.m_aboutOpen);
    // The flag left set by the failed creation blocks this call.
    m_manager.ShowAbout();
    EXPECT_EQ(hooks::creations.size(), 2u);
}

TEST_F(ManagerTest, ADownloadIsContinuedOnAThreadOfItsOwnWithTheSaveDialog) {
    CefRefPtr<fake::BeforeDownloadCallback> callback = new fake::BeforeDownloadCallback();
    CefRefPtr<fake::DownloadItem> item = new fake::DownloadItem();
    StreamCapture out(std::cout);
    // The line is printed on the calling thread, and Continue runs on another one; Wait blocks up
    // to 10 seconds for it.
    m_manager.OnBeforeDownload(nullptr, item, "report \"1\".pdf", callback);
    EXPECT_EQ(out.Text(), "Requested download report \"1\".pdf on thread " + ThreadId() + "\n");
    const auto calls = callback->Wait();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "report \"1\".pdf");
    EXPECT_TRUE(calls[0].showDialog);
    // gettid is compared with gettid here, while the printed line used GetCurrentThreadId.
    EXPECT_NE(calls[0].thread, gettid());
}

// Runs the test in a folder of its own.
class ScopedWorkingDirectory {
public:
    // Switches the working directory for the object's lifetime; relative paths such as
    // movindex.txt resolve inside the folder.
    explicit ScopedWorkingDirectory(const std::filesystem::path& path)
        : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    // Restores the directory even when an assertion ends the test early, so later tests see the
    // folder they started in.
    ~ScopedWorkingDirectory() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

TEST_F(ManagerTest, CompletedDownloadsAreAppendedToTheIndex) {
    TempFolder folder("lumaview-ui-downloads");
    ScopedWorkingDirectory cwd(folder.Path());
    // An earlier line, so the test can check that new entries are appended after it rather than
    // replacing the file.
    std::ofstream("movindex.txt") << "/earlier/download.bin\n";

    struct Update {
        std::string path;
        int percent;
        int64_t received, total;
        bool complete;
        bool recorded;
    };
    // Among these, only complete items with 1000 of 1000 bytes are written; unfinished ones, a
    // total of -1 and 0 of 0 are not, even when complete.
    const std::vector<Update> updates = {
        {"", 0, 0, 0, false, false},
        {"/home/u/a.mp4", 0, 0, 1000, false, false},
        {"/home/u/a.mp4", 50, 500, 1000, false, false},
        // Every byte there, the file not yet in its place.
        {"/home/u/a.mp4", 100, 1000, 1000, false, false},
        {"/home/u/a.mp4", 100, 1000, 1000, true, true},
        {"/home/u/b c.mp4", 100, 1000, -1, true, false},
        {"/home/u/empty", 100, 0, 0, true, false},
        {"/home/u/b c.mp4", 100, 1000, 1000, true, true},
    };
    for (const Update& u : updates) {
        CefRefPtr<fake::DownloadItem> item = new fake::DownloadItem();
        item->fullPath = u.path;
        item->percent = u.percent;
        item->received = u.received;
        item->total = u.total;
        item->complete = u.complete;
        StreamCapture out(std::cout);
        m_manager.OnDownloadUpdated(nullptr, item, new fake::DownloadItemCallback());
        // Every update logs an end line with the path, percent and thread, and a written one also
        // echoes its path on the next line.
        EXPECT_EQ(out.Text(), "end: " + u.path + " " + std::to_string(u.percent) +
                                  "% on thread " + ThreadId() + "\n" +
                                  (u.recorded ? u.path + "\n" : ""));
    }
    std::ifstream index("movindex.txt");
    const std::string text((std::istreambuf_iterator<char>(index)), std::istreambuf_iterator<char>());
    // The index ends with the two written paths, in the order of the updates.
    EXPECT_EQ(text, "/earlier/download.bin\n/home/u/a.mp4\n/home/u/b c.mp4\n");
}

}  // namespace
