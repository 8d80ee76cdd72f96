// The whole program on a clip of the test's own: a video dropped on the window plays in
// the simulated headset with its sound, and the control panel, the keys and the mouse
// drive it. What the wearer sees is read from the runtime's eye images, what they hear
// from OpenAL's wave-file output, what the desktop shows from the window itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../player/TestMedia.h"
#include "../xaudio2/WaveCapture.h"
#include "CountOf.h"
#include "E2EHarness.h"
#include "PngRead.h"
#include "TempFolder.h"

using namespace e2e;

namespace {

constexpr int kEyeEvery = 6;
constexpr double kRefreshHz = 90.0;
// How long the tests wait for what the program shows or plays: a loaded machine may
// draw a few frames a second and decode slower than the clip plays.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr double kToneHz = 1000.0;
constexpr double kClipSeconds = 60.0;
// The least move of the panel's position bar that shows the clock running: 2 s, a few
// pixels in the eye images.
constexpr double kMoved = 2.0 / kClipSeconds;
// The simulated head looks down this far (degrees), as a wearer does to reach the
// control panel, which hangs below the straight-ahead view.
constexpr double kHeadPitchDown = 15.0;

// A 360° side-by-side stereo picture, the left eye's half red and the right eye's half
// green (the eye targets are cleared to blue, so blue would prove nothing), a key frame
// a second so that seeks land close to their target, and a 1 kHz tone.
std::string StereoClip() {
    const std::string seconds = std::to_string(static_cast<int>(kClipSeconds));
    return testmedia::Make(
        "stereo-red-green-60s_3d_LR.mp4",
        "-filter_complex \"color=c=red:s=512x512:r=30:d=" + seconds +
            "[l];color=c=lime:s=512x512:r=30:d=" + seconds +
            "[r];[l][r]hstack,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[v];"
            "sine=frequency=1000:sample_rate=48000:duration=" +
            seconds +
            "[a]\" -map \"[v]\" -map \"[a]\" -c:v libx264 -preset veryfast -g 30"
            " -colorspace bt709 -c:a aac -ac 2");
}

enum class Headset { SteamVR, Oculus };

// One run of the program on a simulated headset paced at its refresh, with its eye
// images, a head script and its sound written to files of the run's own.
class HeadsetRun {
public:
    HeadsetRun(Headset headset, const std::string& script)
        : scratch_("lumaview-main-road"), run_(Environment(headset, script)) {}

    Lumaview& Run() { return run_; }
    const TempFolder& Scratch() const { return scratch_; }
    fs::path Eyes() const { return scratch_ / "eyes"; }
    std::string Wave() const { return (scratch_ / "out.wav").string(); }
    // Adds a line to the head script, which the simulated runtime reads at its next
    // frame ("+0f enter 5f": the remote's Enter held for five frames from then).
    void Script(const std::string& line) {
        std::ofstream(scratch_ / "script.txt", std::ios::app) << line << '\n';
    }

private:
    std::vector<std::string> Environment(Headset headset, const std::string& script) {
        fs::create_directories(scratch_ / "eyes");
        simheadsets::MakeUsbBus(scratch_ / "usb", headset == Headset::Oculus ? "2833" : "");
        std::ofstream(scratch_ / "script.txt") << script;
        wavecapture::WriteWaveConfig(scratch_.Path());
        std::vector<std::string> environment = {
            "LUMAVIEW_USB_ROOT=" + (scratch_ / "usb").string(),
            "VR_CONFIG_PATH=" + (scratch_ / "vrconfig").string(),
            "VR_LOG_PATH=" + (scratch_ / "vrlog").string(),
            "LUMAVIEW_SIM_PACING=1",
            "LUMAVIEW_SIM_EYES=" + (scratch_ / "eyes").string(),
            "LUMAVIEW_SIM_EYE_EVERY=" + std::to_string(kEyeEvery),
            "LUMAVIEW_SIM_SCRIPT=" + (scratch_ / "script.txt").string(),
            "ALSOFT_CONF=" + (scratch_ / "alsoft.conf").string(),
            "ALSOFT_DRIVERS=wave"};
        for (const std::string& entry :
             Entries(headset == Headset::Oculus ? simheadsets::OculusEnvironment()
                                                : simheadsets::SteamVREnvironment())) {
            environment.push_back(entry);
        }
        return environment;
    }

