/*
 * Colours keep alpha in the top byte, then red, green and blue, as the decoder packs them.
 */
#pragma once
// A colour table for indexed images.

#include <vector>

#include "wic/WinCodec.h"

class CWICPalette : public ComObject<IWICPalette> {
public:
    HRESULT InitializeCustom(const WICColor* colors, UINT count) override;
    HRESULT GetColorCount(UINT* count) override;
    HRESULT GetColors(UINT count, WICColor* colors, UINT* actual) override;

private:
    std::vector<WICColor> m_colors;
};
