// Runs the built stereoprobe on short clips made with the ffmpeg command. The probe
// samples frames at random, so every expectation here holds for any draw (one case
// gives its odds).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a started program gets in place of its usual standard descriptors.
struct Streams {
    int in = -1;              // read as standard input, in place of /dev/null
    int err = -1;             // standard error, in place of the error file
    std::vector<int> closed;  // standard descriptors it starts without
};

// Starts a program in `dir` (the test's own folder when empty), with its standard
// output and error sent to files, and returns its id.
pid_t Start(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile,
            const Streams& streams = {}, const fs::path& dir = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.in >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.in, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (streams.err >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.err, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (const int fd : streams.closed) posix_spawn_file_actions_addclose(&actions, fd);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a started program; returns its exit status as a parent sees it.
int Wait(pid_t pid) {
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Spawn(const std::vector<std::string>& args, const fs::path& outFile, const fs::path& errFile) {
    return Wait(Start(args, outFile, errFile));
}

// A process's state letter and parent from /proc/<pid>/stat, or nothing when there
// is no such process.
struct ProcessState {
    char state = '?';
    pid_t parent = -1;
};

std::optional<ProcessState> ReadProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name, in parentheses, may hold spaces and parentheses of its own.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(nameEnd + 1));
    ProcessState process;
    if (!(rest >> process.state >> process.parent)) return std::nullopt;
    return process;
}

// A child of `parent`, or -1 when it has none.
pid_t ChildOf(pid_t parent) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        const std::optional<ProcessState> process = ReadProcessState(pid);
        if (process && process->parent == parent) return pid;
    }
    return -1;
}

// Ended: no longer there, or a zombie that its parent has yet to reap.
bool HasEnded(pid_t pid) {
    const std::optional<ProcessState> process = ReadProcessState(pid);
    return !process || process->state == 'Z' || process->state == 'X';
}

// Polls until `condition` holds; false after a minute, which only something that
// never comes takes.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct ProbeRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct ProbeLine {
    std::string label;
    double lr = 0.0;
    double tb = 0.0;
    double ratio = 0.0;
};

// Checks that `out` is exactly the probe's line for `path`, "%50s XX %7.3f %7.3f
// Ratio %7.3f" with no line end, plain numbers for the means and a number or "inf"
// for the ratio (never nan), and returns its fields.
testing::AssertionResult ParseLine(const std::string& out, const std::string& path,
                                   ProbeLine& line) {
    char field[4096];
    std::snprintf(field, sizeof(field), "%50s ", path.c_str());
    if (out.rfind(field, 0) != 0)
        return testing::AssertionFailure() << "no path field in \"" << out << "\"";

    static const std::regex kRest(
        R"(^(TB|LR) +(\d+\.\d{3}) +(\d+\.\d{3}) Ratio +(\d+\.\d{3}|inf)$)");
    std::smatch m;
    const std::string rest = out.substr(std::string(field).size());
    if (!std::regex_match(rest, m, kRest))
        return testing::AssertionFailure() << "malformed line \"" << out << "\"";
    line = {m[1], std::strtod(m[2].str().c_str(), nullptr),
            std::strtod(m[3].str().c_str(), nullptr), std::strtod(m[4].str().c_str(), nullptr)};

    // Printing the fields again shows the widths and that nothing follows the line.
    char again[4096];
    std::snprintf(again, sizeof(again), "%50s %s %7.3f %7.3f Ratio %7.3f", path.c_str(),
                  line.label.c_str(), line.lr, line.tb, line.ratio);
    if (out != again)
        return testing::AssertionFailure()
               << "\"" << out << "\" is not laid out as \"" << again << "\"";
    return testing::AssertionSuccess();
}

// Views from testsrc2 with a two-pixel disparity, as a stereo camera would see them.
const char* const kStereoViews =
    "[0]split[a][b];[a]crop=158:90:0:0,pad=160:90[l];[b]crop=158:90:2:0,pad=160:90[r];";
const std::string kStereoTB = std::string(kStereoViews) + "[l][r]vstack";
const std::string kStereoLR = std::string(kStereoViews) + "[l][r]hstack";
// The same picture twice, encoded without loss so that the halves match exactly.
const std::string kIdenticalTB = "[0]format=rgb24,split[a][b];[a][b]vstack";
const std::string kIdenticalLR = "[0]format=rgb24,split[a][b];[a][b]hstack";
const std::string kNoise = "[0]geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'";

