#include "FrameReader.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <utility>

namespace {

// The reader's first message: whether the video opened, and the frame count its
// capture reports.
struct OpenReport {
    bool opened = false;
    double frameCount = 0.0;
};

// The answer to one frame index.
struct MeasureReport {
    bool read = false;
    FrameMeasures measures;
};

// One message per call: the socket keeps message boundaries, so a message arrives
// whole or not at all.
template <typename Message>
bool Send(int socket, const Message& message) {
    ssize_t sent = 0;
    do sent = send(socket, &message, sizeof message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof message);
}

// False at the end of file, when the other process has closed its end or died.
template <typename Message>
bool Receive(int socket, Message& message) {
    ssize_t received = 0;
    do received = recv(socket, &message, sizeof message, 0);
    while (received < 0 && errno == EINTR);
    return received == static_cast<ssize_t>(sizeof message);
}

// The summed absolute difference of two halves over every channel, per pixel of the
// whole frame.
double HalfDifference(const cv::Mat& first, const cv::Mat& second, double framePixels) {
    cv::Mat diff;
    cv::absdiff(first, second, diff);
    const cv::Scalar s = cv::sum(diff);
    return (s[0] + s[1] + s[2] + s[3]) / framePixels;
}

FrameMeasures MeasureFrame(const cv::Mat& frame) {
    const int rows = frame.rows;
    const int cols = frame.cols;
    const cv::Mat th = frame(cv::Rect(0, 0, cols, rows / 2));
    const cv::Mat bh = frame(cv::Rect(0, rows / 2, cols, rows / 2));
    const cv::Mat lh = frame(cv::Rect(0, 0, cols / 2, rows));
    const cv::Mat rh = frame(cv::Rect(cols / 2, 0, cols / 2, rows));

    const double pixels = static_cast<double>(rows) * cols;
    FrameMeasures measures;
    measures.topBottom = HalfDifference(th, bh, pixels);
    measures.leftRight = HalfDifference(lh, rh, pixels);
    measures.topBottomHalvesFilled = rows >= 2;
    measures.leftRightHalvesFilled = cols >= 2;
    return measures;
}

// The reader process's whole life: opens the video, reports on it, then answers
// frame indices until the probe closes its end or ends.
[[noreturn]] void ServeReads(int socket, const std::string& path, pid_t probe) {
    // Killed when the probe ends. A probe that ended before this call has left the
    // reader to another parent already, and nobody to answer.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != probe) _exit(1);

    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    // A reader that faults is an outcome the probe handles, not a crash to keep a
    // core file of in the user's folder.
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }

    // OpenCV reports on stderr every capture backend that declines the file; the
    // probe's output is its one line, so that chatter stays off unless asked for.
    if (std::getenv("OPENCV_LOG_LEVEL") == nullptr)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    // A path holding a number pattern ("shot%03d.png") names a sequence of images to
    // FFmpeg's image reader unless patterns are off; later options of the same name
    // override the user's own.
    std::string options = "pattern_type;none";
    if (const char* own = std::getenv("OPENCV_FFMPEG_CAPTURE_OPTIONS"))
        options = std::string(own) + "|" + options;
    setenv("OPENCV_FFMPEG_CAPTURE_OPTIONS", options.c_str(), 1);

    {
        // FFmpeg first, then OpenCV's own Motion JPEG reader, which reads the file by
        // its name. No other: the image reader takes any number in the name as a
        // pattern, GStreamer takes a name it cannot find as a pipeline, and the others
        // take it for a camera.
        cv::VideoCapture cap;
        if (!cap.open(path, cv::CAP_FFMPEG)) cap.open(path, cv::CAP_OPENCV_MJPEG);
        OpenReport opening;
        opening.opened = cap.isOpened();
        if (opening.opened) opening.frameCount = cap.get(cv::CAP_PROP_FRAME_COUNT);
        int index = 0;
        if (Send(socket, opening) && opening.opened) {
            while (Receive(socket, index)) {
                MeasureReport report;
                cv::Mat frame;
                try {
                    cap.set(cv::CAP_PROP_POS_FRAMES, index);
                    report.read = cap.read(frame) && !frame.empty();
                } catch (const cv::Exception&) {
                    // A capture whose read threw throws on every later read: the
                    // reader ends unanswered, as one that faults does.
                    break;
                }
                if (report.read) report.measures = MeasureFrame(frame);
                if (!Send(socket, report)) break;
            }
        }
    }
    // A normal exit: in the sanitizer build the leak check runs in the reader too, and
    // reports on stderr.
    std::exit(0);
}

}  // namespace

FrameReader::FrameReader(std::string path) : m_path(std::move(path)) {}

FrameReader::~FrameReader() { Stop(); }

std::optional<FrameMeasures> FrameReader::Measure(int index) {
    // A fresh reader's frame count is that of the first: the draws already use it.
    if (m_pid < 0 && !Open()) return std::nullopt;

    MeasureReport report;
    if (!Send(m_socket, index) || !Receive(m_socket, report)) {
        Stop();
        return std::nullopt;
    }
    if (!report.read) return std::nullopt;
    return report.measures;
}

std::optional<double> FrameReader::Open() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
    const pid_t probe = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        ServeReads(ends[1], m_path, probe);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return std::nullopt;
    }
    m_pid = pid;
    m_socket = ends[0];

    OpenReport opening;
    if (Receive(m_socket, opening) && opening.opened) return opening.frameCount;
    Stop();
    return std::nullopt;
}

void FrameReader::Stop() {
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    if (m_pid > 0)
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    m_pid = -1;
}
