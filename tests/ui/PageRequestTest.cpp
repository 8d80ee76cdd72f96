// The page side of the protocol: a navigation to a "kiv://" address becomes a process
// message for the browser's client and is cancelled; anything else goes ahead.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "FakeBrowser.h"
#include "StreamCapture.h"
#include "TempFolder.h"
#include "ui/UIApp.h"
#include "ui/UIRequest.h"
#include "win32/Kernel.h"

namespace {

using Arg = std::variant<std::string, double, int>;

using enum UIRequestType;

// One row of the table: an address, the type CUIRequest should parse from it, the process message
// name the browser's client should get (if any) with its arguments in order, whether the
// navigation is cancelled, and the standard output that should follow the "Request to" line.
struct Case {
    std::string url;
    // Checked on CUIRequest alone, before the hook runs, so a wrong parse shows apart from a wrong
    // message.
    UIRequestType type;
    // Empty: no message is sent.
    std::string message;
    // Each alternative picks the getter the check uses: a string is read with GetString, a double
    // with GetDouble, an int with GetInt, each at the argument's own index.
    std::vector<Arg> args;
    // The value OnBeforeNavigation returns; true means the page's navigation is stopped.
    bool cancelled;
    // What the standard output gets after the "Request to" line.
    std::string log;
};

// The current thread's id in decimal, as the app's log lines print it; the tests call the hook on
// this same thread, so the logged id must match.
std::string ThreadId() { return std::to_string(GetCurrentThreadId()); }

// Building a UIApp writes exactly one stderr line naming the thread. The app starts with no
// sandbox info and only the local reference, and it is its own render-process and browser-process
// handler, so both getters return the same object seen through different bases.
TEST(PageRequest, CreatingTheAppLogsTheThread) {
    StreamCapture err(std::cerr);
    CefRefPtr<UIApp> app = new UIApp();
    EXPECT_EQ(err.Text(), "Created app on thread " + ThreadId() + "\n");
    EXPECT_EQ(app->m_sandboxInfo, nullptr);
    EXPECT_TRUE(app->HasOneRef());
    EXPECT_EQ(app->GetRenderProcessHandler().get(), static_cast<CefRenderProcessHandler*>(app.get()));
    EXPECT_EQ(app->GetBrowserProcessHandler().get(),
              static_cast<CefBrowserProcessHandler*>(app.get()));
}

// The rows show that a cancelled navigation need not send a message (stop, currentvideo/seek,
// onSlide). A double argument reads a leading number after spaces and gives 0 when none reads. A
// video argument is only the first path piece after the keyword, with '#' and '%20' left as they
// are.
TEST(PageRequest, AddressesGiveTheirMessageLogAndFate) {
    const std::vector<Case> cases = {
        {"kiv://pause", Pause, "PAUSE", {}, true, "pause current video\n"},
        {"kiv://resume", Resume, "PLAY", {}, true, "resume/play current video\n"},
        {"kiv://stop", Stop, "", {}, true, "unload current video\n"},
        {"kiv://currentvideo/seek", CurrentVideoSeek, "", {}, true, "write seek position\n"},
        {"kiv://currentvideo/other", Unknown, "", {}, false, "unknown\n"},
        {"kiv://next/", Next, "NEXT", {}, true, "play next video\n"},
        {"kiv://previous", Previous, "PREVIOUS", {}, true, "play previous video\n"},
        {"kiv://volume/0.5/extra", Volume, "VOLUME", {0.5}, true, "set volume 0.5\n"},
        {"kiv://volume/abc", Volume, "VOLUME", {0.0}, true, "set volume 0\n"},
        {"kiv://volume/ 0.25dB", Volume, "VOLUME", {0.25}, true, "set volume 0.25\n"},
        {"kiv://seek/0.3333333", Seek, "SEEK", {0.3333333}, true,
         "seek video to position 0.333333\n"},
        {"kiv://seek/abc", Seek, "SEEK", {0.0}, true, "seek video to position 0\n"},
        {"kiv://seek/-1e38", Seek, "SEEK", {-1e38}, true, "seek video to position -1e+38\n"},
        // A seek to what is no finite number, as the player takes it, goes ahead unknown.
        {"kiv://seek/nan", Unknown, "", {}, false, "unknown\n"},
        {"kiv://seek/-NaN(1)", Unknown, "", {}, false, "unknown\n"},
        {"kiv://seek/inf", Unknown, "", {}, false, "unknown\n"},
        {"kiv://seek/-Infinity", Unknown, "", {}, false, "unknown\n"},
        {"kiv://seek/1e39", Unknown, "", {}, false, "unknown\n"},
        {"kiv://seek/-1e400", Unknown, "", {}, false, "unknown\n"},
        {"kiv://video/C:#media#clip.mp4", Video, "VIDEO", {std::string("C:#media#clip.mp4")}, true,
         "load and play video C:#media#clip.mp4\n"},
        {"kiv://video/C:#a/b.mp4", Video, "VIDEO", {std::string("C:#a")}, true,
         "load and play video C:#a\n"},
        {"kiv://video/a%20b", Video, "VIDEO", {std::string("a%20b")}, true,
         "load and play video a%20b\n"},
        {"kiv://video", Unknown, "", {}, false, "unknown\n"},
        {"kiv://video//x", Unknown, "", {}, false, "unknown\n"},
        // Logged without a line end: the next line of the log continues it.
        {"kiv://onLoad/1/2/3/4", Load, "LOAD", {1, 2, 3, 4}, true, "load x:1 y:2 w:3 h:4"},
        {"kiv://onLoad/-1/+2/3/4px", Load, "LOAD", {-1, 2, 3, 4}, true, "load x:-1 y:2 w:3 h:4"},
        {"kiv://onLoad/1/2/3", Unknown, "", {}, false, "unknown\n"},
        {"kiv://onSlide/0.5", Slide, "", {}, true, "seek progress 0.5"},
        {"kiv://onSlideStart/0.5", SlideStart, "SEEK_START", {}, true, "seek start 0.5"},
        {"kiv://stareEnter/1500", StareEnter, "STARE_ENTER", {1500}, true, ""},
        {"kiv://stareEnter/0", StareEnter, "STARE_ENTER", {0}, true, ""},
        {"kiv://stareExit", StareExit, "STARE_EXIT", {}, true, ""},
        // Integer arguments that do not read: no request, the navigation goes ahead.
        {"kiv://stareEnter/abc", Unknown, "", {}, false, "unknown\n"},
        {"kiv://stareEnter/99999999999", Unknown, "", {}, false, "unknown\n"},
        {"kiv://onLoad/1/2/x/4", Unknown, "", {}, false, "unknown\n"},
        {"kiv://onLoad/1/2/3/-2147483649", Unknown, "", {}, false, "unknown\n"},
        {"kiv://onLoad/1/2/3/-2147483648", Load, "LOAD", {1, 2, 3, -2147483647 - 1}, true,
         "load x:1 y:2 w:3 h:-2147483648"},
        // Case-sensitive keywords and prefix; no query handling; an empty first piece.
        {"kiv://Pause", Unknown, "", {}, false, "unknown\n"},
        {"KIV://pause", Unknown, "", {}, false, "unknown\n"},
        {"kiv://", Unknown, "", {}, false, "unknown\n"},
        {"kiv:/", Unknown, "", {}, false, "unknown\n"},
        {"kiv:///pause", Unknown, "", {}, false, "unknown\n"},
        {"kiv://pause?x=1", Unknown, "", {}, false, "unknown\n"},
        {"file:///index.html", Unknown, "", {}, false, "unknown\n"},
    };

    // The app is made inside its own capture so its creation line reaches neither the test's
    // output nor any case's captures.
    CefRefPtr<UIApp> app;
    {
        StreamCapture err(std::cerr);
        app = new UIApp();
    }
    // The engine calls OnBeforeNavigation through this interface, so the test calls it the same
    // way.
    CefRefPtr<CefRenderProcessHandler> hook = app->GetRenderProcessHandler();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CUIRequest(c.url).m_type, c.type);

