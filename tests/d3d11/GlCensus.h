#pragma once
// The GL objects the layer makes and deletes in this test program, per context, and
// the threads that call GL for it. The entry points that make and delete objects are
// defined in GlCensus.cpp: the layer's calls reach them first, and they pass each
// call on to the GL library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <utility>

#define EGL_NO_X11
#include <EGL/egl.h>

class GlCensus {
public:
    enum class Kind {
        Buffer,
        Texture,
        Framebuffer,
        Sampler,
        Program,
        ProgramPipeline,
        VertexArray,
        Sync
    };
    using Object = std::pair<Kind, std::uintptr_t>;

    static GlCensus& Get();

    // The objects alive in a context (made there and not yet deleted).
    std::set<Object> Live(EGLContext context) const;
    // Calls made on a thread that had no context current.
    std::size_t CallsWithoutContext() const;
    // Deletions of objects the current context does not have: never made, made by
    // another context, or deleted already.
    std::size_t StrayDeletions() const;
    // The calls this thread has made.
    static std::size_t CallsOnThisThread();
    bool Destroyed(EGLContext context) const;

    void Made(Kind kind, std::uintptr_t name);
    void Deleted(Kind kind, std::uintptr_t name);
    void Called();
    void ContextDestroyed(EGLContext context);

private:
    mutable std::mutex m_mutex;
    std::map<EGLContext, std::set<Object>> m_live;
    std::set<EGLContext> m_destroyed;
    std::size_t m_withoutContext = 0;
    std::size_t m_stray = 0;
};

// Names the kind in test failures.
void PrintTo(GlCensus::Kind kind, std::ostream* out);