    TempFolder scratch_;
    Lumaview run_;
};

// ---- What the wearer sees ----------------------------------------------------------

struct EyePair {
    long frame = -1;
    RgbImage left, right;
};

// The newest frame whose two eye images are both written, or -1.
long NewestEyes(const fs::path& folder) {
    const std::vector<long> frames = LeftEyeFrames(folder);
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (fs::exists(folder / EyeImageName("right", *frame))) return *frame;
    }
    return -1;
}

EyePair ReadEyes(const fs::path& folder, long frame) {
    return {frame, ReadPng((folder / EyeImageName("left", frame)).string()),
            ReadPng((folder / EyeImageName("right", frame)).string())};
}

// Waits for eye images drawn wholly after this call: a frame written later than the
// next one to come, which may already be on its way.
EyePair FreshEyes(const fs::path& folder) {
    const long after = NewestEyes(folder) + kEyeEvery;
    long frame = -1;
    EXPECT_TRUE(WaitUntil([&] { return (frame = NewestEyes(folder)) > after; }, kPatience))
        << "no eye images after frame " << after;
    return ReadEyes(folder, frame);
}

// Polls fresh eye images until `wanted` holds for a pair; returns the last pair read.
EyePair WaitForEyes(const fs::path& folder, const std::function<bool(const EyePair&)>& wanted,
                    std::chrono::milliseconds timeout = kPatience) {
    EyePair eyes;
    WaitUntil(
        [&] {
            const long frame = NewestEyes(folder);
            if (frame < 0 || frame == eyes.frame) return false;
            eyes = ReadEyes(folder, frame);
            return wanted(eyes);
        },
        timeout);
    return eyes;
}

// Eye images that show the clip's clock run on, had it been playing since this call:
// drawn `seconds` later and at least as many frames later as the headset draws in that
// time, so the panel has had its frames to show the clock however slowly frames come.
EyePair EyesLater(const fs::path& folder, std::chrono::duration<double> seconds) {
    const auto start = std::chrono::steady_clock::now();
    const long after = NewestEyes(folder) + static_cast<long>(seconds.count() * kRefreshHz);
    const EyePair eyes = WaitForEyes(folder, [&](const EyePair& e) {
        return e.frame > after && std::chrono::steady_clock::now() - start >= seconds;
    });
    EXPECT_GT(eyes.frame, after) << "no eye images after frame " << after;
    return eyes;
}

// The colour most of a small box around (fx, fy) shows, as fractions of the image: 'R'
// red, 'G' green, '?' anything else.
char HueAt(const RgbImage& image, double fx, double fy) {
    if (image.width == 0) return '?';
    const int cx = static_cast<int>(fx * image.width), cy = static_cast<int>(fy * image.height);
    int red = 0, green = 0, all = 0;
    for (int y = cy - 20; y < cy + 20; ++y) {
        for (int x = cx - 20; x < cx + 20; ++x, ++all) {
            const std::uint8_t* p = image.At(x, y);
            red += p[0] > 180 && p[1] < 80 && p[2] < 80;
            green += p[1] > 180 && p[0] < 80 && p[2] < 80;
        }
    }
    return red > all * 8 / 10 ? 'R' : green > all * 8 / 10 ? 'G' : '?';
}

// The picture above the panel, left and right of straight ahead, in the left eye then
// the right: "RRGG" when each eye sees its own half of the stereo clip, "RGRG" when both
// see the whole picture.
std::string View(const EyePair& eyes) {
    return {HueAt(eyes.left, 0.3, 0.25), HueAt(eyes.left, 0.7, 0.25), HueAt(eyes.right, 0.3, 0.25),
            HueAt(eyes.right, 0.7, 0.25)};
}

bool Near(const std::uint8_t* p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}
bool IsAccent(const std::uint8_t* p) { return Near(p, 76, 194, 255, 30); }
bool IsAccentHover(const std::uint8_t* p) { return Near(p, 138, 220, 255, 30); }
bool IsWhite(const std::uint8_t* p) { return p[0] > 225 && p[1] > 225 && p[2] > 225; }
// The bar's fill and its thumb, white inside an accent ring, with their blends.
bool IsFill(const std::uint8_t* p) { return p[2] > 200 && p[1] > 150; }
bool IsTrack(const std::uint8_t* p) { return Near(p, 70, 76, 89, 20); }

