/*
 * Interposes the GL and EGL entry points that make and delete objects, to count them. Each wrapper
 * finds the real function once with dlsym(RTLD_NEXT), counts the call, forwards it, and records
 * the objects it made or deleted in the GlCensus singleton. Objects are filed under the EGL
 * context current on the calling thread at the time of the call. eglDestroyContext drops that
 * context's set and marks it destroyed. One mutex guards the shared maps and counters; the
 * per-thread call count is thread_local and needs no lock.
 */
#include "GlCensus.h"

#include <dlfcn.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>

GlCensus& GlCensus::Get() {
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe, so wrappers on any thread can call Get.
    static GlCensus census;
    return census;
}

// Returns a copy so callers can compare snapshots after the lock is gone. find is used rather than
// operator[], so asking about an unknown context adds no entry and yields an empty set.
std::set<GlCensus::Object> GlCensus::Live(EGLContext context) const {
    std::lock_guard lock(m_mutex);
    auto it = m_live.find(context);
    return it == m_live.end() ? std::set<Object>{} : it->second;
}

std::size_t GlCensus::CallsWithoutContext() const {
    std::lock_guard lock(m_mutex);
    return m_withoutContext;
}

std::size_t GlCensus::StrayDeletions() const {
    std::lock_guard lock(m_mutex);
    return m_stray;
}

namespace {
// Raised in Called before the lock is taken. Tests read it at the end of a worker thread to show
// that the thread reached no wrapped GL call.
thread_local std::size_t t_calls = 0;
}  // namespace

std::size_t GlCensus::CallsOnThisThread() { return t_calls; }

bool GlCensus::Destroyed(EGLContext context) const {
    std::lock_guard lock(m_mutex);
    return m_destroyed.count(context) != 0;
}

// Every wrapper except eglDestroyContext calls this, deletions included, so CallsOnThisThread
// counts creations and deletions alike.
void GlCensus::Called() {
    ++t_calls;
    std::lock_guard lock(m_mutex);
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) ++m_withoutContext;
}

void GlCensus::Made(Kind kind, std::uintptr_t name) {
    // A zero name, or a null sync cast to zero, is not recorded, so a creation that returned
    // nothing adds no entry.
    if (name == 0) return;
    std::lock_guard lock(m_mutex);
    // With no context current, the object is filed under EGL_NO_CONTEXT, like any other key.
    const EGLContext context = eglGetCurrentContext();
    m_destroyed.erase(context);  // a new context at the address of a destroyed one
    m_live[context].insert({kind, name});
}

void GlCensus::Deleted(Kind kind, std::uintptr_t name) {
    if (name == 0) return;
    std::lock_guard lock(m_mutex);
    // operator[] creates an empty set for an unseen context, so the erase then finds nothing.
    // Deleting texture 5 twice erases 1 and then 0, so m_stray becomes 1. A name made under
    // context A and deleted under B also counts as stray, and it stays live in A.
    if (m_live[eglGetCurrentContext()].erase({kind, name}) == 0) ++m_stray;
}

void GlCensus::ContextDestroyed(EGLContext context) {
    std::lock_guard lock(m_mutex);
    // After this, Live returns an empty set and Destroyed returns true, until a Made under a
    // context at the same address clears the mark.
    m_live.erase(context);  // its objects go with it
    m_destroyed.insert(context);
}

// Indexed by the enum's value, so kNames must keep the order of the Kind declaration.
void PrintTo(GlCensus::Kind kind, std::ostream* out) {
    static const char* const kNames[] = {"buffer",  "texture",          "framebuffer",  "sampler",
                                         "program", "program pipeline", "vertex array", "sync"};
    *out << kNames[static_cast<int>(kind)];
}

namespace {

template <typename Function>
Function Next(const char* name) {
    // RTLD_NEXT takes the next definition after this object in lookup order, which is the GL
    // library's, so a wrapper forwards its call instead of calling itself. The result is cast
    // without a check.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Called after the real function, once GL has written the new names into the array.
void MadeAll(GlCensus::Kind kind, GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) GlCensus::Get().Made(kind, names[i]);
}

void DeletedAll(GlCensus::Kind kind, GLsizei n, const GLuint* names) {
    // The wrappers call this before forwarding, so each name is dropped from the census while it
    // still belongs to the deleted object.
    GlCensus::Get().Called();
    for (GLsizei i = 0; i < n; ++i) GlCensus::Get().Deleted(kind, names[i]);
}

using Kind = GlCensus::Kind;

}  // namespace

