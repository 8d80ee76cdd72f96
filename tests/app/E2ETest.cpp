// End-to-end runs of the real executable on the X display of the test (Xvfb), driven
// with xdotool and the project's drag-and-drop source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CountOf.h"
#include "E2EHarness.h"
#include "PngRead.h"
#include "TempFolder.h"

using namespace e2e;

namespace {

TEST(Lumaview, StartsFromAnotherFolderAndEndsWhenTheWindowIsClosed) {
    Lumaview run;
    std::string window = run.Window();

    EXPECT_EQ(Shell("xdotool getwindowname " + window), "VudozuvIV Player\n");
    std::string geometry = Shell("xdotool getwindowgeometry --shell " + window);
    int width = 0, height = 0;
    std::sscanf(geometry.c_str() + geometry.find("WIDTH="), "WIDTH=%d", &width);
    std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &height);
    EXPECT_GE(width, 800);
    EXPECT_LE(width, 1200);
    EXPECT_EQ(height, 700);

    std::string out = run.Out();
    std::string folder = fs::canonical(LUMAVIEW_EXE).parent_path().string();
    std::size_t at = FindAfter(out, "pwd: " + run.StartFolder().string() + "\n", 0);
    at = FindAfter(out, "file @" + folder + "\n", at);
    at = FindAfter(out, "Window size is ", at);
    int clientWidth = 0, clientHeight = 0;
    std::sscanf(out.c_str() + at, "Window size is %dx%d", &clientWidth, &clientHeight);
    EXPECT_EQ(clientWidth, width);
    EXPECT_GT(clientHeight, 0);
    EXPECT_LT(clientHeight, 700);  // the menu bar takes the rest
    FindAfter(out, "Created UI\n", at);
    EXPECT_EQ(run.Err().rfind("VudozuvIV Desktop Player 1.2.0.1\n", 0), 0u) << run.Err();

    run.Close();
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    std::string err = run.Err();
    EXPECT_NE(err.find("Exit\n"), std::string::npos) << err;
    // Closing only sets the quit flag: the window is never destroyed on this road.
    EXPECT_EQ(err.find("Destroy window"), std::string::npos) << err;
    ExpectTeardown(run.Out());
}

// Ctrl+C in a terminal, and the end of the desktop session, end the run as closing the
// window does: the main loop stops and everything is torn down in order, even though the
// web engine's processes get the signal too and go first. An open menu or File > Open's
// dialog, whose modal loop runs inside the main loop's dispatch, does not hold it; nor
// does the box GTK's file chooser raises over that dialog in a modal loop of its own.
TEST(Lumaview, EndsInOrderOnCtrlCAndOnTheEndOfTheSession) {
    const auto openMenu = [](Lumaview& run) {
        run.Keys("alt+f");
        ASSERT_TRUE(run.WaitForErr("Enter menu\n")) << run.Err();
    };
    const auto openFile = [&](Lumaview& run) {
        // Alt+F opens "File" with its first item, "Open", selected. Return goes to the
        // menu once it is up: sent with Alt+F, it may come first on a busy machine.
        openMenu(run);
        Shell("timeout 10 xdotool key --delay 50 Return");
        ASSERT_FALSE(
            Shell("timeout 60 xdotool search --sync --onlyvisible --name '^Open file\\.\\.\\.$'")
                .empty());
    };
    const struct {
        const char* open;
        std::function<void(Lumaview&)> show;  // returns once it is on the screen
    } states[] = {
        {"nothing", [](Lumaview&) {}},
        {"the File menu", openMenu},
        {"File > Open", openFile},
        {"GTK's box over File > Open",
         [&](Lumaview& run) {
             openFile(run);
             // A path in a folder that is not there, typed into the dialog, which has
             // the focus: the chooser says so in a box of its own, the program's only
             // window without a title.
             Shell(
                 "timeout 10 xdotool key --delay 50 ctrl+l && "
                 "timeout 10 xdotool type --delay 50 /no/such/folder/file.mp4 && "
                 "timeout 10 xdotool key --delay 50 Return");
             ASSERT_TRUE(WaitUntil(
                 [] {
                     const std::string titles = Shell(
                         "xdotool search --onlyvisible --class '^lumaview$' getwindowname %@");
                     return ("\n" + titles).find("\n\n") != std::string::npos;
                 },
                 60s));
         }},
    };
    for (const auto& state : states) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(sigabbrev_np(signal)) + " with " + state.open + " open");
            Lumaview run;
            run.Window();
            ASSERT_TRUE(run.WaitForPages()) << run.Out();
            state.show(run);
            run.SignalGroup(signal);
            EXPECT_EQ(run.WaitExit(), 0) << run.Err();
            FindAfter(run.Err(), "Exit\n", 0);
            ExpectTeardown(run.Out());
        }
    }
}

