// stereoprobe: guesses whether a video holds two views one above the other (top and
// bottom) or side by side (left and right). In a stereo picture the two views are
// nearly the same, so the halves holding them differ little. Ten frames at random
// positions are compared half against half; one line with the mean differences and
// their ratio is printed, and the guess is the exit code:
//   1 top and bottom, 2 left and right, 0 undecided, -1 the path is not a regular
//   file, or the video cannot be opened, or not one of its frames can be read.
// OpenCV reads and measures the frames in a reader process (FrameReader), so that a
// read that faults, as one may in a video whose picture size changes partway
// through, costs that frame and not the probe.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "FrameReader.h"

namespace {

// Opens /dev/null on each standard descriptor that is closed, so that none the probe
// opens later lands there: the reader sends its standard output to /dev/null, which
// would take the place of a socket end on descriptor 1.
bool OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is this one: those below it are open by now.
        const int opened = open("/dev/null", O_RDWR);
        if (opened == fd) continue;
        if (opened >= 0) close(opened);
        return false;
    }
    return true;
}

// The video's absolute path, or nothing with a message when the path names no regular
// file. A relative name is read from the working folder, as given: the reader hands
// OpenCV the absolute path, which FFmpeg never takes as a protocol or a URL
// ("pipe:", "tcp://...", "Take2:..."). O_PATH opens nothing, so a FIFO does not block
// and a device is not woken: only a regular file gets as far as OpenCV.
std::optional<std::string> VideoFilePath(const char* path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        std::fprintf(stderr, "stereoprobe: %s: %s\n", path, error.message().c_str());
        return std::nullopt;
    }
    const int file = open(absolute.c_str(), O_PATH | O_CLOEXEC);
    if (file < 0) {
        std::fprintf(stderr, "stereoprobe: %s: %s\n", path, std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    const bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
    close(file);
    if (!regular) {
        std::fprintf(stderr, "stereoprobe: %s is not a regular file\n", path);
        return std::nullopt;
    }
    return absolute.string();
}

// The larger mean over the smaller. Identical halves make the smaller mean 0 and the
// ratio infinite ("inf" on the line), the strongest evidence there is. Two equal
// means, both 0 included, have ratio 1 like any equal pair (undecided), never 0 / 0.
double MeanRatio(double larger, double smaller) {
    if (larger == smaller) return 1.0;
    return larger / smaller;
}

}  // namespace

int main(int argc, char** argv) {
    if (!OpenClosedStandardDescriptors()) return -1;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <video file>\n", argc > 0 ? argv[0] : "stereoprobe");
        return -1;
    }
    const char* path = argv[1];
    std::optional<std::string> video = VideoFilePath(path);
    if (!video) return -1;

    FrameReader reader(std::move(*video));
    const std::optional<double> reportedCount = reader.Open();
    if (!reportedCount) return -1;

    // A container may report no count, a negative one or an absurd one; the
    // distribution needs a valid range, so anything below 1 measures the first frame.
    int frameCount = 0;
    if (*reportedCount >= 1.0)
        frameCount = *reportedCount < static_cast<double>(INT_MAX)
                         ? static_cast<int>(*reportedCount)
                         : INT_MAX;

    std::random_device rd;
    std::mt19937 gen(rd());
    // Frame indices run from 0 to count - 1: seeking to the count itself would read
    // past the last frame and measure an empty picture.
    std::uniform_int_distribution<int> dis(0, frameCount > 0 ? frameCount - 1 : 0);

    double sumLR = 0.0;
    double sumTB = 0.0;
    int framesRead = 0;
    // A layout is only guessed when its halves held pixels in every frame read.
    bool tbHalvesFilled = true;
    bool lrHalvesFilled = true;
    for (int i = 0; i < 10; ++i) {
        // A failed seek, a damaged stretch of the file or a read that throws or
        // faults gives no frame; the means are taken over the frames that were read.
        const std::optional<FrameMeasures> frame = reader.Measure(dis(gen));
        if (!frame) continue;
        ++framesRead;
        sumTB += frame->topBottom;
        sumLR += frame->leftRight;
        tbHalvesFilled = tbHalvesFilled && frame->topBottomHalvesFilled;
        lrHalvesFilled = lrHalvesFilled && frame->leftRightHalvesFilled;
    }
    if (framesRead == 0) return -1;

    const double mLR = sumLR / framesRead;
    const double mTB = sumTB / framesRead;

    // The label names the layout that the smaller difference suggests.
    if (mLR > mTB)
        std::printf("%50s TB %7.3f %7.3f Ratio %7.3f", path, mLR, mTB, MeanRatio(mLR, mTB));
    else
        std::printf("%50s LR %7.3f %7.3f Ratio %7.3f", path, mLR, mTB, MeanRatio(mTB, mLR));

    // "More than twice the other" without dividing, so a zero mean needs no case.
    if (tbHalvesFilled && mLR > 2.0 * mTB && mTB < 40.0) return 1;
    if (lrHalvesFilled && mTB > 2.0 * mLR && mLR < 40.0) return 2;
    return 0;
}
