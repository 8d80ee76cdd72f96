/*
 * Holds a copy of the colours passed to InitializeCustom and hands them back, cut to the caller's
 * count.
 */
#include "wic/Palette.h"

#include <algorithm>

HRESULT CWICPalette::InitializeCustom(const WICColor* colors, UINT count) {
    // A null table is allowed only with count zero, which empties the palette.
    if (!colors && count > 0) return E_INVALIDARG;
    m_colors.assign(colors, colors + count);
    return S_OK;
}

HRESULT CWICPalette::GetColorCount(UINT* count) {
    if (!count) return E_INVALIDARG;
    *count = static_cast<UINT>(m_colors.size());
    return S_OK;
}

HRESULT CWICPalette::GetColors(UINT count, WICColor* colors, UINT* actual) {
    if (!colors || !actual) return E_INVALIDARG;
    UINT n = std::min(count, static_cast<UINT>(m_colors.size()));
    std::copy_n(m_colors.begin(), n, colors);
    *actual = n;
    return S_OK;
}
