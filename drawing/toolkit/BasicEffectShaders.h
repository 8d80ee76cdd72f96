#pragma once
// The basic effect's shader programs: 20 vertex and 10 pixel shaders, compiled from
// one HLSL text on first need and kept for the life of the process.

#include <cstddef>

namespace DirectX::BasicEffectShaders {

constexpr int VertexShaderCount = 20;
constexpr int PixelShaderCount = 10;

struct Bytecode {
    const void* code;
    size_t length;
};

// Throws com_exception with the compiler's result when a shader does not compile.
Bytecode VertexShader(int index);
Bytecode PixelShader(int index);

}  // namespace DirectX::BasicEffectShaders
