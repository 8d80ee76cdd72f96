/*
 * Builds the GL side of shaders and input layouts, and hands out the ids that tag them. A program
 * keeps a copy of its bytecode and turns its GLSL into one separable GL program. An input layout
 * turns Direct3D element descriptions into InputElements, working out appended offsets per input
 * slot. It then checks that every input recorded in the vertex shader's bytecode has an element
 * with the same semantic and index.
 */
#include "d3d11/Shaders.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "d3d11/Formats.h"

namespace d3d11 {

std::uint64_t NextObjectId() {
    // The counter starts at 1, so 0, the value Id() reports before Init, is never handed out. The
    // atomic increment keeps ids unique across threads.
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

bool CShaderProgram::Init(GLenum type, const ShaderBytecode& bytecode) {
    // The bytecode is copied first, so Bytecode() is filled in even when linking fails.
    m_bytecode = bytecode;
    m_id = NextObjectId();
    const char* source = bytecode.glsl.c_str();
    // glCreateShaderProgramv compiles and links in one call. It returns 0 when it cannot make a
    // program, and then the link status is never queried and stays GL_FALSE.
    m_program = glCreateShaderProgramv(type, 1, &source);
    GLint linked = GL_FALSE;
    if (m_program) glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
    if (linked) return true;
    // A program that fails to link is not deleted here; ~CShader deletes it through the device
    // like any other.
    if (m_program) {
        char log[2048] = {};
        // The log is cut at 2047 characters plus the terminator the zeroed buffer guarantees.
        glGetProgramInfoLog(m_program, sizeof log, nullptr, log);
        std::fprintf(stderr, "d3d11: shader program does not link: %s\n", log);
    }
    return false;
}

HRESULT CInputLayout::Init(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                           const ShaderBytecode& shader) {
    m_id = NextObjectId();
    // The end of the last element placed in each input slot, which is where an appended element
    // goes. Example: a 12-byte format at offset 0 in slot 0 makes the next appended element in
    // slot 0 start at 12.
    UINT nextOffset[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    for (UINT i = 0; i < count; ++i) {
        const auto& e = elements[i];
        const FormatInfo* format = FindFormat(e.Format);
        // The format must have vertex components, and the slot must index nextOffset. The slot
        // class must be per-vertex or per-instance.
        if (!e.SemanticName || !format || !format->vertexComponents ||
            e.InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT ||
            e.InputSlotClass > D3D11_INPUT_PER_INSTANCE_DATA) {
            return E_INVALIDARG;
        }
        InputElement element;
        UINT index = 0;
        // The index that SplitSemantic finds in the name is used only for this check. The
        // element's index comes from SemanticIndex.
        SplitSemantic(e.SemanticName, element.semantic, index);
        if (index != 0 && element.semantic.size() != std::strlen(e.SemanticName)) {
            return E_INVALIDARG;  // "TEXCOORD1" is not a semantic name: the index is apart
        }
        element.index = e.SemanticIndex;
        element.format = format;
        element.slot = e.InputSlot;
        element.offset = e.AlignedByteOffset == D3D11_APPEND_ALIGNED_ELEMENT
                             ? nextOffset[e.InputSlot]
                             : e.AlignedByteOffset;
        element.perInstance = e.InputSlotClass == D3D11_INPUT_PER_INSTANCE_DATA;
        element.stepRate = e.InstanceDataStepRate;
        // An element with an explicit offset also moves the slot's append point to its own end.
        nextOffset[e.InputSlot] = element.offset + format->bytesPerPixel;
        // Each new element is compared with every element kept so far, so the same semantic and
        // index twice fails the whole layout.
        for (const auto& other : m_elements) {
            if (other.semantic == element.semantic && other.index == element.index) {
                return E_INVALIDARG;
            }
        }
        m_elements.push_back(element);
    }
    // Only the shader's inputs must be covered. Elements that no input uses are allowed.
    for (const auto& input : shader.inputs) {
        if (!Find(input)) {
            std::fprintf(stderr, "d3d11: input layout has no element for the shader input %s%u\n",
                         input.semantic.c_str(), input.index);
            return E_INVALIDARG;
        }
    }
    return S_OK;
}

// A linear search by semantic and index. The pointer points into m_elements and holds while the
// vector is not changed; only Init changes it.
const InputElement* CInputLayout::Find(const ShaderInput& input) const {
    for (const auto& e : m_elements) {
        if (e.semantic == input.semantic && e.index == input.index) return &e;
    }
    return nullptr;
}

}  // namespace d3d11