// The panel's position bar in an eye image: the row across its middle, where the
// longest run of track, fill and thumb pixels lies.
struct Bar {
    int row = -1;
    int start = 0, end = 0;  // the run's first and one-past-last column
};

Bar PositionBar(const RgbImage& image) {
    auto onBar = [&](int x, int y) { return IsTrack(image.At(x, y)) || IsFill(image.At(x, y)); };
    Bar bar;
    for (int y = image.height / 2; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!onBar(x, y)) continue;
            // Blends at the thumb's rim break the run for a pixel or two; the time
            // texts on either side are further away.
            int last = x;
            for (int end = x + 1; end < image.width && end - last <= 3; ++end) {
                if (onBar(end, y)) last = end;
            }
            if (last + 1 - x > bar.end - bar.start) bar = {y, x, last + 1};
            x = last + 1;
        }
    }
    // The volume bar is the only other such run, and less than half as long.
    if (bar.end - bar.start < image.width / 8) return {};
    return bar;
}

// Where the panel's position bar stands, 0 to 1: its thumb's place along the bar.
// Nothing when the panel is not in sight.
std::optional<double> Position(const RgbImage& image) {
    const Bar bar = PositionBar(image);
    if (bar.row < 0) return std::nullopt;
    long sum = 0, count = 0;
    for (int x = bar.start; x < bar.end; ++x) {
        if (IsWhite(image.At(x, bar.row))) sum += x, ++count;
    }
    if (count == 0) return std::nullopt;
    return (static_cast<double>(sum) / count - bar.start) / (bar.end - bar.start);
}

// Whether the panel's main button shows the pause sign (two bars) rather than the play
// sign (a triangle): the dark runs across the middle of the button's face. Nothing when
// the button is not in sight.
std::optional<bool> ShowsPauseSign(const RgbImage& image) {
    const Bar bar = PositionBar(image);
    if (bar.row < 0) return std::nullopt;
    // The button is the widest stretch of columns, below the bar, that its face fills
    // over at least half its height (beside the sign too); the volume bar's fill and
    // thumb are a few rows high.
    const int top = bar.row + 5, bottom = std::min(image.height, bar.row + 120);
    auto face = [&](int x, int y) {
        return IsAccent(image.At(x, y)) || IsAccentHover(image.At(x, y));
    };
    std::vector<int> rows(image.width);
    for (int x = 0; x < image.width; ++x) {
        for (int y = top; y < bottom; ++y) rows[x] += face(x, y);
    }
    const int height = *std::max_element(rows.begin(), rows.end());
    if (height < 12) return std::nullopt;
    int bestStart = 0, bestEnd = 0;
    for (int x = 0; x < image.width;) {
        int end = x;
        while (end < image.width && rows[end] * 2 >= height) ++end;
        if (end - x > bestEnd - bestStart) bestStart = x, bestEnd = end;
        x = end + 1;
    }
    if (bestEnd - bestStart < 20) return std::nullopt;
    // The face's rows: the longest run of them down a column clear of the sign.
    const int column = bestStart + (bestEnd - bestStart) / 6;
    int first = 0, last = 0;
    for (int y = top, run = -1; y < bottom; ++y) {
        run = face(column, y) ? (run < 0 ? y : run) : -1;
        if (run >= 0 && y + 1 - run > last - first) first = run, last = y + 1;
    }
    const int middle = (first + last) / 2;
    int runs = 0;
    bool inRun = false;
    for (int x = bestStart; x < bestEnd; ++x) {
        const std::uint8_t* p = image.At(x, middle);
        const bool dark = p[0] + p[1] + p[2] < 3 * 90;
        runs += dark && !inRun;
        inRun = dark;
    }
    if (runs != 1 && runs != 2) return std::nullopt;
    return runs == 2;
}

// ---- What the desktop shows ----------------------------------------------------------

// The window's client area: its size and where it starts below the menu bar.
struct Client {
    std::string window;
    int width = 0, height = 0;
    int top = 0;
};

Client ClientOf(Lumaview& run) {
    Client client{run.Window()};
    const std::string out = run.Out();
    std::sscanf(out.c_str() + FindAfter(out, "Window size is ", 0), "Window size is %dx%d",
                &client.width, &client.height);
    const std::string geometry = Shell("xdotool getwindowgeometry --shell " + client.window);
    int outerHeight = 0;
    std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &outerHeight);
    client.top = outerHeight - client.height;
    return client;
}

