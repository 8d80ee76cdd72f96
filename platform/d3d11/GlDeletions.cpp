/*
 * Deletes GL objects by kind. It also queues names and fences from any thread so that the thread
 * with the context current can delete them in one batch.
 */
#include "d3d11/GlDeletions.h"

namespace d3d11 {

void DeleteGlObject(GlObject kind, GLuint name) {
    if (name == 0) return;
    // Programs are deleted by name alone; every other kind goes through the array form with a
    // count of 1.
    switch (kind) {
        case GlObject::Buffer:
            glDeleteBuffers(1, &name);
            break;
        case GlObject::Texture:
            glDeleteTextures(1, &name);
            break;
        case GlObject::Framebuffer:
            glDeleteFramebuffers(1, &name);
            break;
        case GlObject::Sampler:
            glDeleteSamplers(1, &name);
            break;
        case GlObject::Program:
            glDeleteProgram(name);
            break;
        case GlObject::ProgramPipeline:
            glDeleteProgramPipelines(1, &name);
            break;
        case GlObject::VertexArray:
            glDeleteVertexArrays(1, &name);
            break;
    }
}

void CGlDeletions::Add(GlObject kind, GLuint name) {
    if (name == 0) return;
    std::lock_guard lock(m_mutex);
    m_names.emplace_back(kind, name);
    // The release store pairs with DeleteAll's acquire load, so a thread that sees the flag also
    // sees the pushes.
    m_pending.store(true, std::memory_order_release);
}

void CGlDeletions::Add(GLsync fence) {
    if (!fence) return;
    std::lock_guard lock(m_mutex);
    m_fences.push_back(fence);
    m_pending.store(true, std::memory_order_release);
}

void CGlDeletions::DeleteAll() {
    // Returns early without locking when nothing was added, which is the common case.
    if (!m_pending.load(std::memory_order_acquire)) return;
    std::vector<std::pair<GlObject, GLuint>> names;
    std::vector<GLsync> fences;
    {
        std::lock_guard lock(m_mutex);
        // Swapping the lists out under the lock lets the GL calls run without holding it; objects
        // added meanwhile wait for the next call.
        names.swap(m_names);
        fences.swap(m_fences);
        m_pending.store(false, std::memory_order_relaxed);
    }
    for (GLsync fence : fences) glDeleteSync(fence);
    for (auto [kind, name] : names) DeleteGlObject(kind, name);
}

}  // namespace d3d11