// Started ignoring SIGHUP (nohup) or SIGINT (a script's background job), the program
// ignores that signal for its whole life, as whoever started it meant; SIGTERM still
// ends it in order. An ignored signal is discarded as it is sent: had the program
// watched it, the SIGTERM after it would be a second signal, which ends it at once.
TEST(Lumaview, ASignalIgnoredAtTheStartStaysIgnored) {
    for (int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        Lumaview run({}, true, PlainDataFolder, LUMAVIEW_EXE, {signal});
        run.Window();
        ASSERT_TRUE(run.WaitForPages()) << run.Out();
        EXPECT_TRUE(run.Ignores(signal));
        EXPECT_FALSE(run.Ignores(SIGTERM));
        run.SignalGroup(signal);
        run.SignalGroup(SIGTERM);
        EXPECT_EQ(run.WaitExit(), 0) << run.Err();
        FindAfter(run.Err(), "Exit\n", 0);
        ExpectTeardown(run.Out());
    }
}

// Also what ./test runs first on a build of ./run's targets alone: everything the
// program opens at start must be there.
TEST(Lumaview, ShowsTheDropPageInTheWindowAndLogsTheRenderer) {
    Lumaview run;
    std::string window = run.Window();
    // The panel's page has run its script.
    ASSERT_TRUE(run.WaitForPages()) << run.Out() << run.Err();
    std::string out = run.Out();
    int width = 0, height = 0;
    std::sscanf(out.c_str() + FindAfter(out, "Window size is ", 0), "Window size is %dx%d", &width,
                &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);

    Picture picture;
    EXPECT_TRUE(WaitForDropPage(window, width, height, picture))
        << picture.width << "x" << picture.height << ", " << ShadesOf(picture).dark
        << " dark, " << ShadesOf(picture).light << " light";
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);

    // Device, shaders, cursor images and the video surface start before the main loop.
    std::size_t at = FindAfter(out, "Window size is ", 0);
    at = FindAfter(out, "Feature level: b000\n", at);
    at = FindAfter(out, "Concurrent resource creation: ", at);
    at = FindAfter(out, "Deferred command lists: ", at);
    at = FindAfter(out, "Texture initialized with 64x64\n", at);
    at = FindAfter(out, "W7Surface initialized with 1920x1080\n", at);
    FindAfter(out, "Created UI\n", at);
    // The engine starts with the user agent, and both pages load through the
    // navigation hook, which lets them go ahead.
    std::string err = run.Err();
    FindAfter(err, "User agent is Vudozuviv1.2r", 0);
    out = run.Out();
    const std::string folder = fs::canonical(LUMAVIEW_EXE).parent_path().string();
    for (const char* page : {"drop.html", "index.html"}) {
        FindAfter(out, "Request to file://" + folder + "/" + page + "\nunknown\n", 0);
    }

    run.Close();
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    // The first frame binds the video surface's planes; nothing the renderer makes
    // fails.
    err = run.Err();
    FindAfter(err, "Exit\n", FindAfter(err, "YUV Display texture set\n", 0));
    for (const char* failure : {"HResult", "Failed to", "shat itself"}) {
        EXPECT_EQ(err.find(failure), std::string::npos) << err;
    }
    ExpectTeardown(run.Out());
}