const std::vector<std::string> kLossy = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kLossless = {"-c:v", "libx264rgb", "-qp", "0"};

class StereoprobeTest : public testing::Test {
protected:
    void SetUp() override {
        std::string dir = (fs::temp_directory_path() / "stereoprobe-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        m_dir = dir;
    }

    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Makes a clip from a lavfi source through a filter graph. With `streamed` the file
    // is written through a pipe, so its header cannot be completed once the frames are
    // known.
    fs::path MakeClip(const std::string& name, const std::string& source, const std::string& graph,
                      const std::vector<std::string>& codec, bool streamed = false) {
        const fs::path clip = m_dir / name;
        std::vector<std::string> args = {
            "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",        "-y",
            "-f",     "lavfi",        "-i",        source,  "-filter_complex", graph};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(streamed ? "-" : clip.string());
        const fs::path out = streamed ? clip : m_dir / "ffmpeg.out";
        const int rc = Spawn(args, out, m_dir / "ffmpeg.err");
        EXPECT_EQ(rc, 0) << ReadFile(m_dir / "ffmpeg.err");
        return clip;
    }

    // One segment of a joined clip: what follows the graph (a scale), and options after
    // the codec's.
    struct Segment {
        std::string scale;
        std::vector<std::string> options;
    };

    // Makes each segment as MPEG-TS and joins the files end to end: one video whose
    // picture size changes partway through, as a broadcast recording's may.
    fs::path JoinSegments(const std::string& name, const std::string& source,
                          const std::string& graph, const std::vector<std::string>& codec,
                          const std::vector<Segment>& segments) {
        const fs::path clip = m_dir / name;
        std::ofstream joined(clip, std::ios::binary);
        for (const Segment& segment : segments) {
            std::vector<std::string> options = codec;
            options.insert(options.end(), segment.options.begin(), segment.options.end());
            joined << ReadFile(MakeClip("segment.ts", source, graph + segment.scale, options));
        }
        return clip;
    }

    // The clip at the graph's picture size, at twice and at half of it. Each segment's
    // times start where the first's do, as when recordings are joined.
    fs::path MakeResizingClip(const std::string& name, const std::string& source,
                              const std::string& graph, const std::vector<std::string>& codec) {
        return JoinSegments(name, source, graph, codec,
                            {{"", {}}, {",scale=iw*2:ih*2", {}}, {",scale=iw/2:ih/2", {}}});
    }

    // Twelve frames of H.264, 16x2048 but for numbers 8 and 9, which are 4096x16, with
    // times that run on from segment to segment. OpenCV converts a picture as if it had the
    // decoder's current size, not its own. The wide frames have B-frames, so the
    // decoder holds each back until the tall frames after them have set its size again:
    // a read of either converts a picture of 16 rows as one of 2048, megabytes past the
    // end of its buffer. The tall frames have none, so none of them is held back past
    // the change to the wide size; FFmpeg then decodes about seven frames on opening to
    // learn the decoder's delay, and eight tall ones come first so that the size OpenCV
    // takes for the file is theirs.
    fs::path MakeFaultingClip(const std::string& name, const std::string& source,
                              const std::string& graph, const std::vector<std::string>& codec) {
        return JoinSegments(
            name, source, graph, codec,
            {{",scale=16:2048", {"-frames:v", "8", "-bf", "0"}},
             {",scale=4096:16", {"-frames:v", "2", "-output_ts_offset", "0.8"}},
             {",scale=16:2048", {"-frames:v", "2", "-bf", "0", "-output_ts_offset", "1"}}});
    }

    // The probe's command line.
    static std::vector<std::string> ProbeCommand(const std::vector<std::string>& args) {
        // When no file backend opens a file, OpenCV asks gPhoto2 for a USB camera of
        // that name, and libgphoto2 leaks its device lists, which fails the leak check
        // of the sanitizer build. No camera is ever meant here.
        setenv("OPENCV_VIDEOIO_PRIORITY_GPHOTO2", "0", 1);
        std::vector<std::string> argv = {STEREOPROBE_EXECUTABLE};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Runs the probe in the test's folder under a time limit, so that a probe that
    // hangs fails the test (exit code 124) instead of stopping the suite.
    // `folder`: where it runs, relative to the test's folder.
    ProbeRun Probe(const std::vector<std::string>& args, const Streams& streams = {},
                   const fs::path& folder = {}) {
        std::vector<std::string> argv = {"timeout", "30"};
        const std::vector<std::string> probe = ProbeCommand(args);
        argv.insert(argv.end(), probe.begin(), probe.end());
        ProbeRun run;
        run.exitCode =
            Wait(Start(argv, m_dir / "probe.out", m_dir / "probe.err", streams, m_dir / folder));
        run.out = ReadFile(m_dir / "probe.out");
        run.err = ReadFile(m_dir / "probe.err");
        return run;
    }

    fs::path m_dir;
};

const std::string kSource = "testsrc2=size=160x90:rate=10:duration=1";

TEST_F(StereoprobeTest, GuessesTheLayoutOfEveryKindOfClip) {
    // Finite: a measured ratio. Infinite: the smaller mean is 0. One: both means are
    // equal.
    enum class Ratio { Finite, Infinite, One };
    // Cut: the clip loses its last quarter, so seeks into it read nothing. Resized:
    // three sizes of the clip joined (MakeResizingClip). Faulting: two sizes joined so
    // that reading two of the frames faults in OpenCV (MakeFaultingClip).
    enum class Write { Whole, Piped, Cut, Resized, Faulting };
    struct Case {
        const char* what;
        const char* file;
        std::string source;
        std::string graph;
        std::vector<std::string> codec;
        Write write;
        const char* label;  // nullptr: either label, depending on the draw
        int exitCode;
        Ratio ratio;
        // The probe draws its frames at random: a case whose fault shows in some draws
        // only is run more than once.
        int runs = 1;
    } cases[] = {
        {"stereo top and bottom", "stereo-tb.mp4", kSource, kStereoTB, kLossy, Write::Whole, "TB",
         1, Ratio::Finite},
        {"stereo side by side", "stereo-lr.mp4", kSource, kStereoLR, kLossy, Write::Whole, "LR", 2,
         Ratio::Finite},
        {"flat, unrelated halves", "noise.mp4", "nullsrc=size=160x160:rate=10:duration=1", kNoise,
         kLossy, Write::Whole, nullptr, 0, Ratio::Finite},
        {"identical top and bottom", "same-tb.mp4", kSource, kIdenticalTB, kLossless, Write::Whole,
         "TB", 1, Ratio::Infinite},
        // The extra last row or column belongs to neither half.
        {"identical halves, odd height", "odd-tb.mp4", kSource,
         kIdenticalTB + ",pad=iw:ih+1:0:0:white", kLossless, Write::Whole, "TB", 1,
         Ratio::Infinite},
        {"identical halves, odd width", "odd-lr.mp4", kSource,
         kIdenticalLR + ",pad=iw+1:ih:0:0:white", kLossless, Write::Whole, "LR", 2,
         Ratio::Infinite},
        // A bare MJPEG stream has no duration; OpenCV then reports a negative frame
        // count, and the probe measures the first frame ten times.
        {"negative frame count",
         "stereo-tb.mjpeg",
         kSource,
         kStereoTB,
         {"-c:v", "mjpeg", "-f", "mjpeg"},
         Write::Whole,
         "TB",
         1,
         Ratio::Finite},
        // A still picture and a bare H.264 stream open, but only their first read gives
        // a frame: the means are taken over the frames read.
        {"still picture",
         "stereo-tb.png",
         kSource,
         kStereoTB,
         {"-frames:v", "1"},
         Write::Whole,
         "TB",
         1,
         Ratio::Finite},
        {"bare H.264 stream",
         "stereo-tb.h264",
         kSource,
         kStereoTB,
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "h264"},
         Write::Whole,
         "TB",
         1,
         Ratio::Finite},
        // Every frame a key frame, the index up front: the frames before the cut stay
        // readable; all ten draws land past it with odds of about 0.3^10 (6 in 10^6).
        {"file cut short",
         "cut-tb.mp4",
         kSource,
         kStereoTB,
         {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "1", "-movflags", "+faststart"},
         Write::Cut,
         "TB",
         1,
         Ratio::Finite},
        // Halves of a picture one pixel high or wide hold nothing, so that direction
        // shows no difference, yet it is no evidence for that layout.
        {"one pixel", "dot.mp4", "color=c=gray:size=160x90:rate=10:duration=1",
         "[0]format=rgb24,scale=1:1", kLossless, Write::Whole, "LR", 0, Ratio::One},
        {"one pixel wide", "column.mp4", kSource, "[0]format=rgb24,scale=1:90", kLossless,
         Write::Whole, "LR", 0, Ratio::Infinite},
        {"one pixel high", "row.mp4", kSource, "[0]format=rgb24,scale=160:1", kLossless,
         Write::Whole, "TB", 0, Ratio::Infinite},
        // OpenCV's read throws when the first picture a capture converts is smaller than
        // the size it took from the file: here when a draw lands in the last, half-size
        // segment (two frame numbers in ten). Such a read is passed over and the others
        // are measured, so the line is printed. A probe that does not pass it over dies
        // when its first draw lands there: ten runs catch it with odds of about 9 in
        // 10, and all ten draws of a run land there with odds of 0.2^10 (1 in 10^7).
        {"picture size changing partway", "resized.ts", "nullsrc=size=160x160:rate=10:duration=1",
         kNoise, kLossy, Write::Resized, nullptr, 0, Ratio::Finite, 10},
        // A read of frame 8 or 9 copies past the end of a buffer without throwing; the
        // process reading dies of it, or the sanitizer build stops it. That read fails
        // like any other and the other frames are measured. A probe that dies with its
        // reader dies when any of its ten draws lands there (two frame numbers in
        // twelve), in 5 runs in 6: all ten runs miss it with odds of about 10^-8. Every
        // draw of a run lands there with odds of (1/6)^10 (2 in 10^8): then no frame is
        // read.
        {"picture size changing so that reads fault", "faulting.ts", kSource, kStereoTB, kLossy,
         Write::Faulting, "TB", 1, Ratio::Finite, 10},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path clip;
        if (c.write == Write::Resized)
            clip = MakeResizingClip(c.file, c.source, c.graph, c.codec);
        else if (c.write == Write::Faulting)
            clip = MakeFaultingClip(c.file, c.source, c.graph, c.codec);
        else
            clip = MakeClip(c.file, c.source, c.graph, c.codec, c.write == Write::Piped);
        if (c.write == Write::Cut) fs::resize_file(clip, fs::file_size(clip) * 3 / 4);
        for (int i = 0; i < c.runs; ++i) {
            const ProbeRun run = Probe({clip.string()});
            EXPECT_EQ(run.exitCode, c.exitCode);
            ProbeLine line;
            const testing::AssertionResult parsed = ParseLine(run.out, clip.string(), line);
            EXPECT_TRUE(parsed);
            if (!parsed) break;  // the other cases still run
            if (c.label != nullptr) {
                EXPECT_EQ(line.label, c.label);
            }

            // The label names the smaller difference and the ratio is the larger over it.
            const double smaller = line.label == "TB" ? line.tb : line.lr;
            switch (c.ratio) {
                case Ratio::Finite:
                    EXPECT_GE(line.ratio, 1.0);
                    EXPECT_GT(smaller, 0.0);
                    if (c.exitCode != 0) {
                        EXPECT_GT(line.ratio, 2.0);
                        EXPECT_LT(smaller, 40.0);
                    }
                    break;
                case Ratio::Infinite:
                    EXPECT_EQ(smaller, 0.0);
                    EXPECT_TRUE(std::isinf(line.ratio));
                    break;
                case Ratio::One:
                    EXPECT_EQ(line.lr, line.tb);
                    EXPECT_EQ(line.ratio, 1.0);
                    break;
            }
        }
    }
}

TEST_F(StereoprobeTest, PrintsALongPathWhole) {
    const std::string name(60, 'p');
    const fs::path clip = MakeClip(name + ".mp4", kSource, kStereoTB, kLossy);
    ASSERT_GT(clip.string().size(), 50u);

    const ProbeRun run = Probe({clip.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.rfind(clip.string() + " TB ", 0), 0u) << run.out;
    ProbeLine line;
    EXPECT_TRUE(ParseLine(run.out, clip.string(), line));
}

TEST_F(StereoprobeTest, FileThatCannotBeOpenedOrReadGivesMinusOneAndNoLine) {
    std::ofstream(m_dir / "text.mp4") << "not a video\n";
    // Written to a pipe, the AVI header keeps a placeholder frame count of about
    // 2^30: every seek goes past the end and not one frame is read.
    const fs::path streamed =
        MakeClip("streamed.avi", kSource, kStereoTB, {"-c:v", "mjpeg", "-f", "avi"}, true);
    // One picture at each of three sizes: every read throws in OpenCV, whatever the
    // draw (the video states one frame, so every draw is the first).
    const fs::path resized =
        MakeResizingClip("resized-stills.ts", kSource, kStereoTB, {"-frames:v", "1"});
    for (const fs::path& path : {m_dir / "missing.mp4", m_dir / "text.mp4", streamed, resized}) {
        SCOPED_TRACE(path.string());
        const ProbeRun run = Probe({path.string()});
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.out, "");
    }
}

// Opening a FIFO blocks until a writer comes: such a path, like a directory, is
// refused with a message before anything waits on it.
TEST_F(StereoprobeTest, PathThatIsNotARegularFileIsRefused) {
    const fs::path fifo = m_dir / "fifo.mp4";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path folder = m_dir / "folder.mp4";
    fs::create_directory(folder);
    for (const fs::path& path : {fifo, folder}) {
        SCOPED_TRACE(path.string());
        const ProbeRun run = Probe({path.string()});
        EXPECT_EQ(run.exitCode, 255);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(path.string() + " is not a regular file"), std::string::npos)
            << run.err;
    }
}

