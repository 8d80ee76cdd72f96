#pragma once
// Vertex and pixel shaders (separable GL programs made from the layer's bytecode)
// and input layouts, whose elements are matched to a vertex shader's inputs by
// semantic name and index.

#include <string>
#include <vector>

#include "d3d11/Bytecode.h"
#include "d3d11/DeviceChild.h"
#include "d3d11/Gl.h"

namespace d3d11 {

// A separable GL program, deleted by the shader that owns it.
class CShaderProgram {
public:
    // False when the GL program does not link (the reason goes to stderr).
    bool Init(GLenum type, const ShaderBytecode& bytecode);
    GLuint Program() const { return m_program; }
    const ShaderBytecode& Bytecode() const { return m_bytecode; }
    std::uint64_t Id() const { return m_id; }

private:
    GLuint m_program = 0;
    ShaderBytecode m_bytecode;
    std::uint64_t m_id = 0;
};

// A vertex or pixel shader.
template <typename Interface>
class CShader final : public CDeviceChild<Interface> {
public:
    using CDeviceChild<Interface>::CDeviceChild;
    ~CShader() override { this->Device()->DeleteGl(GlObject::Program, m_program.Program()); }
    HRESULT Init(GLenum type, const ShaderBytecode& bytecode) {
        return m_program.Init(type, bytecode) ? S_OK : E_INVALIDARG;
    }
    CShaderProgram m_program;
};
using CVertexShader = CShader<ID3D11VertexShader>;
using CPixelShader = CShader<ID3D11PixelShader>;

struct InputElement {
    std::string semantic;  // upper case
    UINT index;
    const struct FormatInfo* format;
    UINT slot;
    UINT offset;
    bool perInstance;
    UINT stepRate;
};

class CInputLayout final : public CDeviceChild<ID3D11InputLayout> {
public:
    using CDeviceChild::CDeviceChild;
    // Checks the elements and that every input of the shader has one.
    HRESULT Init(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                 const ShaderBytecode& shader);
    const InputElement* Find(const ShaderInput& input) const;
    std::uint64_t Id() const { return m_id; }

private:
    std::vector<InputElement> m_elements;
    std::uint64_t m_id = 0;
};

std::uint64_t NextObjectId();

}  // namespace d3d11