// Copies the program with its run-time files, and none of the build's other programs,
// into `folder`.
void CopyProgram(const fs::path& folder) {
    const fs::path bin = fs::path(LUMAVIEW_EXE).parent_path();
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(bin)) {
        const fs::path to = folder / fs::relative(entry.path(), bin);
        if (entry.is_directory()) {
            fs::create_directory(to);
            continue;
        }
        const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        if (!program || entry.path() == LUMAVIEW_EXE) fs::copy_file(entry.path(), to);
    }
}

std::string PercentDecoded(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The pages load from the program's folder whatever its name. The web engine reads a
// file URL's path as UTF-8 only, so a folder whose path is not UTF-8 is reached through
// a link the program makes for the run and removes at its end; any other by its own URL.
TEST(Lumaview, ShowsItsPagesFromAFolderOfAnyName) {
    const struct {
        std::string name;
        const char* url;  // the name in the pages' addresses, or nullptr for a link
    } folders[] = {
        {"Vid\xE9os #1 50% ?", nullptr},
        {"Vid\xC3\xA9os #1 50% ?", "Vid%C3%A9os%20%231%2050%25%20%3F"},
    };
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.url ? folder.url : "a name that is not UTF-8");
        TempFolder root("lumaview-e2e-folder");
        const fs::path bin = root / folder.name / "bin";
        CopyProgram(bin);
        Lumaview run({}, true, PlainDataFolder, bin / "lumaview");
        const std::string window = run.Window();
        // The panel's page has run its script.
        ASSERT_TRUE(run.WaitForPages()) << run.Out() << run.Err();
        const std::string out = run.Out();
        int width = 0, height = 0;
        std::sscanf(out.c_str() + FindAfter(out, "Window size is ", 0), "Window size is %dx%d",
                    &width, &height);
        Picture picture;
        EXPECT_TRUE(WaitForDropPage(window, width, height, picture))
            << picture.width << "x" << picture.height << ", " << ShadesOf(picture).dark
            << " dark, " << ShadesOf(picture).light << " light";

        // The folder the pages came from, by the desktop page's request.
        const std::string request = "Request to file://";
        const std::size_t end = FindAfter(out, "drop.html\nunknown\n", 0);
        const std::size_t start = out.rfind(request, end) + request.size();
        const std::string folderUrl = out.substr(start, end - start);
        const fs::path pages = PercentDecoded(folderUrl.substr(0, folderUrl.size() - 1));
        if (folder.url) {
            EXPECT_EQ(pages, bin);
            EXPECT_NE(folderUrl.find(std::string("/") + folder.url + "/bin/"), std::string::npos)
                << folderUrl;
        } else {
            EXPECT_TRUE(fs::is_symlink(pages)) << pages;
            EXPECT_TRUE(fs::equivalent(pages, bin)) << pages;
        }

        run.Close();
        EXPECT_EQ(run.WaitExit(), 0) << run.Err();
        // The link went with the run, and the private folder it was made in.
        if (!folder.url) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(pages.parent_path()))) << pages;
        }
        EXPECT_TRUE(fs::exists(bin / "drop.html"));
    }
}

TEST(Lumaview, KeysReachTheWindowAndAltSlashGivesTheAboutCommand) {
    Lumaview run;
    run.Keys("a");
    EXPECT_TRUE(run.WaitForErr("Pressed key\n")) << run.Err();
    // Alt+F4 is a system key for the program, not a request to close.
    run.Keys("alt+F4 alt+slash");
    EXPECT_TRUE(WaitUntil([&] {
        return run.Trace().find("WM_COMMAND 104 1\n") != std::string::npos;
    })) << run.Trace();
    // The command opens the About window with its page.
    EXPECT_FALSE(Shell("timeout 60 xdotool search --sync --name 'About VudozuvIV Player'").empty());
    EXPECT_EQ(run.WaitExit(200ms), -1);
    run.Close();
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
}

