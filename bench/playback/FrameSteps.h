#pragma once
// The main thread's time in each step of the application's frame, measured inside the
// real frame. The link wraps the functions the frame is made of (see CMakeLists.txt);
// each wrapper reads the steady clock and the calling thread's CPU clock around the
// real function and adds both spans to the frame being recorded:
//   CScene::Update, CPlayer::UpdateSurface, CRenderer::Render, CVive::Render (called
//   by Render), DrawEyePasses (twice within CVive::Render), CefDoMessageLoopWork (the
//   whole of OSRManager::Update, which is virtual and so out of the linker's reach),
//   and, within Present, glBlitNamedFramebuffer (the copy into the window, which must
//   wait for the frame's drawing to be done), eglQuerySurface, eglSwapBuffers and
//   glClientWaitSync (the wait that bounds the frames in flight; texture writes wait
//   with it too); eglMakeCurrent (the GL context made current, or let go);
//   glTextureSubImage2D (with the texels it writes).
// With CountPixels, every 30th frame's eye passes are wrapped in a GL_SAMPLES_PASSED
// query whose result is waited for (which stalls those frames: only for checking the
// work, never in a timed run).
// The runtime's WaitGetPoses, where a paced headset sleeps until its next refresh, is
// virtual too and lies in the runtime's own library. CVive::Render asks vr::VRCompositor
// for the compositor right before it (the last call of the device's frame), so the
// span from that call to the end of CVive::Render is the wait and the pose it returns.
//
// Only the thread that called Begin is recorded, and only between Begin and End.
// What the wrappers measure they measure without touching the work: no waits of their
// own, so GL work that llvmpipe's threads finish later lands wherever the main thread
// next has to wait for it. The CPU span tells that apart: a span whose wall time is
// well above its CPU time was spent waiting (for the pacing, for llvmpipe's threads,
// for a lock), not working.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CPlayer;

enum Step : int {
    kPump,           // the message pump before each frame (as the main loop runs it)
    kFrame,          // KivApp::Frame
    kSceneUpdate,    // CScene::Update
    kUpdateSurface,  // CPlayer::UpdateSurface
    kRender,         // CRenderer::Render
    kHeadsetFrame,   // CVive::Render
    kEyePasses,      // DrawEyePasses, both eyes
    kPoseWait,       // WaitGetPoses, from the last vr::VRCompositor call of the device frame
    kSwapBuffers,    // eglSwapBuffers
    kFenceWaits,     // glClientWaitSync
    kPageEngine,     // CefDoMessageLoopWork, i.e. OSRManager::Update
    kWindowBlit,     // glBlitNamedFramebuffer (Present's copy into the window)
    kSurfaceQuery,   // eglQuerySurface (Present asks the window's size)
    kMakeCurrent,    // eglMakeCurrent
    kTextureWrite,   // glTextureSubImage2D (the copies into textures: pictures and pages)
    kStepCount
};

// One clock reading: the steady clock and the calling thread's CPU clock, nanoseconds.
struct Stamp {
    std::int64_t wallNs = 0;
    std::int64_t cpuNs = 0;
    static Stamp Now();
};

struct StepSpan {
    std::int64_t wallNs = 0;
    std::int64_t cpuNs = 0;
    // Of the wall time, what glClientWaitSync calls within the step waited.
    std::int64_t fenceWaitNs = 0;
    int calls = 0;
};

struct FrameRecord {
    std::int64_t startNs = 0;  // steady clock at the start of the frame's pump
    std::array<StepSpan, kStepCount> steps{};
    bool uploaded = false;           // UpdateSurface wrote a picture into the surface
    bool newPicture = false;         // it handed over one not shown before
    std::int64_t texelsWritten = 0;  // by glTextureSubImage2D
    std::int64_t eyePixels = -1;     // samples the eye passes wrote, where counted
};

class FrameSteps {
public:
    static FrameSteps& Instance();

    // Records the calling thread's steps from now on, one record per NewFrame; the
    // pictures are read off this player's ring.
    void Begin(const CPlayer& player);
    void End();
    void NewFrame();
    bool Recording() const;
    void CountPixels(bool on) { m_countPixels = on; }
    bool CountingPixels() const;

    // Adds a span to the step; a fence wait is also added to the steps it lies within
    // (`enclosing`, `depth` of them).
    void Add(Step step, const Stamp& start, const Stamp& end, const Step* enclosing = nullptr,
             int depth = 0);
    void AddTexels(std::int64_t texels);
    void AddEyePixels(std::int64_t pixels);
    void NoteCompositorCall();
    const Stamp& LastCompositorCall() const { return m_lastCompositorCall; }
    // After an UpdateSurface that handed a picture over (returned true): which picture
    // of the ring it was, and whether it was written into the surface.
    void NotePictureShown(bool uploaded);

    const std::vector<FrameRecord>& Frames() const { return m_frames; }
    // Distinct pictures shown, and pictures the ring moved past without showing them.
    int PicturesShown() const { return m_picturesShown; }
    int PicturesSkipped() const { return m_picturesSkipped; }

private:
    std::atomic<bool> m_recording{false};
    bool m_countPixels = false;
    const CPlayer* m_player = nullptr;
    std::vector<FrameRecord> m_frames;
    Stamp m_lastCompositorCall;
    int m_lastCounter = -1;
    int m_picturesShown = 0;
    int m_picturesSkipped = 0;
};

// Adds the span of its own life to a step of the frame being recorded.
class ScopedStep {
public:
    explicit ScopedStep(Step step);
    ~ScopedStep();
    ScopedStep(const ScopedStep&) = delete;
    ScopedStep& operator=(const ScopedStep&) = delete;

private:
    Step m_step;
    bool m_active;
    Stamp m_start;
    // The steps open on the recorded thread, outermost first.
    static constexpr int kMaxDepth = 16;
    static std::array<Step, kMaxDepth> s_open;
    static int s_depth;
};
