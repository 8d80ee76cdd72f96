/*
 * Parses the head script into command lists and answers queries by time. Add splits each line into
 * words, turns "+t" times into times from a Moment, keeps every line on the clock (seconds or
 * frames) that the first added line set, and appends to the list for its command. Follow feeds Add
 * the whole lines appended to the file since the last read. HeadAt blends the sorted looks and
 * weighs lost against found, while RecenterBetween and EnterHeldAt search their lists, all with a
 * time already taken through At.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

#include "common/SimHeadset.h"

namespace sim {
namespace {

// The whole token must be a finite number: "1.5" passes, while "1.5s", "nan" and "inf" fail.
bool ParseNumber(const std::string& token, double& value) {
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The Hamilton product; a·b turns by b within the frame already turned by a, which gives the yaw,
// pitch, roll order below.
Orientation Multiply(const Orientation& a, const Orientation& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Yaw about +y, then pitch about the turned +x, then roll about the resulting +z.
Orientation FromAngles(double yawDeg, double pitchDeg, double rollDeg) {
    const double k = std::numbers::pi / 360.0;  // degrees to half-angle radians
    // A turn of θ about a unit axis is (axis·sin θ/2, cos θ/2): a yaw of 90 gives (0, 0.707, 0,
    // 0.707).
    const Orientation yaw{0.0f, float(std::sin(yawDeg * k)), 0.0f, float(std::cos(yawDeg * k))};
    const Orientation pitch{float(std::sin(pitchDeg * k)), 0.0f, 0.0f,
                            float(std::cos(pitchDeg * k))};
    const Orientation roll{0.0f, 0.0f, float(std::sin(rollDeg * k)), float(std::cos(rollDeg * k))};
    return Multiply(Multiply(yaw, pitch), roll);
}

// The latest of the times not after `time`, or -infinity.
double LatestUpTo(const std::vector<double>& times, double time) {
    // Every time is scanned, because the lost and found lists keep line order and are not sorted.
    double latest = -INFINITY;
    for (double t : times) {
        if (t <= time) latest = std::max(latest, t);
    }
    return latest;
}

// A command's time or a duration: seconds, or frames with a final 'f'; a time may
// start with '+' to count from the moment its line is read.
struct Time {
    double value = 0.0;
    bool frames = false;
    bool relative = false;
};

bool ParseTime(std::string token, Time& time) {
    // '+' is stripped before the 'f', so "+30f" is a relative 30 frames, while "f30" and "-1"
    // fail.
    time.relative = !token.empty() && token.front() == '+';
    if (time.relative) token.erase(0, 1);
    time.frames = !token.empty() && token.back() == 'f';
    if (time.frames) token.pop_back();
    return ParseNumber(token, time.value) && time.value >= 0.0;
}

}  // namespace

CScript CScript::FromEnvironment() {
    const char* path = std::getenv("LUMAVIEW_SIM_SCRIPT");
    // An unset or empty variable gives a script with no path, which Follow never reads.
    if (!path || !*path) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "sim: cannot read the script %s\n", path);
        return {};
    }
    // An empty file is a script too, which lines appended later fill.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CScript script;
    script.m_path = path;
    // Lines of the first read count "+t" from the default Moment, 0 seconds and frame 0.
    script.Add(text, {});
    return script;
}

CScript CScript::FromText(const std::string& text) {
    CScript script;
    script.Add(text, {});
    return script;
}

void CScript::Follow(const Moment& now) {
    if (m_path.empty()) return;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_path, error);
    // No growth reads nothing; neither does a file that cannot be sized or has shrunk below
    // m_read.
    if (error || size <= m_read) return;
    std::ifstream in(m_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_read));
    std::string text(size - m_read, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // gcount trims the text to what a short read delivered.
    text.resize(static_cast<size_t>(in.gcount()));
    // A line still being written waits for its end.
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) return;
    // The unfinished tail is left out; Add counts only the bytes it gets, so the next Follow
    // starts at that line's first byte.
    text.resize(end + 1);
    Add(text, now);
}

void CScript::Add(const std::string& text, const Moment& now) {
    // m_read grows by exactly the text given, so each byte of the file is added once.
    m_read += text.size();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Skipped and blank lines are counted too, so a reported number is the line's number in
        // the file.
        const int number = ++m_lines;
        std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) tokens.push_back(word);
        if (tokens.empty()) continue;

        Time start;
        bool ok = tokens.size() >= 2 && ParseTime(tokens[0], start);
        const Clock clock = start.frames ? Clock::Frames : Clock::Seconds;
        // Only an added line fixes the clock, so a malformed first line leaves it unset.
        ok = ok && (m_clock == Clock::Unset || m_clock == clock);
        const double time =
            start.value + (start.relative ? (start.frames ? double(now.frame) : now.seconds) : 0.0);
        const std::string command = ok ? tokens[1] : std::string();
        // Enter's length is a duration on the script's clock; the others take numbers.
        Time length;
        std::vector<double> args;
        // Enter's argument is a duration, not a number; a bad number stops the loop and the line
        // is skipped.
        for (size_t i = 2; ok && command != "enter" && i < tokens.size(); ++i) {
            double value = 0.0;
            ok = ParseNumber(tokens[i], value);
            args.push_back(value);
        }
        auto add = [&] {
            // Each command needs its exact argument count: look takes two or three, and lost,
            // found and recenter take none.
            if (command == "look" && (args.size() == 2 || args.size() == 3)) {
                m_looks.push_back({time, float(args[0]), float(args[1]),
                                   args.size() == 3 ? float(args[2]) : 0.0f});
            } else if (command == "lost" && args.empty()) {
                m_lost.push_back(time);
            } else if (command == "found" && args.empty()) {
                m_found.push_back(time);
            } else if (command == "recenter" && args.empty()) {
                m_recenters.push_back(time);
            } else if (command == "enter" && tokens.size() == 3 && ParseTime(tokens[2], length) &&
                       !length.relative && length.frames == start.frames && length.value > 0.0) {
                m_enter.push_back({time, time + length.value});
            } else {
                return false;
            }
            return true;
        };
        const bool added = ok && add();
        if (added) {
            m_clock = clock;
        } else {
            // A carriage return from CRLF files is dropped from the report.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::fprintf(stderr, "sim: script line %d skipped: %s\n", number, line.c_str());
        }
    }
    // Looks are sorted for the binary search in HeadAt; the stable sort keeps file order among
    // equal times, so of two looks at one time the later line wins.
    std::stable_sort(m_looks.begin(), m_looks.end(),
                     [](const Look& a, const Look& b) { return a.time < b.time; });
}

double CScript::At(const Moment& moment) const {
    return m_clock == Clock::Frames ? static_cast<double>(moment.frame) : moment.seconds;
}

HeadState CScript::HeadAt(double time) const {
    HeadState state;
    // Found wins over lost at the same time.
    state.tracked = LatestUpTo(m_found, time) >= LatestUpTo(m_lost, time);
    if (m_looks.empty()) return state;

    // Before the first look the head turns from straight ahead at time 0.
    const auto next = std::upper_bound(m_looks.begin(), m_looks.end(), time,
                                       [](double s, const Look& look) { return s < look.time; });
    const Look start{0.0, 0.0f, 0.0f, 0.0f};
    if (next == m_looks.end()) {
        // After the last look the head stays there.
        const Look& last = m_looks.back();
        state.orientation = FromAngles(last.yaw, last.pitch, last.roll);
        return state;
    }
    // Before the first look the head turns from straight ahead at time 0: a look at 2 s with yaw
    // 30 gives yaw 15 at 1 s.
    const Look& from = next == m_looks.begin() ? start : *(next - 1);
    const Look& to = *next;
    const double span = to.time - from.time;
    // Two looks at one time jump straight to the later; the clamp holds a time before 0 at the
    // start.
    const double f = span > 0.0 ? std::clamp((time - from.time) / span, 0.0, 1.0) : 1.0;
    auto mix = [f](float a, float b) { return a + (b - a) * f; };
    state.orientation =
        FromAngles(mix(from.yaw, to.yaw), mix(from.pitch, to.pitch), mix(from.roll, to.roll));
    return state;
}

bool CScript::RecenterBetween(double from, double to) const {
    // Open at from and closed at to, so consecutive frames that pass (from, to] report each
    // recentre once.
    return std::any_of(m_recenters.begin(), m_recenters.end(),
                       [=](double t) { return t > from && t <= to; });
}

bool CScript::EnterHeldAt(double time) const {
    // Held over [from, to): "10f enter 5f" is down at frames 10 through 14.
    return std::any_of(m_enter.begin(), m_enter.end(),
                       [=](const Span& s) { return time >= s.from && time < s.to; });
}

}  // namespace sim