TEST(Lumaview, DroppedFilesAreLoggedWithTheirWholeNames) {
    Lumaview run;
    fs::path media = run.Root() / "media";
    // Longer than the 256 characters of a fixed name buffer.
    fs::path deep = media / std::string(120, 'd') / std::string(120, 'e');
    fs::create_directories(deep);
    std::vector<std::string> names = {(media / "one_3d_LR.mp4").string(),
                                      (media / "two.mkv").string(), (media / "thrée.avi").string(),
                                      (deep / "long name.mp4").string()};
    for (const std::string& name : names) std::ofstream(name) << "x";
    ASSERT_GT(names[3].size(), 256u);

    run.Window();
    ASSERT_TRUE(run.WaitForPages()) << run.Out();
    run.Drop({names[0]});
    run.Drop({names[0], names[1], names[2]});
    run.Drop({names[3]});
    EXPECT_TRUE(WaitUntil([&] { return CountOf(run.Out(), "Dropped file\n") == 3; })) << run.Out();
    run.Close();
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();

    // The names follow each drop's line on the wide stream, nothing between them; a
    // single file is then opened, which names it once more.
    std::string out = run.Out();
    std::size_t at =
        FindAfter(out, "Dropped file\n" + names[0] + "Dropped file " + names[0] + "\n", 0);
    at = FindAfter(out, "Dropped file\n" + names[0] + names[1] + names[2], at);
    at = FindAfter(out, "Dropped file\n" + names[3] + "Dropped file " + names[3] + "\n", at);
    ExpectTeardown(out);
}

TEST(Lumaview, FileExitDestroysTheWindowAndEndsTheRun) {
    Lumaview run;
    // "File" on the menu bar, at the window's top-left corner.
    run.Click(run.Window(), 20, 10);
    ASSERT_TRUE(run.WaitForErr("Enter menu\n")) << run.Err();
    // The open menu is a window of its own, named after the program; "Exit" is its
    // last item.
    std::istringstream ids(
        Shell("timeout 10 xdotool search --sync --onlyvisible --name '^lumaview$'"));
    std::string menu;
    ids >> menu;
    ASSERT_FALSE(menu.empty());
    std::string geometry = Shell("xdotool getwindowgeometry --shell " + menu);
    int width = 0, height = 0;
    std::sscanf(geometry.c_str() + geometry.find("WIDTH="), "WIDTH=%d", &width);
    std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &height);
    run.Click(menu, width / 2, height - 8);

    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    EXPECT_NE(run.Trace().find("WM_COMMAND 105 0\n"), std::string::npos) << run.Trace();
    std::string err = run.Err();
    FindAfter(err, "Exit\n", FindAfter(err, "Destroy window\n", FindAfter(err, "Exit menu\n", 0)));
    ExpectTeardown(run.Out());
}

// A log folder or file that cannot be made leaves the program the streams it was
// started with: it runs as usual, and one line on the original standard error says
// which path failed and why.
TEST(Lumaview, KeepsItsOwnStreamsWhenALogFileCannotBeOpened) {
    struct Case {
        const char* data;  // the data folder, below the run's folder
        std::function<void(const fs::path& root)> prepare;
        std::string failure;  // the line, with the failed path below the data folder
        const char* failedPath;
        bool errLogged;  // err.log could be opened all the same
    } cases[] = {
        {"file/data", [](const fs::path& root) { std::ofstream(root / "file") << "x"; },
         "Cannot create the log folder {}: Not a directory\n", "torvane", false},
        {"data",
         [](const fs::path& root) { fs::create_directories(root / "data/torvane/out.log"); },
         "Cannot open the log file {}: Is a directory\n", "torvane/out.log", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedPath);
        Lumaview run({}, true, [&](const fs::path& root) {
            c.prepare(root);
            return root / c.data;
        });
        run.Window();
        run.Close();
        EXPECT_EQ(run.WaitExit(), 0) << run.StdErr();

        std::string out = run.StdOut();
        std::size_t at = FindAfter(out, "pwd: " + run.StartFolder().string() + "\n", 0);
        FindAfter(out, "Created UI\n", at);
        ExpectTeardown(out);
        std::string err = c.errLogged ? run.Err() : run.StdErr();
        FindAfter(err, "Exit\n", FindAfter(err, "VudozuvIV Desktop Player 1.2.0.1\n", 0));
        // Said once, first, on the original standard error.
        std::string failure = c.failure;
        failure.replace(failure.find("{}"), 2, (run.Root() / c.data / c.failedPath).string());
        EXPECT_EQ(run.StdErr().find(failure), 0u) << run.StdErr();
        EXPECT_EQ(run.StdErr().find("Cannot", 1), std::string::npos) << run.StdErr();
    }
}