// Whatever its name, a regular file is read as that file and its name printed as
// given; a name that is no file ends the probe at once with a message, never read as
// a URL. A playlist's parts are found beside it, whichever folder the probe runs in.
// Whichever standard descriptors are closed, the guess is the same: the probe's own
// descriptors would take their numbers.
TEST_F(StereoprobeTest, ReadsAFileAsThatFileWhateverItsNameAndDescriptors) {
    const fs::path clip = MakeClip("tb.mp4", kSource, kStereoTB, kLossy);
    const fs::path still = MakeClip("tb.png", kSource, kStereoTB, {"-frames:v", "1"});
    fs::copy_file(clip, m_dir / "Take2:clip.mp4");
    // An image name with a number pattern names a sequence of images to FFmpeg.
    fs::copy_file(still, m_dir / "shot%03d.png");
    fs::copy_file(clip, m_dir / "shot%03d.mp4");
    fs::copy_file(clip, m_dir / "Wow ! tb.mp4");
    // A pipeline to GStreamer, were it given the name.
    std::ofstream(m_dir / "videotestsrc ! appsink") << "not a video\n";

    // Playlists in a folder of their own, naming their parts relative to themselves.
    fs::create_directory(m_dir / "pl");
    std::vector<std::string> hls = kLossy;
    hls.insert(hls.end(), {"-g", "5", "-f", "hls", "-hls_time", "1", "-hls_segment_filename",
                           (m_dir / "pl" / "tb-seg%02d.ts").string()});
    MakeClip("pl/tb-hls.m3u8", kSource, kStereoTB, hls);
    std::vector<std::string> dash = kLossy;
    dash.insert(dash.end(), {"-f", "dash"});
    MakeClip("pl/tb.mpd", kSource, kStereoTB, dash);
    fs::copy_file(clip, m_dir / "pl" / "part1.mp4");
    fs::copy_file(clip, m_dir / "pl" / "part2.mp4");
    std::ofstream(m_dir / "pl" / "tb.ffconcat")
        << "ffconcat version 1.0\nfile part1.mp4\nfile part2.mp4\n";

    // The test holds the write end: a probe that reads standard input waits for ever.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0) << std::strerror(errno);

    struct Case {
        std::string name;    // relative to the folder the probe runs in
        std::string folder;  // relative to the test's folder
        bool inputOpen;      // standard input is the pipe, not /dev/null
        std::vector<int> closed;
        int exitCode;
    };
    // What FFmpeg, or OpenCV's other readers, would read for each name.
    std::vector<Case> cases = {
        {"Take2:clip.mp4", "", false, {}, 1},                    // a protocol "Take2"
        {"shot%03d.png", "", false, {}, 1},                      // shot000.png, shot001.png...
        {"shot%03d.mp4", "", false, {}, 1},                      // the same
        {"Wow ! tb.mp4", "", false, {}, 1},                      // a pipeline
        {"videotestsrc ! appsink", "", false, {}, 255},          // a pipeline that plays
        {"pipe:", "", true, {}, 255},                            // standard input
        {"tcp://127.0.0.1:45998?listen=1", "", false, {}, 255},  // a client, waited for
        {"file:tb.mp4", "", false, {}, 255},                     // tb.mp4
    };
    for (const char* playlist : {"tb-hls.m3u8", "tb.mpd", "tb.ffconcat"}) {
        cases.push_back({playlist, "pl", false, {}, 1});
        cases.push_back({std::string("pl/") + playlist, "", false, {}, 1});
    }
    for (int set = 1; set < 8; ++set) {
        std::vector<int> closed;
        for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
            if (set & (1 << fd)) closed.push_back(fd);
        cases.push_back({"tb.mp4", "", false, closed, 1});
    }

    for (const Case& c : cases) {
        testing::Message closedList;
        for (const int fd : c.closed) closedList << " " << fd;
        SCOPED_TRACE(c.name + " in \"" + c.folder + "\", closed:" + closedList.GetString());
        Streams streams;
        if (c.inputOpen) streams.in = input[0];
        streams.closed = c.closed;
        const ProbeRun run = Probe({c.name}, streams, c.folder);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode == 255) {
            EXPECT_EQ(run.out, "");
            if (!fs::exists(m_dir / c.folder / c.name)) {
                const std::string message = c.name + ": " + std::strerror(ENOENT);
                EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            }
        } else if (std::count(c.closed.begin(), c.closed.end(), STDOUT_FILENO) == 0) {
            ProbeLine line;
            EXPECT_TRUE(ParseLine(run.out, c.name, line));
            EXPECT_EQ(line.label, "TB");
        }
    }
    close(input[0]);
    close(input[1]);
}

