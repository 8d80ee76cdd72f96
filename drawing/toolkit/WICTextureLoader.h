#pragma once
// Loads the first frame of an image file through the imaging layer into a 2D
// texture with one mip level and a shader resource view, converting the pixels to a
// format a texture can hold and scaling them down to the device's size limit.
// Every failure comes back as a result code; nothing is thrown.

#include <cstddef>

#include "d3d11/D3D11.h"
#include "wic/WinCodec.h"

namespace DirectX {

// maxsize 0: the size limit of the device's feature level.
HRESULT CreateWICTextureFromFile(ID3D11Device* d3dDevice, const wchar_t* fileName,
                                 ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                 size_t maxsize = 0);

HRESULT CreateWICTextureFromFileEx(ID3D11Device* d3dDevice, const wchar_t* fileName, size_t maxsize,
                                   D3D11_USAGE usage, unsigned int bindFlags,
                                   unsigned int cpuAccessFlags, unsigned int miscFlags,
                                   bool forceSRGB, ID3D11Resource** texture,
                                   ID3D11ShaderResourceView** textureView);

// The format decisions of the loader.
namespace WICTextureLoaderInternal {

// The factory, made on first use and kept; null when none can be made.
IWICImagingFactory* GetWIC();
// The texture format that holds a pixel format as it is, or DXGI_FORMAT_UNKNOWN.
DXGI_FORMAT WICToDXGI(const GUID& pixelFormat);
// Bits per pixel from the pixel format's component info, 0 when unavailable.
size_t WICBitsPerPixel(REFGUID pixelFormat);
DXGI_FORMAT MakeSRGB(DXGI_FORMAT format);
// The size limit for a feature level.
size_t MaxTextureSize(D3D_FEATURE_LEVEL featureLevel);

}  // namespace WICTextureLoaderInternal

}  // namespace DirectX
