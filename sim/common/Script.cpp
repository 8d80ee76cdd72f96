#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>

#include "common/SimHeadset.h"

namespace sim {
namespace {

bool ParseNumber(const std::string& token, double& value) {
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

Orientation Multiply(const Orientation& a, const Orientation& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Yaw about +y, then pitch about the turned +x, then roll about the resulting +z.
Orientation FromAngles(double yawDeg, double pitchDeg, double rollDeg) {
    const double k = std::numbers::pi / 360.0;  // degrees to half-angle radians
    const Orientation yaw{0.0f, float(std::sin(yawDeg * k)), 0.0f, float(std::cos(yawDeg * k))};
    const Orientation pitch{float(std::sin(pitchDeg * k)), 0.0f, 0.0f,
                            float(std::cos(pitchDeg * k))};
    const Orientation roll{0.0f, 0.0f, float(std::sin(rollDeg * k)), float(std::cos(rollDeg * k))};
    return Multiply(Multiply(yaw, pitch), roll);
}

// The latest of the times not after `seconds`, or -infinity.
double LatestUpTo(const std::vector<double>& times, double seconds) {
    double latest = -INFINITY;
    for (double t : times) {
        if (t <= seconds) latest = std::max(latest, t);
    }
    return latest;
}

}  // namespace

CScript CScript::FromEnvironment() {
    const char* path = std::getenv("LUMAVIEW_SIM_SCRIPT");
    if (!path || !*path) return {};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        std::fprintf(stderr, "sim: cannot read the script %s\n", path);
        return {};
    }
    return FromText(text.str());
}

CScript CScript::FromText(const std::string& text) {
    CScript script;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string content = line.substr(0, line.find('#'));
        std::istringstream words(content);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;) tokens.push_back(word);
        if (tokens.empty()) continue;

        std::vector<double> args;
        double time = 0.0;
        bool ok = tokens.size() >= 2 && ParseNumber(tokens[0], time) && time >= 0.0;
        for (size_t i = 2; ok && i < tokens.size(); ++i) {
            double value = 0.0;
            ok = ParseNumber(tokens[i], value);
            args.push_back(value);
        }
        const std::string command = ok ? tokens[1] : std::string();
        if (command == "look" && (args.size() == 2 || args.size() == 3)) {
            script.m_looks.push_back(
                {time, float(args[0]), float(args[1]), args.size() == 3 ? float(args[2]) : 0.0f});
        } else if (command == "lost" && args.empty()) {
            script.m_lost.push_back(time);
        } else if (command == "found" && args.empty()) {
            script.m_found.push_back(time);
        } else if (command == "recenter" && args.empty()) {
            script.m_recenters.push_back(time);
        } else if (command == "enter" && args.size() == 1 && args[0] > 0.0) {
            script.m_enter.push_back({time, time + args[0]});
        } else {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::fprintf(stderr, "sim: script line %d skipped: %s\n", number, line.c_str());
        }
    }
    std::stable_sort(script.m_looks.begin(), script.m_looks.end(),
                     [](const Look& a, const Look& b) { return a.time < b.time; });
    return script;
}

HeadState CScript::HeadAt(double seconds) const {
    HeadState state;
    // Found wins over lost at the same time.
    state.tracked = LatestUpTo(m_found, seconds) >= LatestUpTo(m_lost, seconds);
    if (m_looks.empty()) return state;

    // Before the first look the head turns from straight ahead at time 0.
    const auto next = std::upper_bound(m_looks.begin(), m_looks.end(), seconds,
                                       [](double s, const Look& look) { return s < look.time; });
    const Look start{0.0, 0.0f, 0.0f, 0.0f};
    if (next == m_looks.end()) {
        const Look& last = m_looks.back();
        state.orientation = FromAngles(last.yaw, last.pitch, last.roll);
        return state;
    }
    const Look& from = next == m_looks.begin() ? start : *(next - 1);
    const Look& to = *next;
    const double span = to.time - from.time;
    const double f = span > 0.0 ? std::clamp((seconds - from.time) / span, 0.0, 1.0) : 1.0;
    auto mix = [f](float a, float b) { return a + (b - a) * f; };
    state.orientation =
        FromAngles(mix(from.yaw, to.yaw), mix(from.pitch, to.pitch), mix(from.roll, to.roll));
    return state;
}

bool CScript::RecenterBetween(double from, double to) const {
    return std::any_of(m_recenters.begin(), m_recenters.end(),
                       [=](double t) { return t > from && t <= to; });
}

bool CScript::EnterHeldAt(double seconds) const {
    return std::any_of(m_enter.begin(), m_enter.end(),
                       [=](const Span& s) { return seconds >= s.from && seconds < s.to; });
}

}  // namespace sim
