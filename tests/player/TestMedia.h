#pragma once
// Test clips made with the ffmpeg command, once per test binary version: each file
// is written under a temporary name and renamed, so processes that run at the same
// time share the results.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace testmedia {

inline std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("lumaview-player-media-v1-" + std::to_string(getuid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

// Returns the path of the file `name`, first writing it when it is not there:
// `write(temporary)` fills a temporary file that is then renamed into place, so a
// reader never sees half a file. An empty path when writing fails.
template <typename Write>
std::string Produce(const std::string& name, Write write) {
    const std::filesystem::path target = Folder() / name;
    if (std::filesystem::exists(target)) return target.string();
    const std::filesystem::path temporary =
        Folder() / ("tmp-" + std::to_string(getpid()) + "-" + name);
    if (!write(temporary)) return {};
    std::filesystem::rename(temporary, target);
    return target.string();
}

// Runs "ffmpeg <arguments> <file>" unless the file exists; returns its path.
inline std::string Make(const std::string& name, const std::string& arguments) {
    return Produce(name, [&](const std::filesystem::path& temporary) {
        const std::string command =
            "/usr/bin/ffmpeg -nostdin -y -v error " + arguments + " '" + temporary.string() + "'";
        return std::system(command.c_str()) == 0;
    });
}

inline std::string Video(const std::string& size, double seconds) {
    return "-f lavfi -i testsrc=size=" + size + ":rate=25:duration=" + std::to_string(seconds);
}

// 1 s of a counting test picture with a 1,000 Hz tone, AAC stereo at 48,000 Hz.
inline std::string Tone() {
    return Make("tone.mp4", Video("320x240", 1) +
                                " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1"
                                " -c:v mpeg4 -q:v 5 -c:a aac -ac 2 -shortest");
}
// 6 s of picture and sound, for seeking.
inline std::string Long() {
    return Make("long.mp4", Video("320x240", 6) +
                                " -f lavfi -i sine=frequency=500:sample_rate=48000:duration=6"
                                " -c:v mpeg4 -q:v 5 -c:a aac -ac 2");
}
// A red picture of odd size, no sound.
inline std::string OddRed() {
    return Make("odd-red.avi",
                "-f lavfi -i color=c=red:size=321x241:rate=25:duration=1,format=yuv444p"
                " -c:v mpeg4 -q:v 2 -pix_fmt yuv420p");
}
// An input of pictures at 25 per second whose luma level is 16 + 2 x their number, so
// that a picture on the surface tells which one it is.
inline std::string NumberedInput(const std::string& size) {
    return "-f lavfi -i color=black:size=" + size +
           ":rate=25,format=yuv444p,geq=lum=16+2*N:cb=128:cr=128";
}
// `frames` numbered pictures; `codec` names the encoder (and the container where the
// name does not).
inline std::string Numbered(const std::string& name, const std::string& size, int frames,
                            const std::string& codec) {
    return Make(name, NumberedInput(size) + " -frames:v " + std::to_string(frames) +
                          " -pix_fmt yuv420p " + codec);
}
inline int PictureNumber(uint8_t luma) { return (luma - 16 + 1) / 2; }
// 64 x 48 pictures a minute apart, more of them than the player's queue and ring hold:
// the first stays due for a minute, and the input does not end meanwhile.
inline std::string Slow() {
    return Make("slow.mkv", "-f lavfi -i color=gray:size=64x48:rate=1/60 -frames:v 400 -c:v ffv1");
}
// 2 s of numbered 64 x 48 pictures (intra only, so a seek lands on the picture asked
// for) with a tone, in a transport stream whose stamps start at 3001 s, as a broadcast
// recording's do.
inline std::string LateTransportStream() {
    return Make("late-3001.ts", NumberedInput("64x48") +
                                    " -f lavfi -i sine=frequency=500:sample_rate=48000:duration=2"
                                    " -frames:v 50 -pix_fmt yuv420p -c:v mpeg2video -g 1"
                                    " -c:a aac -ac 2 -output_ts_offset 3001");
}
// 2 s of numbered 64 x 48 pictures that begin 1 s after a 3 s tone.
inline std::string PictureAfterSound() {
    return Make("picture-after-sound.mkv",
                "-itsoffset 1 " + NumberedInput("64x48") +
                    " -f lavfi -i sine=frequency=500:sample_rate=48000:duration=3"
                    " -frames:v 50 -pix_fmt yuv420p -c:v mpeg4 -c:a aac -ac 2");
}
inline std::string SoundOnly() {
    return Make("sound-only.m4a",
                "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1 -c:a aac");
}
// Mono 16-bit PCM at 44,100 Hz in frames of 8,192 samples (32,768 bytes in stereo).
inline std::string Mono() {
    return Make("mono.mkv", Video("64x48", 1) +
                                " -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=1:"
                                "samples_per_frame=8192 -c:v mpeg4 -c:a pcm_s16le -ac 1");
}
inline std::string Surround() {
    return Make("surround.mp4", Video("64x48", 1) +
                                    " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=1"
                                    " -c:v mpeg4 -c:a aac -ac 6 -channel_layout 5.1");
}
// The first half of a 2 s transport stream.
inline std::string Truncated() {
    return Produce("truncated.ts", [](const std::filesystem::path& temporary) {
        const std::string whole =
            Make("whole.ts", Video("320x240", 2) +
                                 " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=2"
                                 " -c:v mpeg4 -c:a aac");
        if (whole.empty()) return false;
        std::filesystem::copy_file(whole, temporary,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(temporary, std::filesystem::file_size(whole) / 2);
        return true;
    });
}
// The first two packets of a transport stream: its service tables, whose program table
// never comes. The file opens, but its probe finds no stream.
inline std::string NoProgramTable() {
    return Produce("no-program-table.ts", [](const std::filesystem::path& temporary) {
        const std::string whole = Make("small.ts", Video("64x48", 1) + " -c:v mpeg4");
        if (whole.empty()) return false;
        std::filesystem::copy_file(whole, temporary,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(temporary, 2 * 188);
        return true;
    });
}
// A Matroska clip whose video track names a codec no decoder knows: its codec id is
// rewritten in place (same length), so the file still demuxes.
inline std::string UnknownCodec() {
    return Produce("unknown-codec.mkv", [](const std::filesystem::path& temporary) {
        const std::string clip = Make("known-codec.mkv", Video("64x48", 1) + " -c:v mpeg4");
        std::ifstream in(clip, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string known = "V_MPEG4/ISO/ASP";
        const size_t at = bytes.find(known);
        if (at == std::string::npos) return false;
        bytes.replace(at, known.size(), "V_LUMAVIEW/NONE");
        std::ofstream(temporary, std::ios::binary) << bytes;
        return true;
    });
}
inline std::string RandomBytes() {
    return Produce("random.bin", [](const std::filesystem::path& temporary) {
        std::mt19937 generator(1234);
        std::ofstream out(temporary, std::ios::binary);
        for (int i = 0; i < 65536; ++i) out.put(static_cast<char>(generator() & 0xff));
        return true;
    });
}

}  // namespace testmedia