// The share of pixels that two pictures of the same size show clearly differently.
double Difference(const Picture& a, const Picture& b) {
    if (a.pixels.empty() || a.pixels.size() != b.pixels.size()) return 1.0;
    std::size_t different = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                         static_cast<int>((b.pixels[i] >> shift) & 0xFF)) > 40) {
                ++different;
                break;
            }
        }
    }
    return static_cast<double>(different) / a.pixels.size();
}

// The desktop page once painted: both pages are dark, where the window's own
// background is white.
Picture PaintedPage(const Client& client) {
    Picture picture;
    EXPECT_TRUE(WaitUntil(
        [&] {
            picture = Grab(client.window, client.width, client.height);
            const auto dark =
                std::count_if(picture.pixels.begin(), picture.pixels.end(), [](uint32_t p) {
                    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 70;
                });
            return !picture.pixels.empty() && dark > 0.8 * picture.pixels.size();
        },
        kPatience));
    return picture;
}

// Waits until the desktop shows a picture close to `page` (or, with `same` false,
// clearly unlike it); returns the last picture taken.
Picture WaitForDesktop(const Client& client, const Picture& page, bool same) {
    Picture picture;
    WaitUntil(
        [&] {
            picture = Grab(client.window, client.width, client.height);
            const double difference = Difference(picture, page);
            return same ? difference < 0.01 : difference > 0.03;
        },
        kPatience);
    return picture;
}

// ---- What the wearer hears -------------------------------------------------------------

// How much the program has played so far, in frames of the wave file.
std::size_t Played(const std::string& path) { return wavecapture::ReadWave(path).Frames(); }

// Whether the tone sounds, unbroken for a tenth of a second, in what the program has
// played since frame `since` of the wave file. A loaded machine may feed the device
// late, so that the sound comes in bursts with silence between.
bool ToneHeard(const std::string& path, std::size_t since) {
    const wavecapture::Wave wave = wavecapture::ReadWave(path);
    const std::size_t length = wave.rate / 10, step = wave.rate / 100;
    for (std::size_t from = since; step > 0 && from + length <= wave.Frames(); from += step) {
        wavecapture::Wave piece{wave.rate, 1, {}};
        for (std::size_t i = from; i < from + length; ++i) {
            piece.samples.push_back(wave.samples[i * wave.channels]);
        }
        // A gap inside the piece shows as fewer crossings, a lower frequency.
        const wavecapture::Tone tone = wavecapture::Analyse(piece, 0);
        if (tone.Duration() > 0.09 && std::abs(tone.frequency - kToneHz) < 30.0) return true;
    }
    return false;
}

// Whether the last second played was silent: longer than the gaps of a late device.
bool Silent(const std::string& path) {
    const wavecapture::Wave wave = wavecapture::ReadWave(path);
    const std::size_t frames = wave.Frames(), wanted = static_cast<std::size_t>(wave.rate);
    if (wave.channels == 0 || frames < wanted) return false;
    int peak = 0;
    for (std::size_t i = frames - wanted; i < frames; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(wave.samples[i * wave.channels])));
    }
    return peak < 50;
}

// ---- Driving it ------------------------------------------------------------------------

// Waits for one more `line` on the error log than there were `before`.
bool WaitForMoreErr(Lumaview& run, const std::string& line, std::size_t before) {
    return WaitUntil([&] { return CountOf(run.Err(), line) > before; });
}

