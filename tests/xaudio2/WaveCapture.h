#pragma once
// Captures what OpenAL Soft plays: its wave-file backend writes the output mix into
// a WAV file in real time. Tests call UseWaveOutput() before the first OpenAL call
// of the process (OpenAL reads its configuration once).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wavecapture {

constexpr int kOutputRate = 48000;

// Writes dir/alsoft.conf, a configuration for the wave backend naming dir/out.wav as
// its output file, and returns the file's path. A process reads it when ALSOFT_CONF
// names it and ALSOFT_DRIVERS is "wave".
inline std::string WriteWaveConfig(const std::filesystem::path& dir) {
    std::string wav = (dir / "out.wav").string();
    std::ofstream conf(dir / "alsoft.conf");
    conf << "[general]\nfrequency=" << kOutputRate
         << "\nchannels=stereo\nsample-type=int16\n[wave]\nfile=" << wav << "\n";
    return wav;
}

// Points this process's OpenAL at the wave backend; returns the output file's path
// (one per process, in a folder of its own that goes when the process exits).
inline std::string UseWaveOutput() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("lumaview-wave-" + std::to_string(getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    static const std::string path = [] {
        std::filesystem::create_directories(folder.path);
        std::string wav = WriteWaveConfig(folder.path);
        setenv("ALSOFT_CONF", (folder.path / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
        return wav;
    }();
    return path;
}

struct Wave {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a 16-bit PCM WAV file (plain or extensible format chunk).
inline Wave ReadWave(const std::string& path) {
    Wave wave;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return wave;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[pos + 4], 4);
        const char* body = &bytes[pos + 8];
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0) {
            uint16_t channels = 0;
            uint32_t rate = 0;
            std::memcpy(&channels, body + 2, 2);
            std::memcpy(&rate, body + 4, 4);
            wave.channels = channels;
            wave.rate = static_cast<int>(rate);
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            size_t available = std::min<size_t>(size, bytes.size() - pos - 8);
            wave.samples.resize(available / 2);
            std::memcpy(wave.samples.data(), body, wave.samples.size() * 2);
            break;
        }
        pos += 8 + size + (size & 1);
    }
    return wave;
}

struct Tone {
    double start = 0;      // seconds of the first sample above the threshold
    double end = 0;        // seconds of the last one
    double frequency = 0;  // from the rising zero crossings in between
    int peak = 0;
    double Duration() const { return end - start; }
};

inline Tone Analyse(const Wave& wave, int channel, int threshold = 800) {
    Tone tone;
    long first = -1, last = -1;
    for (size_t i = 0; i < wave.Frames(); ++i) {
        int v = wave.samples[i * wave.channels + channel];
        tone.peak = std::max(tone.peak, std::abs(v));
        if (std::abs(v) > threshold) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    }
    if (first < 0 || wave.rate == 0) return tone;
    int crossings = 0;
    for (long i = first + 1; i <= last; ++i) {
        if (wave.samples[(i - 1) * wave.channels + channel] < 0 &&
            wave.samples[i * wave.channels + channel] >= 0) {
            ++crossings;
        }
    }
    tone.start = static_cast<double>(first) / wave.rate;
    tone.end = static_cast<double>(last) / wave.rate;
    if (last > first) tone.frequency = crossings / tone.Duration();
    return tone;
}

// The pitch of what sounded on a channel, from the spacing of its rising zero
// crossings. A device fed late on a busy machine leaves silences in a tone, and a
// silence can cut a period anywhere: the spacings that span a silence, longer than
// one and a half times the median spacing, are left out, and those around a cut are
// too few to move the mean of the rest. Crossings amid silence, below the threshold,
// are not counted.
inline double SoundingPitch(const Wave& wave, int channel, int threshold = 800) {
    std::vector<long> spacings;
    long previous = -1;
    int peak = 0;  // since the previous crossing
    for (size_t i = 1; i < wave.Frames(); ++i) {
        const int v = wave.samples[i * wave.channels + channel];
        peak = std::max(peak, std::abs(v));
        if (wave.samples[(i - 1) * wave.channels + channel] >= 0 || v < 0) continue;
        if (previous >= 0 && peak > threshold) spacings.push_back(static_cast<long>(i) - previous);
        previous = static_cast<long>(i);
        peak = 0;
    }
    if (spacings.empty() || wave.rate == 0) return 0;
    std::vector<long> sorted = spacings;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double longest = 1.5 * static_cast<double>(sorted[sorted.size() / 2]);
    double total = 0;
    long periods = 0;
    for (const long spacing : spacings) {
        if (spacing > longest) continue;
        total += static_cast<double>(spacing);
        ++periods;
    }
    return static_cast<double>(periods) * wave.rate / total;
}

// Whether what a device played has all been captured: something sounded, and the last
// of it lies `quiet` seconds or more before the end of the capture. A device writes what
// it mixes a moment after the mix, and later still on a busy machine.
inline bool SoundEnded(const Wave& wave, int channel = 0, double quiet = 0.2) {
    const Tone tone = Analyse(wave, channel);
    return tone.peak > 0 && wave.rate > 0 &&
           static_cast<double>(wave.Frames()) / wave.rate >= tone.end + quiet;
}

}  // namespace wavecapture