TEST(Lumaview, EndsWithAnErrorWhenTheWindowCannotBeCreated) {
    Lumaview run({}, /*withDisplay=*/false);
    EXPECT_EQ(run.WaitExit(), 1);
    std::string err = run.Err();
    std::size_t at = FindAfter(err, "Failed to create window\n", 0);
    FindAfter(err, "Start-up failed: Failed to create window\n", at);
    EXPECT_EQ(run.Out().find("Created UI"), std::string::npos);
}

// Runs with a simulated headset, which the program finds as it would find a real one.

TEST(Lumaview, DrivesEachSimulatedHeadsetAtItsPaceAndEndsCleanly) {
    constexpr int kEyeEvery = 9;
    constexpr double kRefreshHz = 90.0;
    struct Case {
        const char* name;
        const char* usbVendor;  // of the one USB device, or "" for none
        simheadsets::Environment headset;
        std::vector<std::string> startup;  // lines before the eyes' sizes, in order
        const char* mirror;                // the mirror window's title, or "" for none
        const char* shutdown;              // on the error log after "Exit" (the player's
                                           // teardown comes between), or ""
    } cases[] = {
        {"SteamVR", "", simheadsets::SteamVREnvironment(), {}, "Simulated SteamVR headset", ""},
        {"Oculus",
         "2833",
         simheadsets::OculusEnvironment(),
         {"Oculus Runtime Version: ", "HMD: "},
         "",
         "OVR Terminated\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder scratch("lumaview-e2e-headset");
        const fs::path eyes = scratch / "eyes";
        simheadsets::MakeUsbBus(scratch / "usb", c.usbVendor);
        std::vector<std::string> environment = {
            "LUMAVIEW_USB_ROOT=" + (scratch / "usb").string(),
            "VR_CONFIG_PATH=" + (scratch / "vrconfig").string(),
            "VR_LOG_PATH=" + (scratch / "vrlog").string(),
            "LUMAVIEW_SIM_PACING=1",
            "LUMAVIEW_SIM_EYES=" + eyes.string(),
            "LUMAVIEW_SIM_EYE_EVERY=" + std::to_string(kEyeEvery),
            std::string("LUMAVIEW_SIM_MIRROR=") + (*c.mirror ? "1" : "0")};
        for (const std::string& entry : Entries(c.headset)) environment.push_back(entry);
        Lumaview run(environment);
        run.Window();

        std::string out = run.Out();
        std::size_t at = 0;
        for (const std::string& line : c.startup) at = FindAfter(out, line, at);
        int width = 0, height = 0;
        for (int eye = 0; eye < 2; ++eye) {
            at = FindAfter(out, "Ideal size: ", at);
            std::sscanf(out.c_str() + at, "Ideal size: %dx%d", &width, &height);
            ++at;
        }
        FindAfter(out, "Created UI\n", at);
        ASSERT_GT(width, 0);
        ASSERT_GT(height, 0);
        if (*c.mirror) {
            EXPECT_FALSE(
                Shell(std::string("timeout 60 xdotool search --sync --name '") + c.mirror + "'")
                    .empty());
        }

        // Frames run, and no faster than the headset's refresh: the frame numbers in the
        // images' names against the clock, however slowly a loaded machine draws them.
        ASSERT_TRUE(WaitUntil([&] { return !LeftEyeFrames(eyes).empty(); })) << run.Err();
        const auto start = std::chrono::steady_clock::now();
        const long first = LeftEyeFrames(eyes).back();
        long last = first;
        EXPECT_TRUE(WaitUntil([&] { return (last = LeftEyeFrames(eyes).back()) >= first + 30; }))
            << "frames after " << first << ": " << last - first;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LE(last - first, kRefreshHz * seconds * 1.2 + kEyeEvery)
            << "frames in " << seconds << " s";

        // Both eyes of a frame written long enough ago, at the size the runtime asked
        // for, showing what the passes drew rather than one cleared colour.
        for (const char* eye : {"left", "right"}) {
            RgbImage image = ReadPng((eyes / EyeImageName(eye, first)).string());
            EXPECT_EQ(image.width, width) << eye;
            EXPECT_EQ(image.height, height) << eye;
            bool drawn = false;
            for (std::size_t i = 3; i + 2 < image.rgb.size() && !drawn; i += 3) {
                drawn = !std::equal(&image.rgb[i], &image.rgb[i + 3], image.rgb.begin());
            }
            EXPECT_TRUE(drawn) << eye;
        }

        // The control panel hangs in front of the wearer: once its page has painted,
        // its light-blue play button shows in both eyes.
        auto panelShown = [&] {
            std::vector<long> frames = LeftEyeFrames(eyes);
            if (frames.size() < 2) return false;
            const long frame = frames[frames.size() - 2];  // written in full
            for (const char* eye : {"left", "right"}) {
                RgbImage image = ReadPng((eyes / EyeImageName(eye, frame)).string());
                std::size_t blue = 0;
                for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
                    blue += image.rgb[i] < 150 && image.rgb[i + 1] > 150 && image.rgb[i + 2] > 200;
                }
                if (blue < 100) return false;
            }
            return true;
        };
        EXPECT_TRUE(WaitUntil(panelShown, 60s)) << run.Err();

        run.Close();
        EXPECT_EQ(run.WaitExit(), 0) << run.Err();
        ExpectTeardown(run.Out());
        std::string err = run.Err();
        FindAfter(err, c.shutdown, FindAfter(err, "Exit\n", 0));
        EXPECT_EQ(err.find("Failed to"), std::string::npos) << err;
    }
}

