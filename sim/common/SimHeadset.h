#pragma once
// What both simulated headsets share: the script that moves the virtual head, the
// frame pacing, the eye images written as PNG files, and the mirror window. Each
// simulated runtime links this library into its own shared library.
//
// Environment:
//   LUMAVIEW_SIM_SCRIPT     the script file (below); without it the head looks
//                           straight ahead, tracked, and nothing else happens
//   LUMAVIEW_SIM_PACING     0: no pacing; otherwise frames are paced at the refresh rate
//   LUMAVIEW_SIM_EYES       a folder: eye images are written there as left-NNNNNN.png
//                           and right-NNNNNN.png (NNNNNN the frame number)
//   LUMAVIEW_SIM_EYE_EVERY  write every Nth frame (default 30; frame 0 is written)
//   LUMAVIEW_SIM_MIRROR     0: no mirror window; otherwise one is shown when there is
//                           an X display
//
// Script: one command per line, '#' starts a comment, blank lines are skipped. Each
// command starts with its time since the session began (see CScript):
//   <t> look <yaw> <pitch> [<roll>]  head orientation in degrees (yaw to the left,
//                                    pitch up, roll tilting the head to the left);
//                                    from the previous look (straight ahead at 0 for
//                                    the first) the angles change evenly to reach
//                                    this one at time t
//   <t> lost                         tracking lost from t on (the orientation is not
//                                    reported as tracked)
//   <t> found                        tracking found again
//   <t> recenter                     the runtime asks for a recentre once, at t
//   <t> enter <d>                    the remote's Enter button is held from t for d
// Times and durations are seconds ("1.5"), or frames when they end in 'f' ("30f",
// frame 0 the session's first): a press of some frames is seen by a client that
// polls every frame however slowly the frames come. The first command's time sets
// the script's clock; a line on the other clock is skipped. A time "+t" counts from
// the moment its line is read. The script file is followed: whole lines appended to
// it while the session runs are read at the next frame, so a test can press the
// remote or move the head at a moment of its choosing ("+0f enter 5f").
// A malformed line is reported on standard error with its number and skipped.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// A unit quaternion x, y, z, w; the head's rotation from looking down -z with +y up.
struct Orientation {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct HeadState {
    Orientation orientation;
    bool tracked = true;
};

// A moment of a session: seconds since it began, and the frame being drawn (0 the first).
struct Moment {
    double seconds = 0.0;
    std::int64_t frame = 0;
};

class CScript {
public:
    // Reads LUMAVIEW_SIM_SCRIPT and follows the file (see Follow); an unset variable
    // gives the empty script, a file that cannot be read is reported on standard error
    // and gives the empty script.
    static CScript FromEnvironment();
    static CScript FromText(const std::string& text);

    // Reads the whole lines appended to the script's file since it was last read;
    // their "+t" times count from `now`. Nothing for a script not read from a file.
    void Follow(const Moment& now);

    // The script's time at a moment: its seconds, or its frame for a script in frames.
    double At(const Moment& moment) const;
    // The queries below take the script's time (At).
    // The head at `time`.
    HeadState HeadAt(double time) const;
    // Whether a recentre falls in (from, to].
    bool RecenterBetween(double from, double to) const;
    // Whether the Enter button is down at `time`.
    bool EnterHeldAt(double time) const;

private:
    enum class Clock { Unset, Seconds, Frames };
    struct Look {
        double time;
        float yaw, pitch, roll;  // degrees
    };
    struct Span {
        double from, to;
    };
    // Adds the commands of the script's next lines; their "+t" times count from `now`.
    void Add(const std::string& text, const Moment& now);

    Clock m_clock = Clock::Unset;
    std::vector<Look> m_looks;
    std::vector<double> m_lost, m_found, m_recenters;
    std::vector<Span> m_enter;
    std::string m_path;         // the file followed, or empty
    std::uintmax_t m_read = 0;  // its bytes read so far
    int m_lines = 0;            // its lines read so far
};

// The session's clock and the headset's refresh: Wait blocks until the next frame is
// due (unless pacing is off) and counts frames.
class CPacer {
public:
    explicit CPacer(double refreshHz = 90.0);
    // Seconds since the pacer was made.
    double Now() const;
    // Waits for the next refresh after the last one waited for (at once when late or
    // unpaced) and returns the frame number, 0 first.
    std::int64_t Wait();
    bool Paced() const { return m_paced; }
    double RefreshHz() const { return m_refreshHz; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point m_start;
    Clock::time_point m_next;
    double m_refreshHz;
    bool m_paced;
    std::int64_t m_frame = -1;
};

// One eye's picture read back for the PNG files and the mirror: RGBA, 8 bits a
// channel, rows top first.
struct EyeImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class CEyeWriter {
public:
    // Reads LUMAVIEW_SIM_EYES and LUMAVIEW_SIM_EYE_EVERY.
    CEyeWriter();
    // Whether frame `frame`'s eyes are to be written (the caller reads them back only then).
    bool Wants(std::int64_t frame) const;
    // Writes "<folder>/left-NNNNNN.png" (eye 0) or "right-NNNNNN.png" (eye 1) through a
    // temporary name, so a reader never sees half a file; failures go to standard error.
    void Write(std::int64_t frame, int eye, const EyeImage& image) const;

private:
    std::string m_folder;
    int m_every = 30;
};

// The mirror window: both eyes side by side, scaled to fit, on its own X connection.
class CMirror {
public:
    // Opens the window when LUMAVIEW_SIM_MIRROR is not 0 and an X display is there.
    explicit CMirror(const std::string& title);
    ~CMirror();
    CMirror(const CMirror&) = delete;
    CMirror& operator=(const CMirror&) = delete;
    bool Open() const;
    // Whether this frame should be shown (the mirror shows at most about 30 frames a
    // second, so the read-back stays cheap).
    bool Wants(double seconds) const;
    void Show(const EyeImage& left, const EyeImage& right, double seconds);
    // The largest eye image the window shows without scaling it down: half its width,
    // all its height. 0 x 0 when closed.
    void EyeSize(int* width, int* height) const;

private:
    struct Window;
    std::unique_ptr<Window> m_window;
    double m_lastShown = -1.0;
};

}  // namespace sim
