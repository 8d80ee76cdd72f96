// stereoprobe: guesses whether a video holds two views one above the other (top and
// bottom) or side by side (left and right). In a stereo picture the two views are
// nearly the same, so the halves holding them differ little. Ten frames at random
// positions are compared half against half; one line with the mean differences and
// their ratio is printed, and the guess is the exit code:
//   1 top and bottom, 2 left and right, 0 undecided, -1 the video cannot be opened.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <random>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <video file>\n", argc > 0 ? argv[0] : "stereoprobe");
        return -1;
    }
    const char* path = argv[1];

    // OpenCV reports on stderr every capture backend that declines the file; the
    // probe's output is its one line, so that chatter stays off unless asked for.
    if (std::getenv("OPENCV_LOG_LEVEL") == nullptr)
        cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

    cv::VideoCapture cap(path);
    if (!cap.isOpened()) return -1;

    // A container may report no count, a negative one or an absurd one; the
    // distribution needs a valid range, so anything below 1 measures the first frame.
    const double reportedCount = cap.get(cv::CAP_PROP_FRAME_COUNT);
    int frameCount = 0;
    if (reportedCount >= 1.0)
        frameCount = reportedCount < static_cast<double>(INT_MAX) ? static_cast<int>(reportedCount)
                                                                  : INT_MAX;

    std::random_device rd;
    std::mt19937 gen(rd());
    // Frame indices run from 0 to count - 1: seeking to the count itself would read
    // past the last frame and measure an empty picture.
    std::uniform_int_distribution<int> dis(0, frameCount > 0 ? frameCount - 1 : 0);

    double sumLR = 0.0;
    double sumTB = 0.0;
    for (int i = 0; i < 10; ++i) {
        cap.set(cv::CAP_PROP_POS_FRAMES, dis(gen));
        cv::Mat frame;
        cap >> frame;

        const int rows = frame.rows;
        const int cols = frame.cols;
        const cv::Mat th = frame(cv::Rect(0, 0, cols, rows / 2));
        const cv::Mat bh = frame(cv::Rect(0, rows / 2, cols, rows / 2));
        const cv::Mat lh = frame(cv::Rect(0, 0, cols / 2, rows));
        const cv::Mat rh = frame(cv::Rect(cols / 2, 0, cols / 2, rows));

        // Both measures are per pixel of the whole frame, not of a half; a frame that
        // could not be read gives 0 / 0 and so NaN, which leaves the guess undecided.
        const double pixels = static_cast<double>(rows) * cols;

        cv::Mat diffImageTB;
        cv::absdiff(th, bh, diffImageTB);
        const cv::Scalar sTB = cv::sum(diffImageTB);
        sumTB += (sTB[0] + sTB[1] + sTB[2] + sTB[3]) / pixels;

        cv::Mat diffImageLR;
        cv::absdiff(lh, rh, diffImageLR);
        const cv::Scalar sLR = cv::sum(diffImageLR);
        sumLR += (sLR[0] + sLR[1] + sLR[2] + sLR[3]) / pixels;
    }

    const double mLR = sumLR / 10.0;
    const double mTB = sumTB / 10.0;

    // The label names the layout that the smaller difference suggests.
    if (mLR > mTB)
        std::printf("%50s TB %7.3f %7.3f Ratio %7.3f", path, mLR, mTB, mLR / mTB);
    else
        std::printf("%50s LR %7.3f %7.3f Ratio %7.3f", path, mLR, mTB, mTB / mLR);

    // NaN fails every comparison, so an unreadable sample ends undecided.
    if (mLR / mTB > 2.0 && mTB < 40.0) return 1;
    if (mTB / mLR > 2.0 && mLR < 40.0) return 2;
    return 0;
}
