#pragma once
// Reads and measures a video's frames in a process of its own. OpenCV 4.6 sizes the
// picture a read hands back from the decoder's current size, not from the decoded
// picture's own, so in a video whose picture size changes partway through a read can
// copy past the end of a buffer, and that may kill the process or, worse, go unseen.
// Whatever a read does stays in the reader process: the probe gets back two numbers
// per frame, or nothing.

#include <sys/types.h>

#include <optional>
#include <string>

// What one frame says about the two layouts.
struct FrameMeasures {
    // The summed absolute difference of the top and bottom (left and right) halves
    // over every channel, per pixel of the whole frame.
    double topBottom = 0.0;
    double leftRight = 0.0;
    // A picture one pixel high (wide) has halves of no pixels, whose difference is 0:
    // no evidence for that layout.
    bool topBottomHalvesFilled = false;
    bool leftRightHalvesFilled = false;
};

// Processes: the probe makes the reader, calls Open once and then Measure, and
// destroys it. The probe is single-threaded: it never calls OpenCV itself, so each
// reader process it forks copies no OpenCV state and no thread, and the thread that
// forked a reader lives as long as the probe, which is what PR_SET_PDEATHSIG watches:
// a reader is killed when the probe ends, however it ends (a signal to the probe
// alone included), and never reads on for nobody. A reader talks to the probe over
// a socket pair only, one request and one answer at a time, writes nothing to
// standard output (the probe's line goes there) and ends when the probe closes its
// end. A reader that dies leaves the probe an end of file, never a signal
// (MSG_NOSIGNAL); the probe reaps every reader it started before it returns. The
// probe keeps descriptors 0, 1 and 2 open, so that the socket pair takes none of them,
// where a reader's standard output, sent to /dev/null, would replace it.
class FrameReader {
public:
    // Reads the regular file at the absolute path `path`. The leading slash keeps FFmpeg
    // from taking any part of it as a protocol or a URL, and the readers are chosen so
    // that none takes it as a pattern of image names or a pipeline; the parts that a
    // playlist names resolve against the playlist's own folder, and the name keeps the
    // file's extension, by which FFmpeg knows some formats. Nothing is started yet.
    explicit FrameReader(std::string path);
    // Ends the reader process, if one runs, and reaps it.
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // Forks a reader, which opens the video, and waits for its report: the frame count
    // the capture reports (any value, negative ones included), or nothing, with the
    // reader reaped, when it could not open the video or died first. Called once for
    // the first reader; Measure calls it again for each fresh one.
    std::optional<double> Open();

    // Seeks to frame `index`, reads it and measures it; nothing when that gives no
    // frame. A read that throws leaves OpenCV's capture unusable, and one that faults
    // ends the reader: either way the pass is a failed read, and the next pass starts
    // a fresh reader that opens the video again. A pass starts at most one reader, so
    // a video that ends every reader costs a bounded number of starts.
    std::optional<FrameMeasures> Measure(int index);

private:
    // Closes the probe's end, which ends a reader still waiting for an index, and
    // reaps the reader.
    void Stop();

    const std::string m_path;
    pid_t m_pid = -1;
    int m_socket = -1;
};
