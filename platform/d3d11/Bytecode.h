#pragma once
// The layer's shader bytecode: what D3DCompile hands out and the device's
// CreateVertexShader, CreatePixelShader and CreateInputLayout read back. It holds
// the GLSL program text with its bindings already set, the vertex input signature
// (semantic, index, attribute location) and the texture units that the program
// samples with the sampler slot each one uses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3d11 {

enum class ShaderStage : std::uint32_t { Vertex = 1, Pixel = 2 };

// GL bindings of Direct3D's register slots, per stage: GL has one namespace of
// texture units and one of uniform-buffer bindings for all stages.
constexpr unsigned kPixelUniformBase = 16;
constexpr unsigned kPixelTextureUnitBase = 0;
constexpr unsigned kVertexUniformBase = 0;
constexpr unsigned kVertexTextureUnitBase = 32;
constexpr unsigned kTextureSlotsPerStage = 32;
constexpr unsigned kConstantSlotsPerStage = 14;

struct ShaderInput {
    std::string semantic;  // upper case, without the index
    std::uint32_t index = 0;
    std::uint32_t location = 0;
};

struct ShaderSampler {
    std::uint32_t textureSlot = 0;  // the t register
    std::int32_t samplerSlot = -1;  // the s register; -1 for loads without a sampler
};

struct ShaderBytecode {
    ShaderStage stage = ShaderStage::Vertex;
    std::string glsl;
    std::vector<ShaderInput> inputs;
    std::vector<ShaderSampler> samplers;
};

std::vector<std::uint8_t> SerializeBytecode(const ShaderBytecode& bytecode);
bool ParseBytecode(const void* data, std::size_t size, ShaderBytecode& bytecode);

// "TEXCOORD1" -> ("TEXCOORD", 1); names are compared without regard to case.
void SplitSemantic(const std::string& semantic, std::string& name, std::uint32_t& index);

}  // namespace d3d11
