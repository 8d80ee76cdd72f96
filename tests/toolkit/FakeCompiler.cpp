// Stands in for the HLSL compiler while the Direct3D layer has none: the "bytecode"
// is the list of defines, so each permutation gets bytes of its own.

#include <string>

#include "d3d11/D3DCompiler.h"

namespace {

class Blob : public ComObject<ID3D10Blob> {
public:
    explicit Blob(std::string bytes) : m_bytes(std::move(bytes)) {}
    LPVOID GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::string m_bytes;
};

}  // namespace

HRESULT D3DCompile(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO* defines, ID3DInclude*,
                   LPCSTR entrypoint, LPCSTR target, UINT, UINT, ID3DBlob** code,
                   ID3DBlob** errorMsgs) {
    std::string bytes = std::string(entrypoint) + " " + target;
    for (; defines && defines->Name; ++defines) {
        bytes += std::string(" ") + defines->Name + "=" + defines->Definition;
    }
    *code = new Blob(bytes);
    if (errorMsgs) *errorMsgs = nullptr;
    return S_OK;
}
