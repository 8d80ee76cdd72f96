#pragma once
// ID3D10Blob: a block of bytes owned by a reference-counted object.

#include <vector>

#include "d3d11/D3D11.h"

namespace d3d11 {

class CBlob : public ComObject<ID3D10Blob> {
public:
    explicit CBlob(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    LPVOID GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::vector<BYTE> m_bytes;
};

}  // namespace d3d11