// The mouse's offset from the client centre that aims the headset's pointer at the
// centre of the control panel's play button, the head pitched down by pitchDown
// degrees. The panel hangs 0.52 rad below the horizon, 4.2 m ahead, facing the wearer;
// it is 3.12 m by 0.6 m for its 500 by 90 page, where the button's centre is at (117,
// 60). The pointer's ray passes through the virtual pointer as the desktop camera
// (vertical field of view 0.75 rad, aspect 1.33) sees the client area, and the virtual
// pointer moves 0.9 pixel across and 0.7 pixel down per pixel of captured mouse motion.
std::pair<int, int> PlayButtonAim(const Client& client, double pitchDown) {
    const double panelPitch = -0.52, distance = 4.2, halfWidth = 1.56, halfHeight = 0.3;
    const double tanHalfFov = std::tan(0.75 / 2), aspect = 1.33;
    const double centreY = std::sin(panelPitch) * distance, centreZ = -distance;
    const double length = std::hypot(centreY, centreZ);
    // The panel's upward direction: across is +x, and it faces the wearer.
    const double upY = -centreZ / length, upZ = centreY / length;
    const double across = (2 * 117.0 / 500 - 1) * halfWidth;
    const double up = (1 - 2 * 60.0 / 90) * halfHeight;
    const double x = across, y = centreY + up * upY, z = centreZ + up * upZ;
    // In the head's frame: forward (0, -sin p, -cos p), up (0, cos p, -sin p).
    const double p = pitchDown * M_PI / 180;
    const double forward = -y * std::sin(p) - z * std::cos(p);
    const double headUp = y * std::cos(p) - z * std::sin(p);
    const double ndcX = x / forward / (aspect * tanHalfFov);
    const double ndcY = headUp / forward / tanHalfFov;
    const double pointerX = client.width / 2.0 * (1 + ndcX);
    const double pointerY = client.height / 2.0 * (1 - ndcY);
    return {static_cast<int>(std::lround((pointerX - client.width / 2) / 0.9)),
            static_cast<int>(std::lround((pointerY - client.height / 2) / 0.7))};
}

// Moves the captured mouse by (dx, dy) from the client centre, where the program puts
// it back after every move, and waits until it has done so: each move then adds exactly
// (dx, dy) to the pointer's offset.
void MoveCaptured(Lumaview& run, const Client& client, int dx, int dy) {
    const int cx = client.width / 2, cy = client.height / 2;
    const std::size_t from = run.Err().size();
    Shell("timeout 10 xdotool mousemove --window " + client.window + " " + std::to_string(cx + dx) +
          " " + std::to_string(client.top + cy + dy));
    const std::string moved = "M" + std::to_string(cx + dx) + "," + std::to_string(cy + dy) + "\n";
    const std::string back = "M" + std::to_string(cx) + "," + std::to_string(cy) + "\n";
    EXPECT_TRUE(WaitUntil([&] {
        const std::string err = run.Err();
        const std::size_t at = err.find(moved, from);
        return at != std::string::npos && err.find(back, at) != std::string::npos;
    })) << "the pointer was not put back after "
        << moved;
}

// Aims the headset's pointer at the panel's play button in a few steps from the centre,
// as a hand would, and waits for the page to say that the pointer rests on a control.
void AimAtPlayButton(Lumaview& run, const Client& client) {
    // At the centre first: a new capture measures from there.
    Shell("timeout 10 xdotool mousemove --window " + client.window + " " +
          std::to_string(client.width / 2) + " " + std::to_string(client.top + client.height / 2));
    const auto [dx, dy] = PlayButtonAim(client, kHeadPitchDown);
    constexpr int kSteps = 4;
    for (int step = 0; step < kSteps; ++step) {
        MoveCaptured(run, client, dx * (step + 1) / kSteps - dx * step / kSteps,
                     dy * (step + 1) / kSteps - dy * step / kSteps);
    }
    EXPECT_TRUE(WaitUntil([&] {
        const std::string out = run.Out();
        const std::size_t enter = out.rfind("Request to kiv://stareEnter/");
        const std::size_t exit = out.rfind("Request to kiv://stareExit");
        return enter != std::string::npos && (exit == std::string::npos || exit < enter);
    })) << "the pointer rests on no control at offset ("
        << dx << ", " << dy << ")\n"
        << run.Out();
}

std::string PageRequest(const char* page) {
    return "Request to file://" + fs::canonical(LUMAVIEW_EXE).parent_path().string() + "/" + page +
           "\nunknown\n";
}

// ---- The runs -----------------------------------------------------------------------------

