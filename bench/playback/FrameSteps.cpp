/*
 * Times the steps of each played frame by wrapping functions at link time, so that the player,
 * renderer, headset and GL or EGL calls run unchanged inside timers. On the thread that called
 * Begin, each wrapper opens a ScopedStep, which pushes its step onto a static stack and, when it
 * closes, adds wall and thread CPU time to the newest record made by NewFrame. Fence waits are
 * also charged to every step still open around them. Begin must come before NewFrame, and nothing
 * is added until a frame exists. Compositor stamps and the ring's read counter add a pose wait and
 * counts of shown and skipped pictures.
 */
#include "FrameSteps.h"

#include <EGL/egl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "player/Player.h"

// For the declarations of the wrapped GL functions.
#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

class CDrawingBase;
class CRenderer;
class CScene;
class CVive;
class CVRDevice;
struct EyeView;
namespace vr {
class IVRCompositor;
}

namespace {

// Folds a clock reading into one nanosecond count, e.g. 2 s and 500 ns give 2000000500.
std::int64_t Read(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
}

// Atomic because Recording compares against it from whichever thread calls a wrapper, while Begin
// writes it on the recording thread.
std::atomic<std::thread::id> g_recordedThread;

}  // namespace

// The thread CPU clock counts only the calling thread's time, so a step's cpuNs leaves out time
// spent blocked or in other threads.
Stamp Stamp::Now() { return {Read(CLOCK_MONOTONIC), Read(CLOCK_THREAD_CPUTIME_ID)}; }

// Created on first use and shared by every wrapper and ScopedStep.
FrameSteps& FrameSteps::Instance() {
    static FrameSteps steps;
    return steps;
}

void FrameSteps::Begin(const CPlayer& player) {
    g_recordedThread = std::this_thread::get_id();
    m_player = &player;
    m_frames.clear();
    // Reserving room for 16384 frames up front keeps NewFrame from reallocating during a run of up
    // to that many frames.
    m_frames.reserve(1 << 14);
    // Starting at -1 makes the first picture, whose counter is 0, count as new with none skipped.
    m_lastCounter = -1;
    m_picturesShown = 0;
    m_picturesSkipped = 0;
    m_recording = true;
}

void FrameSteps::End() { m_recording = false; }

// Every wrapper asks this first: only the recorded thread gets past it, so the other
// members need no lock.
bool FrameSteps::Recording() const {
    return std::this_thread::get_id() == g_recordedThread && m_recording;
}

bool FrameSteps::CountingPixels() const {
    // True on frames 1, 31, 61 and so on (sizes with remainder 1 when divided by 30), so pixels
    // are counted on one frame in thirty.
    return m_countPixels && Recording() && !m_frames.empty() && m_frames.size() % 30 == 1;
}

void FrameSteps::NewFrame() {
    if (!Recording()) return;
    m_frames.emplace_back();
    m_frames.back().startNs = Stamp::Now().wallNs;
}

// Charges one closed step to the newest frame; enclosing holds depth steps still open around it,
// outermost first.
void FrameSteps::Add(Step step, const Stamp& start, const Stamp& end, const Step* enclosing,
                     int depth) {
    if (!Recording() || m_frames.empty()) return;
    FrameRecord& frame = m_frames.back();
    StepSpan& span = frame.steps[step];
    const std::int64_t wall = end.wallNs - start.wallNs;
    span.wallNs += wall;
    span.cpuNs += end.cpuNs - start.cpuNs;
    ++span.calls;
    // Only fence waits spread to their enclosing steps: inside Render and then EyePasses, a 3 ms
    // wait adds 3 ms to the fenceWaitNs of the wait, EyePasses and Render.
    if (step != kFenceWaits) return;
    span.fenceWaitNs += wall;
    for (int i = 0; i < depth; ++i) frame.steps[enclosing[i]].fenceWaitNs += wall;
}

void FrameSteps::AddTexels(std::int64_t texels) {
    if (Recording() && !m_frames.empty()) m_frames.back().texelsWritten += texels;
}

void FrameSteps::AddEyePixels(std::int64_t pixels) {
    if (!Recording() || m_frames.empty()) return;
    std::int64_t& counted = m_frames.back().eyePixels;
    // A negative count is treated as zero before the pixels are added.
    counted = std::max<std::int64_t>(counted, 0) + pixels;
}

void FrameSteps::NoteCompositorCall() {
    if (Recording()) m_lastCompositorCall = Stamp::Now();
}

