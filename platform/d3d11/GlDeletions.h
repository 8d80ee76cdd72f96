#pragma once
// GL objects waiting for their context: those of layer objects that died on a thread
// where the device's context was not current (Device.h). Any thread may add to the
// list; the thread that has the context current deletes what it holds.

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "d3d11/Gl.h"

namespace d3d11 {

enum class GlObject {
    Buffer,
    Texture,
    Framebuffer,
    Sampler,
    Program,
    ProgramPipeline,
    VertexArray
};

// Deletes one object of the context current on the calling thread; name 0 is none.
void DeleteGlObject(GlObject kind, GLuint name);

class CGlDeletions {
public:
    void Add(GlObject kind, GLuint name);
    void Add(GLsync fence);
    // With the context current: deletes everything added so far.
    void DeleteAll();

private:
    std::mutex m_mutex;
    std::vector<std::pair<GlObject, GLuint>> m_names;
    std::vector<GLsync> m_fences;
    std::atomic<bool> m_pending{false};  // set with the lists, so that DeleteAll is free when empty
};

}  // namespace d3d11