// A file that is no video leaves the drop page; the clip then plays in both eyes with its
// sound and the panel's clock running; a click on the panel's pause button pauses it,
// Space resumes it, Esc stops it and Esc again ends the program.
TEST(MainRoad, ADroppedVideoPlaysInTheHeadsetWithSoundAndThePanelPausesIt) {
    const std::string clip = StereoClip();
    ASSERT_FALSE(clip.empty());
    HeadsetRun session(Headset::SteamVR, "0 look 0 -" + std::to_string(kHeadPitchDown) + "\n");
    Lumaview& run = session.Run();
    ASSERT_TRUE(run.WaitForPages()) << run.Out();
    const Client client = ClientOf(run);
    const Picture dropPage = PaintedPage(client);

    // Keeps the controls in sight while the video plays.
    run.Keys("F5");

    const fs::path notVideo = session.Scratch() / "notes.mp4";
    std::ofstream(notVideo) << "Not a video, whatever its name says.\n";
    run.Drop({notVideo.string()});
    ASSERT_TRUE(run.WaitForErr("Error: ")) << run.Err();
    // The player is closed again, with no state of a video on the way.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string err = run.Err();
        return err.find("Change state 5 -> 0\n", err.find("Error: ")) != std::string::npos;
    })) << run.Err();
    EXPECT_EQ(run.Err().find("Player prepared"), std::string::npos) << run.Err();
    EXPECT_EQ(run.Out().find(PageRequest("playing.html")), std::string::npos) << run.Out();
    EXPECT_LT(Difference(Grab(client.window, client.width, client.height), dropPage), 0.01);

    std::size_t played = Played(session.Wave());
    run.Drop({clip});
    ASSERT_TRUE(run.WaitForErr("Player prepared\n")) << run.Err();
    EXPECT_TRUE(WaitUntil([&] {
        return run.Out().find(PageRequest("playing.html")) != std::string::npos;
    })) << run.Out();
    const Picture playingPage = WaitForDesktop(client, dropPage, false);
    EXPECT_GT(Difference(playingPage, dropPage), 0.03);
    EXPECT_TRUE(run.WaitForErr("Changed mouse capture to 1\n")) << run.Err();

    // Each eye its own half, the tone, and the panel's position moving on.
    EyePair eyes = WaitForEyes(session.Eyes(), [](const EyePair& e) { return View(e) == "RRGG"; });
    EXPECT_EQ(View(eyes), "RRGG") << "frame " << eyes.frame;
    EXPECT_TRUE(WaitUntil([&] { return ToneHeard(session.Wave(), played); })) << "no tone";
    const std::optional<double> early = Position(FreshEyes(session.Eyes()).left);
    ASSERT_TRUE(early.has_value()) << "no panel in sight";
    eyes = WaitForEyes(session.Eyes(), [&](const EyePair& e) {
        return Position(e.left).value_or(0) > *early + kMoved;
    });
    EXPECT_GT(Position(eyes.left).value_or(0), *early + kMoved);
    EXPECT_EQ(ShowsPauseSign(eyes.left), true);

    // A click with the pointer on the panel's pause button.
    AimAtPlayButton(run, client);
    Shell("timeout 10 xdotool click 1");
    EXPECT_TRUE(WaitUntil([&] {
        return run.Out().find("Request to kiv://pause\n") != std::string::npos;
    })) << run.Out()
        << run.Err();
    EXPECT_TRUE(WaitUntil([&] { return Silent(session.Wave()); })) << "the sound goes on";
    eyes = WaitForEyes(session.Eyes(),
                       [](const EyePair& e) { return !ShowsPauseSign(e.left).value_or(true); });
    EXPECT_EQ(ShowsPauseSign(eyes.left), false) << "frame " << eyes.frame;
    const std::optional<double> paused = Position(eyes.left);
    const std::optional<double> stillPaused = Position(EyesLater(session.Eyes(), 1500ms).left);
    ASSERT_TRUE(paused && stillPaused);
    EXPECT_NEAR(*stillPaused, *paused, 0.01);

    // Space plays on.
    played = Played(session.Wave());
    run.Keys("space");
    EXPECT_TRUE(WaitUntil([&] { return ToneHeard(session.Wave(), played); }))
        << "no tone after Space";
    eyes = WaitForEyes(session.Eyes(), [&](const EyePair& e) {
        return ShowsPauseSign(e.left).value_or(false) &&
               Position(e.left).value_or(0) > *paused + kMoved;
    });
    EXPECT_EQ(ShowsPauseSign(eyes.left), true) << "frame " << eyes.frame;
    EXPECT_GT(Position(eyes.left).value_or(0), *paused + kMoved);

    // Esc stops: the drop page is back, the mouse free, the headset shows no video.
    const std::size_t dropLoads = CountOf(run.Out(), PageRequest("drop.html"));
    run.Keys("Escape");
    ASSERT_TRUE(run.WaitForErr("Player finished\n")) << run.Err();
    EXPECT_TRUE(WaitUntil([&] { return CountOf(run.Out(), PageRequest("drop.html")) > dropLoads; }))
        << run.Out();
    EXPECT_TRUE(run.WaitForErr("Changed mouse capture to 0\n")) << run.Err();
    EXPECT_LT(Difference(WaitForDesktop(client, dropPage, true), dropPage), 0.01);
    eyes = WaitForEyes(session.Eyes(), [](const EyePair& e) { return View(e) == "????"; });
    EXPECT_EQ(View(eyes), "????") << "frame " << eyes.frame;
    EXPECT_EQ(run.WaitExit(500ms), -1);

    // Esc with nothing playing ends the program.
    run.Keys("Escape");
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    FindAfter(run.Err(), "Exit\n", FindAfter(run.Err(), "Player finished\n", 0));
    ExpectTeardown(run.Out());
}