// The ring's read counter is the number of the picture just handed over (0 for the
// file's first); a picture is new when the counter moved, and the pictures it moved
// past were never shown.
void FrameSteps::NotePictureShown(bool uploaded) {
    if (!Recording() || m_frames.empty()) return;
    // The ring's counter is shared with the player's other threads, so it is read under the ring's
    // mutex and only copied out.
    CPlayer::FrameChain& ring = const_cast<CPlayer&>(*m_player).m_frameChain;
    int counter = 0;
    {
        std::lock_guard lock(ring.m_mutex);
        counter = ring.m_readCounter;
    }
    FrameRecord& frame = m_frames.back();
    frame.uploaded = uploaded;
    // If the counter moves from 0 to 3, the picture counts as shown and pictures 1 and 2 as
    // skipped.
    if (counter != m_lastCounter) {
        frame.newPicture = true;
        ++m_picturesShown;
        if (counter > m_lastCounter + 1) m_picturesSkipped += counter - m_lastCounter - 1;
        m_lastCounter = counter;
    }
}

// A stack of the steps open on the recording thread; s_depth is how many of its entries are in
// use.
std::array<Step, ScopedStep::kMaxDepth> ScopedStep::s_open{};
int ScopedStep::s_depth = 0;

ScopedStep::ScopedStep(Step step)
    : m_step(step), m_active(FrameSteps::Instance().Recording() && s_depth < kMaxDepth) {
    if (!m_active) return;
    s_open[s_depth++] = step;
    m_start = Stamp::Now();
}

ScopedStep::~ScopedStep() {
    if (!m_active) return;
    const Stamp end = Stamp::Now();
    // The depth drops before Add, so the step itself is not among the enclosing steps it is
    // charged to.
    --s_depth;
    FrameSteps::Instance().Add(m_step, m_start, end, s_open.data(), s_depth);
}

// The wrapped functions (the link's --wrap options). Member functions take the object
// as their first argument.

void RealSceneUpdate(CScene* scene, double step) asm("__real__ZN6CScene6UpdateEd");
void WrapSceneUpdate(CScene* scene, double step) asm("__wrap__ZN6CScene6UpdateEd");
void WrapSceneUpdate(CScene* scene, double step) {
    const ScopedStep timed(kSceneUpdate);
    RealSceneUpdate(scene, step);
}

bool RealUpdateSurface(CPlayer* player, IVideoSurface* surface) asm(
    "__real__ZN7CPlayer13UpdateSurfaceEP13IVideoSurface");
bool WrapUpdateSurface(CPlayer* player, IVideoSurface* surface) asm(
    "__wrap__ZN7CPlayer13UpdateSurfaceEP13IVideoSurface");
// A tick that hands over the picture the surface already holds returns true too; the
// surface's contents stamp moves only when a picture is written into it.
bool WrapUpdateSurface(CPlayer* player, IVideoSurface* surface) {
    // The contents stamp taken before the call tells whether this tick wrote a new picture into
    // the surface.
    const std::uint64_t before = surface ? surface->Contents() : 0;
    bool handedOver = false;
    {
        const ScopedStep timed(kUpdateSurface);
        handedOver = RealUpdateSurface(player, surface);
    }
    if (handedOver) FrameSteps::Instance().NotePictureShown(surface->Contents() != before);
    return handedOver;
}

void RealRender(CRenderer* renderer) asm("__real__ZN9CRenderer6RenderEv");
void WrapRender(CRenderer* renderer) asm("__wrap__ZN9CRenderer6RenderEv");
void WrapRender(CRenderer* renderer) {
    const ScopedStep timed(kRender);
    RealRender(renderer);
}

void RealViveRender(CVive* device) asm("__real__ZN5CVive6RenderEv");
void WrapViveRender(CVive* device) asm("__wrap__ZN5CVive6RenderEv");
void WrapViveRender(CVive* device) {
    // Taken before the headset frame opens, so that a compositor lookup made during this Render
    // has a stamp no earlier than this one.
    const Stamp start = Stamp::Now();
    {
        const ScopedStep timed(kHeadsetFrame);
        RealViveRender(device);
    }
    FrameSteps& steps = FrameSteps::Instance();
    const Stamp& wait = steps.LastCompositorCall();
    // A stamp earlier than start comes from an earlier frame and is ignored; otherwise the time
    // from the last compositor lookup to the end of Render counts as the pose wait.
    if (steps.Recording() && wait.wallNs >= start.wallNs) steps.Add(kPoseWait, wait, Stamp::Now());
}

void RealDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) asm(
    "__real__Z13DrawEyePassesR9CVRDeviceR12CDrawingBaseRK7EyeView");
void WrapDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) asm(
    "__wrap__Z13DrawEyePassesR9CVRDeviceR12CDrawingBaseRK7EyeView");
void WrapDrawEyePasses(CVRDevice& device, CDrawingBase& renderer, const EyeView& eye) {
    FrameSteps& steps = FrameSteps::Instance();
    // On pixel-counting frames the passes go untimed, since reading the query result with
    // GL_QUERY_RESULT waits for the GPU to finish them.
    if (steps.CountingPixels()) {
        // One query object, made on first use and kept for the rest of the process.
        static GLuint query = 0;
        if (!query) glCreateQueries(GL_SAMPLES_PASSED, 1, &query);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        RealDrawEyePasses(device, renderer, eye);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint64 samples = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &samples);
        steps.AddEyePixels(static_cast<std::int64_t>(samples));
        return;
    }
    const ScopedStep timed(kEyePasses);
    RealDrawEyePasses(device, renderer, eye);
}

vr::IVRCompositor* RealVRCompositor() asm("__real__ZN2vr12VRCompositorEv");
vr::IVRCompositor* WrapVRCompositor() asm("__wrap__ZN2vr12VRCompositorEv");
// The stamp is taken after the lookup returns, marking where the pose wait of the Vive frame
// begins.
vr::IVRCompositor* WrapVRCompositor() {
    vr::IVRCompositor* compositor = RealVRCompositor();
    FrameSteps::Instance().NoteCompositorCall();
    return compositor;
}

void RealCefDoMessageLoopWork() asm("__real__Z20CefDoMessageLoopWorkv");
void WrapCefDoMessageLoopWork() asm("__wrap__Z20CefDoMessageLoopWorkv");
void WrapCefDoMessageLoopWork() {
    const ScopedStep timed(kPageEngine);
    RealCefDoMessageLoopWork();
}

extern "C" {

EGLBoolean __real_eglSwapBuffers(EGLDisplay display, EGLSurface surface);
EGLBoolean __wrap_eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    const ScopedStep timed(kSwapBuffers);
    return __real_eglSwapBuffers(display, surface);
}

void __real_glBlitNamedFramebuffer(GLuint source, GLuint target, GLint sourceX0, GLint sourceY0,
                                   GLint sourceX1, GLint sourceY1, GLint targetX0, GLint targetY0,
                                   GLint targetX1, GLint targetY1, GLbitfield mask, GLenum filter);
void __wrap_glBlitNamedFramebuffer(GLuint source, GLuint target, GLint sourceX0, GLint sourceY0,
                                   GLint sourceX1, GLint sourceY1, GLint targetX0, GLint targetY0,
                                   GLint targetX1, GLint targetY1, GLbitfield mask, GLenum filter) {
    const ScopedStep timed(kWindowBlit);
    __real_glBlitNamedFramebuffer(source, target, sourceX0, sourceY0, sourceX1, sourceY1, targetX0,
                                  targetY0, targetX1, targetY1, mask, filter);
}

EGLBoolean __real_eglQuerySurface(EGLDisplay display, EGLSurface surface, EGLint attribute,
                                  EGLint* value);
EGLBoolean __wrap_eglQuerySurface(EGLDisplay display, EGLSurface surface, EGLint attribute,
                                  EGLint* value) {
    const ScopedStep timed(kSurfaceQuery);
    return __real_eglQuerySurface(display, surface, attribute, value);
}

EGLBoolean __real_eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                 EGLContext context);
EGLBoolean __wrap_eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                 EGLContext context) {
    const ScopedStep timed(kMakeCurrent);
    return __real_eglMakeCurrent(display, draw, read, context);
}

void __real_glTextureSubImage2D(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void* pixels);
void __wrap_glTextureSubImage2D(GLuint texture, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void* pixels) {
    const ScopedStep timed(kTextureWrite);
    // Width and height are widened to 64 bits before they are multiplied; the count is of texels,
    // whatever the format.
    FrameSteps::Instance().AddTexels(std::int64_t{width} * height);
    __real_glTextureSubImage2D(texture, level, x, y, width, height, format, type, pixels);
}

GLenum __real_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
GLenum __wrap_glClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
    // Steps under this name are the ones Add also charges to every enclosing open step.
    const ScopedStep timed(kFenceWaits);
    return __real_glClientWaitSync(sync, flags, timeout);
}

}  // extern "C"