// Without a headset the program ends at start-up with one message box and -1; so does
// an Oculus runtime library whose signature is not over its bytes, even with SteamVR at
// hand.
TEST(Lumaview, EndsWithAMessageWhenNoHeadsetCanBeDriven) {
    struct Case {
        const char* name;
        const char* usbVendor;
        bool steamVR;         // the simulated SteamVR runtime is there to fall back on
        bool oculusTampered;  // an Oculus runtime library with one byte added after signing
        const char* message;
    } cases[] = {
        {"NoHeadset", "", false, false, "Error: Failed to connect to any HMD\n"},
        {"OculusSignatureMismatch", "2833", true, true,
         "Error: Failed to initialize Oculus Runtime\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder scratch("lumaview-e2e-headset");
        simheadsets::MakeUsbBus(scratch / "usb", c.usbVendor);
        fs::create_directories(scratch / "home");
        std::vector<std::string> environment = {
            "LUMAVIEW_USB_ROOT=" + (scratch / "usb").string(),
            "LUMAVIEW_MESSAGEBOX_LOG=" + (scratch / "messages.txt").string(),
            // No path registry anywhere.
            "HOME=" + (scratch / "home").string(), "XDG_CONFIG_HOME=" + (scratch / "home").string(),
            "VR_PATHREG_OVERRIDE=",
            "VR_OVERRIDE=" + (c.steamVR ? std::string(LUMAVIEW_SIM_STEAMVR_DIR)
                                        : (scratch / "no-runtime").string())};
        if (c.oculusTampered) {
            const fs::path library = fs::path(LUMAVIEW_SIM_OCULUS_DIR) / "LibOVRRT64_1.so";
            const fs::path copy = scratch / "oculus" / library.filename();
            fs::create_directories(copy.parent_path());
            fs::copy_file(library, copy);
            fs::copy_file(library.string() + ".p7s", copy.string() + ".p7s");
            std::ofstream(copy, std::ios::app | std::ios::binary) << '\0';
            for (const std::string& entry :
                 Entries(simheadsets::OculusEnvironment(copy.parent_path().string()))) {
                environment.push_back(entry);
            }
        }
        Lumaview run(environment);
        EXPECT_EQ(run.WaitExit(), 255) << run.Err();
        EXPECT_EQ(ReadFile(scratch / "messages.txt"), c.message);
        EXPECT_EQ(run.Out().find("Ideal size: "), std::string::npos) << run.Out();
        EXPECT_EQ(run.Out().find("Created UI"), std::string::npos) << run.Out();
    }
}

}  // namespace