// While the clip plays: F7 frees and takes the mouse again, the arrows move the clock,
// the number keys switch the picture's layout, and a seek past the end finishes the
// video, which brings back the drop page.
TEST(MainRoad, KeysSeekAndSwitchTheLayoutAndTheEndOfTheFileReturnsToTheDropPage) {
    const std::string clip = StereoClip();
    ASSERT_FALSE(clip.empty());
    HeadsetRun session(Headset::SteamVR, "");
    Lumaview& run = session.Run();
    ASSERT_TRUE(run.WaitForPages()) << run.Out();
    run.Keys("F5");
    run.Drop({clip});
    ASSERT_TRUE(run.WaitForErr("Changed mouse capture to 1\n")) << run.Err();

    run.Keys("F7");
    EXPECT_TRUE(run.WaitForErr("Changed mouse capture to 0\n")) << run.Err();
    run.Keys("F7");
    EXPECT_TRUE(WaitForMoreErr(run, "Changed mouse capture to 1\n", 1)) << run.Err();

    // The arrows: 10 s on and back, each a seek of the player. The clock goes on by the
    // time that passes meanwhile.
    struct Seek {
        const char* key;
        double by;  // seconds
    } seeks[] = {{"Right", 10}, {"Left", -10}};
    for (const Seek& seek : seeks) {
        SCOPED_TRACE(seek.key);
        const std::optional<double> before = Position(FreshEyes(session.Eyes()).left);
        ASSERT_TRUE(before.has_value()) << "no panel in sight";
        const auto start = std::chrono::steady_clock::now();
        const std::size_t seeksBefore = CountOf(run.Err(), "Seek requested\n");
        const std::size_t flushesBefore = CountOf(run.Err(), "vq received FLUSH packet");
        const std::size_t played = Played(session.Wave());
        run.Keys(seek.key);
        EXPECT_TRUE(WaitForMoreErr(run, "Seek requested\n", seeksBefore)) << run.Err();
        EXPECT_TRUE(WaitForMoreErr(run, "vq received FLUSH packet", flushesBefore)) << run.Err();
        double off = 0;  // seconds
        const EyePair eyes = WaitForEyes(session.Eyes(), [&](const EyePair& e) {
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            off = (Position(e.left).value_or(-1) - *before) * kClipSeconds - seek.by - elapsed;
            return std::abs(off) < 3;
        });
        EXPECT_LT(std::abs(off), 3) << "seconds off the target in frame " << eyes.frame;
        EXPECT_TRUE(WaitUntil([&] { return ToneHeard(session.Wave(), played); })) << "no tone";
    }

    // The number keys: each eye its own half for the two side-by-side stereo layouts,
    // the whole picture in both eyes for the others (which split it elsewhere).
    struct Layout {
        const char* key;
        const char* line;
        const char* view;
    } layouts[] = {
        {"1", "Switched display format to \n", "RGRG"},
        {"2", "Switched display format to _3d_LR.\n", "RRGG"},
        {"3", "Switched display format to _3d_OU.\n", "RGRG"},
        {"4", "Switched display format to _3dh_LR.\n", "RRGG"},
        {"5", "Switched display format to ", "RGRG"},
    };
    std::size_t logged = 0;
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.key);
        run.Keys(layout.key);
        EXPECT_TRUE(WaitUntil([&] {
            const std::size_t at = run.Out().find(layout.line, logged);
            if (at == std::string::npos) return false;
            logged = at + 1;
            return true;
        })) << run.Out();
        const EyePair eyes =
            WaitForEyes(session.Eyes(), [&](const EyePair& e) { return View(e) == layout.view; });
        EXPECT_EQ(View(eyes), layout.view) << "frame " << eyes.frame;
    }

    // A minute on is past the end: the video finishes as at the end of its input.
    run.Keys("Up");
    EXPECT_TRUE(run.WaitForErr("Finished reading\n")) << run.Err();
    EXPECT_TRUE(run.WaitForErr("Player finished\n")) << run.Err();
    EXPECT_TRUE(WaitUntil([&] { return CountOf(run.Out(), PageRequest("drop.html")) == 2; }))
        << run.Out();
    EXPECT_TRUE(run.WaitForErr("Changed mouse capture to 0\n")) << run.Err();
    EXPECT_TRUE(WaitUntil([&] { return Silent(session.Wave()); })) << "the sound goes on";

    run.Keys("Escape");
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    ExpectTeardown(run.Out());
}