        // A new browser for each case, so Messages() and targets hold only what this case sent.
        CefRefPtr<fake::Browser> browser = new fake::Browser();
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(c.url);
        // The captures open after the browser and request exist and before the hook runs, so they
        // hold only the hook's output.
        StreamCapture out(std::cout);
        StreamCapture err(std::cerr);
        bool cancelled = false;
        // NAVIGATION_LINK_CLICKED with no redirect. The call must not throw even for overflowing
        // numbers such as 1e400 or -2147483649.
        EXPECT_NO_THROW(cancelled = hook->OnBeforeNavigation(browser, browser->GetMainFrame(),
                                                             request, NAVIGATION_LINK_CLICKED,
                                                             false));
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(out.Text(), "Request to " + c.url + "\n" + c.log);
        EXPECT_EQ(err.Text(), "Request on " + ThreadId() + "\n");

        const std::vector<fake::SentMessage> sent = browser->Messages();
        // No message is expected, even for rows that cancel the navigation.
        if (c.message.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        // The message must go to the browser process, whose client's OnProcessMessageReceived
        // handles the commands.
        EXPECT_EQ(browser->targets[0], PID_BROWSER);
        EXPECT_EQ(sent[0].name, c.message);
        // An ASSERT here ends the whole test, not just this case, so the indexing below never goes
        // past the sent list.
        ASSERT_EQ(sent[0].args->GetSize(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            if (auto* s = std::get_if<std::string>(&c.args[i])) {
                EXPECT_EQ(sent[0].args->GetString(i).ToString(), *s);
            } else if (auto* d = std::get_if<double>(&c.args[i])) {
                // Exact equality: the expected doubles are written with the same digits the
                // address carries.
                EXPECT_EQ(sent[0].args->GetDouble(i), *d);
            } else {
                EXPECT_EQ(sent[0].args->GetInt(i), std::get<int>(c.args[i]));
            }
        }
    }
}

// GTK sets the process's locale from the environment when the window layer starts it,
// and many desktops' locales write the decimal point as ','. The pages write '.'.
TEST(PageRequest, NumbersReadWithTheDecimalPointWhateverTheProcessLocale) {
    // The locale source and the locale localedef compiles from it both go in this folder.
    TempFolder folder;
    {
        // An LC_NUMERIC-only source with ',' as the decimal point. The stream closes at the end of
        // the block, before localedef reads the file.
        std::ofstream source(folder / "comma");
        source << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                  "END LC_NUMERIC\n";
    }
    // Warnings for the categories the source leaves out make localedef answer 1.
    const std::string build = "localedef -c -i '" + (folder / "comma").string() +
                              "' -f UTF-8 '" + (folder / "comma.UTF-8").string() +
                              "' >/dev/null 2>&1";
    // The exit status is not checked. Whether the build worked is judged by setlocale below, which
    // skips the test when the locale cannot be loaded.
    std::system(build.c_str());
    // LOCPATH makes setlocale look for "comma.UTF-8" in the folder where localedef wrote it.
    ScopedEnv localePath("LOCPATH", folder.Path().string());
    // The previous LC_NUMERIC name is copied into a string because a later setlocale call may
    // overwrite the buffer it returned. The destructor puts it back on every exit, including a
    // skip or a failed ASSERT, so later tests read numbers with '.'. Being declared after
    // localePath, it is destroyed first, while LOCPATH still points at the folder.
    struct RestoreLocale {
        std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    } restore;
    // setlocale returns null when the locale cannot be found or loaded.
    if (!std::setlocale(LC_NUMERIC, "comma.UTF-8")) GTEST_SKIP() << "no locale with a decimal comma";
    // This proves the comma locale is active: strtod stops at the '.' in "0.5" and reads only "0".
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the locale reads '.' as the decimal point";

    // GetDoubleArg still takes '.' as the decimal point under this locale.
    EXPECT_EQ(CUIRequest("kiv://volume/0.5").GetDoubleArg(), 0.5);
    // The leading space is skipped and the trailing "x" is ignored.
    EXPECT_EQ(CUIRequest("kiv://seek/ 0.25x").GetDoubleArg(), 0.25);
    // The ',' is not taken as a decimal point, so "0,5" reads as 0.
    EXPECT_EQ(CUIRequest("kiv://seek/0,5").GetDoubleArg(), 0.0);
}

}  // namespace
