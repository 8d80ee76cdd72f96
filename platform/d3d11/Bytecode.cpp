/*
 * Writes and reads the layer's shader container: magic and version, the stage, the GLSL text, then
 * the input table and the sampler table, each table preceded by its count. Strings are a 32-bit
 * length followed by the bytes, with no terminator. Integers are copied in host byte order, so a
 * blob reads back only on a machine of the same byte order.
 */
#include "d3d11/Bytecode.h"

#include <cctype>
#include <cstring>

namespace d3d11 {
namespace {

constexpr std::uint32_t kMagic = 0x4853564c;  // "LVSH"
// ParseBytecode accepts only this exact version, so any change to the field order or content needs
// a new value, or older blobs would be misread.
constexpr std::uint32_t kVersion = 1;

class Writer {
public:
    void U32(std::uint32_t value) { Bytes(&value, sizeof value); }
    void Str(const std::string& text) {
        U32(static_cast<std::uint32_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    void Bytes(const void* data, std::size_t size) {
        auto p = static_cast<const std::uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    std::vector<std::uint8_t> m_out;
};

class Reader {
public:
    Reader(const void* data, std::size_t size)
        : m_p(static_cast<const std::uint8_t*>(data)), m_left(size) {}
    bool U32(std::uint32_t& value) { return Bytes(&value, sizeof value); }
    bool Str(std::string& text) {
        std::uint32_t size = 0;
        // The length is checked against the bytes left before anything is copied, so a damaged
        // length such as 0xFFFFFFFF fails instead of reading past the end.
        if (!U32(size) || size > m_left) return false;
        text.assign(reinterpret_cast<const char*>(m_p), size);
        m_p += size;
        m_left -= size;
        return true;
    }
    // Every read passes through here; it fails without moving when fewer than `size` bytes remain.
    bool Bytes(void* out, std::size_t size) {
        if (size > m_left) return false;
        std::memcpy(out, m_p, size);
        m_p += size;
        m_left -= size;
        return true;
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_left;
};

}  // namespace

std::vector<std::uint8_t> SerializeBytecode(const ShaderBytecode& bytecode) {
    Writer w;
    w.U32(kMagic);
    w.U32(kVersion);
    w.U32(static_cast<std::uint32_t>(bytecode.stage));
    w.Str(bytecode.glsl);
    w.U32(static_cast<std::uint32_t>(bytecode.inputs.size()));
    for (const auto& input : bytecode.inputs) {
        w.Str(input.semantic);
        w.U32(input.index);
        w.U32(input.location);
    }
    w.U32(static_cast<std::uint32_t>(bytecode.samplers.size()));
    for (const auto& sampler : bytecode.samplers) {
        w.U32(sampler.textureSlot);
        w.U32(static_cast<std::uint32_t>(sampler.samplerSlot));
    }
    // The buffer is moved out, since the Writer ends here.
    return std::move(w.m_out);
}

bool ParseBytecode(const void* data, std::size_t size, ShaderBytecode& bytecode) {
    if (!data) return false;
    Reader r(data, size);
    std::uint32_t magic = 0, version = 0, stage = 0, count = 0;
    // Any failed check returns false with `bytecode` partly filled, so its contents are not
    // meaningful then.
    if (!r.U32(magic) || magic != kMagic || !r.U32(version) || version != kVersion) return false;
    if (!r.U32(stage) || (stage != 1 && stage != 2)) return false;
    bytecode.stage = static_cast<ShaderStage>(stage);
    // Counts are capped at 64 inputs and 256 samplers before resize, so a damaged count cannot
    // force a huge allocation.
    if (!r.Str(bytecode.glsl) || !r.U32(count) || count > 64) return false;
    bytecode.inputs.resize(count);
    for (auto& input : bytecode.inputs) {
        if (!r.Str(input.semantic) || !r.U32(input.index) || !r.U32(input.location)) return false;
    }
    if (!r.U32(count) || count > 256) return false;
    bytecode.samplers.resize(count);
    for (auto& sampler : bytecode.samplers) {
        std::uint32_t slot = 0;
        if (!r.U32(sampler.textureSlot) || !r.U32(slot)) return false;
        sampler.samplerSlot = static_cast<std::int32_t>(slot);
    }
    return true;
}

// Trailing digits become the index and the rest is upper-cased: "texcoord12" gives ("TEXCOORD",
// 12), "POSITION" gives index 0, and a string of digits only gives an empty name.
void SplitSemantic(const std::string& semantic, std::string& name, std::uint32_t& index) {
    std::size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1]))) --end;
    name = semantic.substr(0, end);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    index =
        end < semantic.size() ? static_cast<std::uint32_t>(std::stoul(semantic.substr(end))) : 0;
}

}  // namespace d3d11