// The same road on the Oculus headset, where the remote's Enter button pauses: once the
// clip plays, the simulated remote holds it for a few frames.
TEST(MainRoad, TheOculusRemotesEnterButtonPausesAndResumes) {
    const std::string clip = StereoClip();
    ASSERT_FALSE(clip.empty());
    HeadsetRun session(Headset::Oculus, "");
    Lumaview& run = session.Run();
    ASSERT_TRUE(run.WaitForPages()) << run.Out();
    FindAfter(run.Out(), "HMD: ", 0);
    run.Keys("F5");
    std::size_t played = Played(session.Wave());
    run.Drop({clip});
    ASSERT_TRUE(run.WaitForErr("Player prepared\n")) << run.Err();
    EXPECT_TRUE(WaitUntil([&] {
        return run.Out().find(PageRequest("playing.html")) != std::string::npos;
    })) << run.Out();

    EyePair eyes = WaitForEyes(session.Eyes(), [](const EyePair& e) { return View(e) == "RRGG"; });
    EXPECT_EQ(View(eyes), "RRGG") << "frame " << eyes.frame;
    EXPECT_TRUE(WaitUntil([&] { return ToneHeard(session.Wave(), played); })) << "no tone";
    eyes = WaitForEyes(session.Eyes(),
                       [](const EyePair& e) { return ShowsPauseSign(e.left).value_or(false); });
    ASSERT_EQ(ShowsPauseSign(eyes.left), true) << "frame " << eyes.frame;

    // The press pauses the player: the panel's button offers play again, the sound
    // stops and the panel's clock stands.
    session.Script("+0f enter 5f");
    eyes = WaitForEyes(session.Eyes(),
                       [](const EyePair& e) { return !ShowsPauseSign(e.left).value_or(true); });
    EXPECT_EQ(ShowsPauseSign(eyes.left), false) << "frame " << eyes.frame;
    EXPECT_TRUE(WaitUntil([&] { return Silent(session.Wave()); }))
        << "the sound goes on after the remote's Enter";
    EXPECT_EQ(run.Err().find("Player finished"), std::string::npos) << "the clip ended instead";
    const std::optional<double> paused = Position(eyes.left);
    const std::optional<double> stillPaused = Position(EyesLater(session.Eyes(), 1500ms).left);
    ASSERT_TRUE(paused && stillPaused) << "no panel in sight";
    EXPECT_NEAR(*stillPaused, *paused, 0.01);

    played = Played(session.Wave());
    run.Keys("space");
    EXPECT_TRUE(WaitUntil([&] { return ToneHeard(session.Wave(), played); }))
        << "no tone after Space";
    eyes = WaitForEyes(session.Eyes(), [&](const EyePair& e) {
        return Position(e.left).value_or(0) > *paused + kMoved;
    });
    EXPECT_GT(Position(eyes.left).value_or(0), *paused + kMoved);

    run.Keys("Escape");
    EXPECT_TRUE(run.WaitForErr("Player finished\n")) << run.Err();
    run.Keys("Escape");
    EXPECT_EQ(run.WaitExit(), 0) << run.Err();
    const std::string err = run.Err();
    FindAfter(err, "OVR Terminated\n", FindAfter(err, "Exit\n", 0));
    ExpectTeardown(run.Out());
}

}  // namespace