// One definition per entry point: each counts the call, passes it on, and records what
// it made or deleted.
#define LUMAVIEW_CENSUS_NAMES(make, del, kind, Make, Del)          \
    extern "C" void APIENTRY make(GLsizei n, GLuint* names) {      \
        static const auto next = Next<Make>(#make);                \
        GlCensus::Get().Called();                                  \
        next(n, names);                                            \
        MadeAll(kind, n, names);                                   \
    }                                                              \
    extern "C" void APIENTRY del(GLsizei n, const GLuint* names) { \
        static const auto next = Next<Del>(#del);                  \
        DeletedAll(kind, n, names);                                \
        next(n, names);                                            \
    }

// In each expansion, `next` is resolved on the first call only. A create is counted before
// forwarding and recorded after it; a delete is recorded before forwarding. glGenTextures fits the
// macro because it shares the (n, names) signature.
LUMAVIEW_CENSUS_NAMES(glCreateBuffers, glDeleteBuffers, Kind::Buffer, PFNGLCREATEBUFFERSPROC,
                      PFNGLDELETEBUFFERSPROC)
LUMAVIEW_CENSUS_NAMES(glCreateFramebuffers, glDeleteFramebuffers, Kind::Framebuffer,
                      PFNGLCREATEFRAMEBUFFERSPROC, PFNGLDELETEFRAMEBUFFERSPROC)
LUMAVIEW_CENSUS_NAMES(glCreateSamplers, glDeleteSamplers, Kind::Sampler, PFNGLCREATESAMPLERSPROC,
                      PFNGLDELETESAMPLERSPROC)
LUMAVIEW_CENSUS_NAMES(glCreateProgramPipelines, glDeleteProgramPipelines, Kind::ProgramPipeline,
                      PFNGLCREATEPROGRAMPIPELINESPROC, PFNGLDELETEPROGRAMPIPELINESPROC)
LUMAVIEW_CENSUS_NAMES(glCreateVertexArrays, glDeleteVertexArrays, Kind::VertexArray,
                      PFNGLCREATEVERTEXARRAYSPROC, PFNGLDELETEVERTEXARRAYSPROC)
LUMAVIEW_CENSUS_NAMES(glGenTextures, glDeleteTextures, Kind::Texture, PFNGLGENTEXTURESPROC,
                      PFNGLDELETETEXTURESPROC)
#undef LUMAVIEW_CENSUS_NAMES

extern "C" void APIENTRY glCreateTextures(GLenum target, GLsizei n, GLuint* names) {
    // glCreateTextures takes a target as well, so it is written out by hand instead of using the
    // macro.
    static const auto next = Next<PFNGLCREATETEXTURESPROC>("glCreateTextures");
    GlCensus::Get().Called();
    next(target, n, names);
    MadeAll(Kind::Texture, n, names);
}

extern "C" GLuint APIENTRY glCreateShaderProgramv(GLenum type, GLsizei count,
                                                  const GLchar* const* strings) {
    static const auto next = Next<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv");
    GlCensus::Get().Called();
    const GLuint program = next(type, count, strings);
    // A failed compile returns 0, which Made ignores.
    GlCensus::Get().Made(Kind::Program, program);
    return program;
}

extern "C" void APIENTRY glDeleteProgram(GLuint program) {
    static const auto next = Next<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    // A single name goes through DeletedAll with a count of 1, so the call is counted like the
    // array deletions.
    DeletedAll(Kind::Program, 1, &program);
    next(program);
}

extern "C" GLsync APIENTRY glFenceSync(GLenum condition, GLbitfield flags) {
    static const auto next = Next<PFNGLFENCESYNCPROC>("glFenceSync");
    GlCensus::Get().Called();
    GLsync fence = next(condition, flags);
    // A sync is a pointer, and its address serves as its name. A later fence can come back at the
    // same address as a deleted one.
    GlCensus::Get().Made(Kind::Sync, reinterpret_cast<std::uintptr_t>(fence));
    return fence;
}

extern "C" void APIENTRY glDeleteSync(GLsync fence) {
    static const auto next = Next<PFNGLDELETESYNCPROC>("glDeleteSync");
    GlCensus::Get().Called();
    // Written out because the handle is a pointer rather than a GLuint array.
    GlCensus::Get().Deleted(Kind::Sync, reinterpret_cast<std::uintptr_t>(fence));
    next(fence);
}

extern "C" EGLBoolean EGLAPIENTRY eglDestroyContext(EGLDisplay display, EGLContext context) {
    using Function = EGLBoolean(EGLAPIENTRY*)(EGLDisplay, EGLContext);
    static const auto next = Next<Function>("eglDestroyContext");
    // Recorded before forwarding, whatever the real call returns. Called is not invoked here, so a
    // context destroyed on another thread adds nothing to that thread's call count.
    GlCensus::Get().ContextDestroyed(context);
    return next(display, context);
}