// A probe killed while its reader is busy leaves no reader behind. Asked for
// OpenCV's capture log, the reader writes a line to standard error as it opens the
// video; the test fills that pipe first, so the reader blocks there for good, as on
// a read that never ends, and the probe waits for it. The probe runs in the test's
// process group, where nothing else ends its reader.
TEST_F(StereoprobeTest, KilledProbeLeavesNoReader) {
    const fs::path clip = MakeClip("tb.mp4", kSource, kStereoTB, kLossy);
    int log[2];
    ASSERT_EQ(pipe2(log, O_CLOEXEC | O_NONBLOCK), 0) << std::strerror(errno);
    const std::string block(4096, '.');
    while (write(log[1], block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN) << std::strerror(errno);
    ASSERT_EQ(fcntl(log[1], F_SETFL, 0), 0) << std::strerror(errno);

    std::vector<std::string> argv = {"env", "OPENCV_VIDEOIO_DEBUG=1", "OPENCV_LOG_LEVEL=WARNING"};
    const std::vector<std::string> probeCommand = ProbeCommand({clip.string()});
    argv.insert(argv.end(), probeCommand.begin(), probeCommand.end());
    Streams streams;
    streams.err = log[1];
    const pid_t probe = Start(argv, m_dir / "probe.out", {}, streams);
    close(log[1]);
    ASSERT_GT(probe, 0);

    pid_t reader = -1;
    EXPECT_TRUE(WaitFor([&] {
        reader = ChildOf(probe);
        return reader > 0 || HasEnded(probe);
    }));
    EXPECT_GT(reader, 0) << "the probe ended without a reader blocked";
    kill(probe, SIGKILL);
    EXPECT_EQ(Wait(probe), 128 + SIGKILL);
    if (reader > 0) {
        EXPECT_TRUE(WaitFor([&] { return HasEnded(reader); }));
        if (!HasEnded(reader)) kill(reader, SIGKILL);  // left behind
    }
    close(log[0]);
}

TEST_F(StereoprobeTest, WithoutArgumentPrintsUsageAndGivesMinusOne) {
    const ProbeRun run = Probe({});
    EXPECT_EQ(run.exitCode, 255);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

}  // namespace
