/*
 * Declares the part of Direct3D 11 and DXGI that the layer offers: format and flag enums, the
 * description structs the create calls take, abstract interfaces derived from IUnknown, their
 * interface identities, and the two device-creation entry points. A caller creates a device, and
 * optionally a swap chain, builds resources, views and states from description structs, then binds
 * them on the immediate context and draws. Every interface method is pure virtual; the objects
 * behind them come from the creation functions at the end.
 */
#pragma once
// Direct3D 11 and DXGI: the device, its immediate context, resources, views,
// shaders, pipeline states and the window's swap chain, drawn with OpenGL 4.5 core
// through EGL. Numeric values of every enum and flag are Direct3D's own.
//
// The conventions are Direct3D's on every target: row 0 of a texture is the top
// of the picture, depth runs from 0 to 1, clockwise triangles face the viewer.
//
// The device and its immediate context are used by the thread running frames, which
// stays the thread that ran the first of them; a swap chain with a window is presented
// on the window's thread too. Objects may be released on any thread. Device.h has the
// whole contract.

#include "win32/WinTypes.h"

// ---------------------------------------------------------------------------
// Formats (DXGI_FORMAT)

enum DXGI_FORMAT : UINT {
    // Values run without gaps from 0 to 115. Families share a bit layout and open with a TYPELESS
    // member followed by its typed siblings. The depth formats D32_FLOAT_S8X24_UINT, D32_FLOAT,
    // D24_UNORM_S8_UINT and D16_UNORM sit inside the families whose layout they share. Zero means
    // no format.
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_TYPELESS = 5,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R32G32B32_UINT = 7,
    DXGI_FORMAT_R32G32B32_SINT = 8,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
    DXGI_FORMAT_X32_TYPELESS_G8X24_UINT = 22,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R10G10B10A2_UINT = 25,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    // The R8G8B8A8 family: TYPELESS at 27, then UNORM, UNORM_SRGB, UINT, SNORM and SINT at 28 to
    // 32, all over the same four bytes per pixel.
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R8G8_TYPELESS = 48,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SNORM = 51,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16_SNORM = 58,
    DXGI_FORMAT_R16_SINT = 59,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_R8_UINT = 62,
    DXGI_FORMAT_R8_SNORM = 63,
    DXGI_FORMAT_R8_SINT = 64,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_R1_UNORM = 66,
    DXGI_FORMAT_R9G9B9E5_SHAREDEXP = 67,
    DXGI_FORMAT_R8G8_B8G8_UNORM = 68,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC4_TYPELESS = 79,
    DXGI_FORMAT_BC4_UNORM = 80,
    DXGI_FORMAT_BC4_SNORM = 81,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_BC5_UNORM = 83,
    DXGI_FORMAT_BC5_SNORM = 84,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    // Bytes in the order B, G, R, A, the order of WpeView's packed frames; B8G8R8X8 has the same
    // layout with the fourth byte ignored.
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM = 89,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B8G8R8X8_TYPELESS = 92,
    DXGI_FORMAT_B8G8R8X8_UNORM_SRGB = 93,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC6H_UF16 = 95,
    DXGI_FORMAT_BC6H_SF16 = 96,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
    DXGI_FORMAT_AYUV = 100,
    DXGI_FORMAT_Y410 = 101,
    DXGI_FORMAT_Y416 = 102,
    DXGI_FORMAT_NV12 = 103,
    DXGI_FORMAT_P010 = 104,
    DXGI_FORMAT_P016 = 105,
    DXGI_FORMAT_420_OPAQUE = 106,
    DXGI_FORMAT_YUY2 = 107,
    DXGI_FORMAT_Y210 = 108,
    DXGI_FORMAT_Y216 = 109,
    DXGI_FORMAT_NV11 = 110,
    DXGI_FORMAT_AI44 = 111,
    DXGI_FORMAT_IA44 = 112,
    DXGI_FORMAT_P8 = 113,
    DXGI_FORMAT_A8P8 = 114,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
};

// ---------------------------------------------------------------------------
// Result codes

constexpr HRESULT DXGI_STATUS_OCCLUDED = static_cast<HRESULT>(0x087A0001u);
// Unlike DXGI_STATUS_OCCLUDED just above, whose top bit is clear so that it counts as success
// under the HRESULT convention, every code from here on has the top bit set and counts as failure.
constexpr HRESULT DXGI_ERROR_INVALID_CALL = static_cast<HRESULT>(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = static_cast<HRESULT>(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = static_cast<HRESULT>(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = static_cast<HRESULT>(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = static_cast<HRESULT>(0x887A0007u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = static_cast<HRESULT>(0x887A000Au);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = static_cast<HRESULT>(0x887A0022u);
constexpr HRESULT DXGI_ERROR_SDK_COMPONENT_MISSING = static_cast<HRESULT>(0x887A002Du);
constexpr HRESULT D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS = static_cast<HRESULT>(0x887C0001u);
constexpr HRESULT D3D11_ERROR_FILE_NOT_FOUND = static_cast<HRESULT>(0x887C0002u);

// ---------------------------------------------------------------------------
// Device creation

constexpr UINT D3D11_SDK_VERSION = 7;

// A single value, not a set of bits.
enum D3D_DRIVER_TYPE : UINT {
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5,
};

// Values grow with the level, so levels compare with < and >: 10_1 is 0xa100, below 11_0 at
// 0xb000.
enum D3D_FEATURE_LEVEL : UINT {
    D3D_FEATURE_LEVEL_9_1 = 0x9100,
    D3D_FEATURE_LEVEL_9_2 = 0x9200,
    D3D_FEATURE_LEVEL_9_3 = 0x9300,
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100,
};

// Bits combined with | into the UINT flags argument of device creation.
enum D3D11_CREATE_DEVICE_FLAG : UINT {
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
};

// Picks the structure CheckFeatureSupport fills: THREADING pairs with
// D3D11_FEATURE_DATA_THREADING, DOUBLES with D3D11_FEATURE_DATA_DOUBLES and FORMAT_SUPPORT with
// D3D11_FEATURE_DATA_FORMAT_SUPPORT. featureSupportDataSize is the size of that structure.
enum D3D11_FEATURE : UINT {
    D3D11_FEATURE_THREADING = 0,
    D3D11_FEATURE_DOUBLES = 1,
    D3D11_FEATURE_FORMAT_SUPPORT = 2,
    D3D11_FEATURE_FORMAT_SUPPORT2 = 3,
    D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS = 4,
};

struct D3D11_FEATURE_DATA_THREADING {
    BOOL DriverConcurrentCreates;
    BOOL DriverCommandLists;
};

struct D3D11_FEATURE_DATA_DOUBLES {
    BOOL DoublePrecisionFloatShaderOps;
};

// The caller fills InFormat; OutFormatSupport comes back as a set of D3D11_FORMAT_SUPPORT bits.
struct D3D11_FEATURE_DATA_FORMAT_SUPPORT {
    DXGI_FORMAT InFormat;
    UINT OutFormatSupport;
};

// Each value is one bit, from 0x1 to 0x1000000, so a mask is tested with &; e.g. mask &
// D3D11_FORMAT_SUPPORT_RENDER_TARGET is nonzero when the format can be drawn into.
enum D3D11_FORMAT_SUPPORT : UINT {
    D3D11_FORMAT_SUPPORT_BUFFER = 0x1,
    D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2,
    D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER = 0x4,
    D3D11_FORMAT_SUPPORT_SO_BUFFER = 0x8,
    D3D11_FORMAT_SUPPORT_TEXTURE1D = 0x10,
    D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20,
    D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40,
    D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80,
    D3D11_FORMAT_SUPPORT_SHADER_LOAD = 0x100,
    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200,
    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_COMPARISON = 0x400,
    D3D11_FORMAT_SUPPORT_SHADER_SAMPLE_MONO_TEXT = 0x800,
    D3D11_FORMAT_SUPPORT_MIP = 0x1000,
    D3D11_FORMAT_SUPPORT_MIP_AUTOGEN = 0x2000,
    D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000,
    D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000,
    D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000,
    D3D11_FORMAT_SUPPORT_CPU_LOCKABLE = 0x20000,
    D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE = 0x40000,
    D3D11_FORMAT_SUPPORT_DISPLAY = 0x80000,
    D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT = 0x100000,
    D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET = 0x200000,
    D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD = 0x400000,
    D3D11_FORMAT_SUPPORT_SHADER_GATHER = 0x800000,
    D3D11_FORMAT_SUPPORT_BACK_BUFFER_CAST = 0x1000000,
};

// What ID3D11DeviceContext::GetType reports; the device hands out its immediate context through
// GetImmediateContext.
enum D3D11_DEVICE_CONTEXT_TYPE : UINT {
    D3D11_DEVICE_CONTEXT_IMMEDIATE = 0,
    D3D11_DEVICE_CONTEXT_DEFERRED = 1,
};

// ---------------------------------------------------------------------------
// Resources

enum D3D11_USAGE : UINT {
    // One value per resource, not bits. IMMUTABLE resources get their contents only from the
    // initial data at creation, DYNAMIC ones are rewritten through Map, and STAGING ones serve CPU
    // reads and writes of copies.
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
};

// Bits combined in BindFlags to say where a resource may be bound; a texture that is drawn into
// and then sampled uses RENDER_TARGET | SHADER_RESOURCE, which is 0x28.
enum D3D11_BIND_FLAG : UINT {
    D3D11_BIND_VERTEX_BUFFER = 0x1,
    D3D11_BIND_INDEX_BUFFER = 0x2,
    D3D11_BIND_CONSTANT_BUFFER = 0x4,
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_STREAM_OUTPUT = 0x10,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_DEPTH_STENCIL = 0x40,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
};

// CPUAccessFlags bits: in Direct3D, READ is needed to map for reading and WRITE to map for
// writing. Both together give 0x30000.
enum D3D11_CPU_ACCESS_FLAG : UINT {
    D3D11_CPU_ACCESS_WRITE = 0x10000,
    D3D11_CPU_ACCESS_READ = 0x20000,
};

// MiscFlags bits; with TEXTURECUBE, the slices of a 2D texture array are cube faces, six per cube.
enum D3D11_RESOURCE_MISC_FLAG : UINT {
    D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1,
    D3D11_RESOURCE_MISC_SHARED = 0x2,
    D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4,
};

// Reported by ID3D11Resource::GetType, so code holding a resource can tell a buffer from a 2D
// texture before asking for ID3D11Buffer or ID3D11Texture2D, the two resource interfaces declared
// here.
enum D3D11_RESOURCE_DIMENSION : UINT {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

// One value, not bits, even though READ_WRITE equals READ | WRITE (1 | 2 = 3). WRITE_DISCARD hands
// back memory whose old contents are not kept; WRITE_NO_OVERWRITE promises not to touch data
// already in use.
enum D3D11_MAP : UINT {
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5,
};

// Passed in Map's separate mapFlags argument, never in mapType.
enum D3D11_MAP_FLAG : UINT {
    D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000,
};

// Count 1 with Quality 0 means one sample per pixel, that is, no multisampling.
struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

// ByteWidth is the size in bytes; Direct3D wants a multiple of 16 for constant buffers, e.g. 64
// for one 4x4 float matrix. StructureByteStride is 0 except for structured buffers.
struct D3D11_BUFFER_DESC {
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};

// In Direct3D's convention, MipLevels 0 asks for the full chain down to 1x1: a 256 x 256 texture
// gets 9 levels (256, 128, 64, 32, 16, 8, 4, 2, 1). ArraySize is 1 for a plain texture.
struct D3D11_TEXTURE2D_DESC {
    UINT Width;
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};

// Initial data for one subresource. SysMemPitch is the byte distance between row starts and may
// exceed the packed row: a 100-pixel R8G8B8A8 row holds 400 bytes but may start 512 bytes after
// the one before. SysMemSlicePitch matters only for 3D data.
struct D3D11_SUBRESOURCE_DATA {
    const void* pSysMem;
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};

// Filled by Map. RowPitch may exceed width times pixel size, so copies step by RowPitch for each
// row, as WpeView steps by the shm stride.
struct D3D11_MAPPED_SUBRESOURCE {
    void* pData;
    UINT RowPitch;
    UINT DepthPitch;
};

// left, top and front are inclusive; right, bottom and back are exclusive. Left 0 with right 16
// covers 16 texels, and a 2D texture uses front 0 and back 1.
struct D3D11_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
};

// ---------------------------------------------------------------------------
// Views

enum D3D_SRV_DIMENSION : UINT {
    // The D3D_ and D3D11_ spellings share their values, so both compile, and D3D11_SRV_DIMENSION
    // names this same type. The value picks the union member of D3D11_SHADER_RESOURCE_VIEW_DESC
    // that is read.
    D3D_SRV_DIMENSION_UNKNOWN = 0,
    D3D_SRV_DIMENSION_BUFFER = 1,
    D3D_SRV_DIMENSION_TEXTURE1D = 2,
    D3D_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D_SRV_DIMENSION_TEXTURE2D = 4,
    D3D_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D_SRV_DIMENSION_TEXTURE3D = 8,
    D3D_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D_SRV_DIMENSION_BUFFEREX = 11,
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_BUFFER = 1,
    D3D11_SRV_DIMENSION_TEXTURE1D = 2,
    D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9,
    D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10,
    D3D11_SRV_DIMENSION_BUFFEREX = 11,
};
using D3D11_SRV_DIMENSION = D3D_SRV_DIMENSION;

// Numbered like the SRV dimensions as far as TEXTURE3D, so TEXTURE2D is 4 in both.
enum D3D11_RTV_DIMENSION : UINT {
    D3D11_RTV_DIMENSION_UNKNOWN = 0,
    D3D11_RTV_DIMENSION_BUFFER = 1,
    D3D11_RTV_DIMENSION_TEXTURE1D = 2,
    D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_RTV_DIMENSION_TEXTURE3D = 8,
};

// Depth views have no BUFFER kind, so every number is one lower: TEXTURE2D is 3 here but 4 for
// render-target and shader-resource views. A dimension value cannot be copied between the kinds of
// view.
enum D3D11_DSV_DIMENSION : UINT {
    D3D11_DSV_DIMENSION_UNKNOWN = 0,
    D3D11_DSV_DIMENSION_TEXTURE1D = 1,
    D3D11_DSV_DIMENSION_TEXTURE1DARRAY = 2,
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6,
};

// MostDetailedMip is the first level the view sees, and MipLevels counts the levels from there.
struct D3D11_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
};
struct D3D11_TEX2D_ARRAY_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// A multisampled view takes no parameters; the field only gives the struct a member.
struct D3D11_TEX2DMS_SRV {
    UINT UnusedField_NothingToDefine;
};
struct D3D11_BUFFER_SRV {
    UINT FirstElement;
    UINT NumElements;
};

// Anonymous union: ViewDimension says which member holds meaningful values, and the others share
// the same storage.
struct D3D11_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    union {
        D3D11_BUFFER_SRV Buffer;
        D3D11_TEX2D_SRV Texture2D;
        D3D11_TEX2D_ARRAY_SRV Texture2DArray;
        D3D11_TEX2DMS_SRV Texture2DMS;
    };
};

struct D3D11_TEX2D_RTV {
    UINT MipSlice;
};
struct D3D11_TEX2D_ARRAY_RTV {
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_TEX2DMS_RTV {
    UINT UnusedField_NothingToDefine;
};

// ViewDimension picks the union member here too; MipSlice names the single level drawn into.
struct D3D11_RENDER_TARGET_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    union {
        D3D11_TEX2D_RTV Texture2D;
        D3D11_TEX2D_ARRAY_RTV Texture2DArray;
        D3D11_TEX2DMS_RTV Texture2DMS;
    };
};

struct D3D11_TEX2D_DSV {
    UINT MipSlice;
};
struct D3D11_TEX2DMS_DSV {
    UINT UnusedField_NothingToDefine;
};

// Bits for the Flags field of D3D11_DEPTH_STENCIL_VIEW_DESC that make the view read-only for
// depth, for stencil, or for both.
enum D3D11_DSV_FLAG : UINT {
    D3D11_DSV_READ_ONLY_DEPTH = 0x1,
    D3D11_DSV_READ_ONLY_STENCIL = 0x2,
};

struct D3D11_DEPTH_STENCIL_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT Flags;
    union {
        D3D11_TEX2D_DSV Texture2D;
        D3D11_TEX2DMS_DSV Texture2DMS;
    };
};

// Both bits in ClearDepthStencilView's clearFlags clear depth and stencil in one call.
enum D3D11_CLEAR_FLAG : UINT {
    D3D11_CLEAR_DEPTH = 0x1,
    D3D11_CLEAR_STENCIL = 0x2,
};

// ---------------------------------------------------------------------------
// Input assembler

enum D3D11_INPUT_CLASSIFICATION : UINT {
    // PER_VERTEX elements take InstanceDataStepRate 0. A PER_INSTANCE element with rate N advances
    // once every N instances; with rate 2, instances 0 and 1 read the same data.
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

// As AlignedByteOffset, places the element right after the one before it in the same slot: a
// float3 POSITION at 0 followed by an appended TEXCOORD puts the TEXCOORD at byte 12.
constexpr UINT D3D11_APPEND_ALIGNED_ELEMENT = 0xffffffffu;
// InputSlot, and each startSlot + numBuffers range given to IASetVertexBuffers, stays within slots
// 0 to 31.
constexpr UINT D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;

// SemanticName and SemanticIndex together name one shader input. The shader side stores them
// apart, with the name upper-cased in ShaderInput and the index split off by SplitSemantic, so
// "texcoord" with index 1 meets "TEXCOORD1".
struct D3D11_INPUT_ELEMENT_DESC {
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    UINT InstanceDataStepRate;
};

// A list uses new vertices for each primitive and a strip reuses the previous ones: six vertices
// make two triangles as a TRIANGLELIST but four as a TRIANGLESTRIP.
enum D3D_PRIMITIVE_TOPOLOGY : UINT {
    D3D_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
    // The D3D11_ spellings repeat the D3D_ values, so both names compile.
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5,
};
using D3D11_PRIMITIVE_TOPOLOGY = D3D_PRIMITIVE_TOPOLOGY;

// ---------------------------------------------------------------------------
// Rasterizer

struct D3D11_VIEWPORT {
    // TopLeftY counts down from the top, as row 0 is the top. MinDepth and MaxDepth lie within 0
    // and 1, with 0 and 1 for the full range.
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

// FillMode starts at 2 and CullMode at 1, so a zero-filled D3D11_RASTERIZER_DESC holds no valid
// value for either, and both need setting explicitly.
enum D3D11_FILL_MODE : UINT {
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
};

enum D3D11_CULL_MODE : UINT {
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,
};

// FrontCounterClockwise FALSE keeps clockwise triangles as the front faces; with CullMode BACK,
// the counter-clockwise ones are then dropped.
struct D3D11_RASTERIZER_DESC {
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    BOOL FrontCounterClockwise;
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};

// ---------------------------------------------------------------------------
// Samplers

enum D3D11_FILTER : UINT {
    // The values are bit fields, as the list shows: 0x1 makes mip filtering linear, 0x4
    // magnification, 0x10 minification, 0x40 on top of all three gives anisotropic, and 0x80 adds
    // comparison. E.g. MIN_MAG_MIP_LINEAR is 0x10 | 0x4 | 0x1 = 0x15, and COMPARISON_ANISOTROPIC
    // is 0x55 | 0x80 = 0xd5.
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_POINT_MIP_LINEAR = 0x1,
    D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x4,
    D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR = 0x5,
    D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT = 0x10,
    D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x11,
    D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT = 0x80,
    D3D11_FILTER_COMPARISON_MIN_MAG_POINT_MIP_LINEAR = 0x81,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_LINEAR_MIP_POINT = 0x84,
    D3D11_FILTER_COMPARISON_MIN_POINT_MAG_MIP_LINEAR = 0x85,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_MIP_POINT = 0x90,
    D3D11_FILTER_COMPARISON_MIN_LINEAR_MAG_POINT_MIP_LINEAR = 0x91,
    D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT = 0x94,
    D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR = 0x95,
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5,
};

// Numbering starts at 1. BORDER returns D3D11_SAMPLER_DESC::BorderColor outside the texture.
enum D3D11_TEXTURE_ADDRESS_MODE : UINT {
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4,
    D3D11_TEXTURE_ADDRESS_MIRROR_ONCE = 5,
};

// Shared by depth tests, stencil tests and comparison samplers; it starts at 1, so 0 is not a
// function.
enum D3D11_COMPARISON_FUNC : UINT {
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,
};

// Given as MaxLOD, it leaves the top of the level range unclamped, so every mip level can be used.
constexpr FLOAT D3D11_FLOAT32_MAX = 3.402823466e+38f;
// MaxAnisotropy runs from 1 to this value and matters only to the anisotropic filters.
constexpr UINT D3D11_MAX_MAXANISOTROPY = 16;

// ComparisonFunc is read only with the COMPARISON_ filters (bit 0x80), and BorderColor only with
// the BORDER address mode. MinLOD and MaxLOD clamp the chosen level: 0 and D3D11_FLOAT32_MAX allow
// all levels.
struct D3D11_SAMPLER_DESC {
    D3D11_FILTER Filter;
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D11_COMPARISON_FUNC ComparisonFunc;
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    FLOAT MaxLOD;
};

// ---------------------------------------------------------------------------
// Output merger

enum D3D11_BLEND : UINT {
    // Values skip 12 and 13, so the set is not one contiguous range. The SRC1 factors read the
    // pixel shader's second output.
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,
};

// Each operation combines source and destination terms: SUBTRACT is src - dest and REV_SUBTRACT is
// dest - src.
enum D3D11_BLEND_OP : UINT {
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

// One bit per channel: ALL is 1 | 2 | 4 | 8 = 15, and RED | ALPHA (9) writes only those two
// channels.
enum D3D11_COLOR_WRITE_ENABLE : UINT {
    D3D11_COLOR_WRITE_ENABLE_RED = 1,
    D3D11_COLOR_WRITE_ENABLE_GREEN = 2,
    D3D11_COLOR_WRITE_ENABLE_BLUE = 4,
    D3D11_COLOR_WRITE_ENABLE_ALPHA = 8,
    D3D11_COLOR_WRITE_ENABLE_ALL = 15,
};

// Equals the literal size of D3D11_BLEND_DESC::RenderTarget; the two stay equal.
constexpr UINT D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;

// Colour (SrcBlend, DestBlend, BlendOp) and alpha (the ...Alpha fields) are set apart. For
// premultiplied alpha, as in WpeView's frames, the colour factors are usually ONE and
// INV_SRC_ALPHA.
struct D3D11_RENDER_TARGET_BLEND_DESC {
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    UINT8 RenderTargetWriteMask;
};

// With IndependentBlendEnable FALSE, Direct3D applies RenderTarget[0] to every bound target and
// ignores the other seven entries.
struct D3D11_BLEND_DESC {
    BOOL AlphaToCoverageEnable;
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};

// ZERO still runs the depth test but leaves the depth buffer unchanged.
enum D3D11_DEPTH_WRITE_MASK : UINT {
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,
};

// The _SAT operations clamp at 0 and at the largest stencil value, while INCR and DECR wrap: 255 +
// 1 becomes 0 with an 8-bit stencil.
enum D3D11_STENCIL_OP : UINT {
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8,
};

// All eight bits, since the masks are UINT8.
constexpr UINT8 D3D11_DEFAULT_STENCIL_READ_MASK = 0xff;
constexpr UINT8 D3D11_DEFAULT_STENCIL_WRITE_MASK = 0xff;

struct D3D11_DEPTH_STENCILOP_DESC {
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};

// FrontFace applies to triangles that count as front-facing under the rasterizer's
// FrontCounterClockwise, and BackFace to the rest; the two masks apply to both.
struct D3D11_DEPTH_STENCIL_DESC {
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};

// ---------------------------------------------------------------------------
// Slot counts

constexpr UINT D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
// The 14 constant-buffer slots above equal kConstantSlotsPerStage in Bytecode.h.
constexpr UINT D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
constexpr UINT D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
// The largest width or height of a 2D texture: 16384 texels.
constexpr UINT D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION = 16384;

// ---------------------------------------------------------------------------
// Interfaces

struct ID3D11Device;
// Incomplete types, passed only by pointer, such as the class-linkage argument of
// CreateVertexShader, which is commonly null.
struct ID3D11ClassLinkage;
struct ID3D11ClassInstance;
struct IDXGIAdapter;
struct IDXGIOutput;

// Bytes owned by the blob. CBlob in Blob.h returns a null pointer and size 0 for an empty blob, so
// the size is checked before the pointer is used.
struct ID3D10Blob : IUnknown {
    virtual LPVOID GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;
};
using ID3DBlob = ID3D10Blob;
using LPD3D10BLOB = ID3D10Blob*;

// Each device object can name the device that made it.
struct ID3D11DeviceChild : IUnknown {
    virtual void GetDevice(ID3D11Device** device) = 0;
};

struct ID3D11Resource : ID3D11DeviceChild {
    virtual void GetType(D3D11_RESOURCE_DIMENSION* resourceDimension) = 0;
};

struct ID3D11Buffer : ID3D11Resource {
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;
};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;
};

// A view names the resource it was created over.
struct ID3D11View : ID3D11DeviceChild {
    virtual void GetResource(ID3D11Resource** resource) = 0;
};

struct ID3D11ShaderResourceView : ID3D11View {
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;
};

struct ID3D11RenderTargetView : ID3D11View {
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;
};

struct ID3D11DepthStencilView : ID3D11View {
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;
};

// No methods beyond IUnknown and GetDevice; these are handles that are only passed back to the
// context's Set calls.
struct ID3D11VertexShader : ID3D11DeviceChild {};
struct ID3D11PixelShader : ID3D11DeviceChild {};
struct ID3D11InputLayout : ID3D11DeviceChild {};

struct ID3D11SamplerState : ID3D11DeviceChild {
    virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;
};

struct ID3D11BlendState : ID3D11DeviceChild {
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;
};

struct ID3D11DepthStencilState : ID3D11DeviceChild {
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;
};

struct ID3D11RasterizerState : ID3D11DeviceChild {
    virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;
};

struct ID3D11DeviceContext : ID3D11DeviceChild {
    // Input assembler.
    virtual void IASetInputLayout(ID3D11InputLayout* inputLayout) = 0;
    // strides and offsets are arrays of numBuffers byte counts, one for each buffer; an offset is
    // where vertex 0 begins.
    virtual void IASetVertexBuffers(UINT startSlot, UINT numBuffers,
                                    ID3D11Buffer* const* vertexBuffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    // offset is in bytes; Direct3D takes DXGI_FORMAT_R16_UINT or DXGI_FORMAT_R32_UINT here.
    virtual void IASetIndexBuffer(ID3D11Buffer* indexBuffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;

    // Vertex stage.
    virtual void VSSetShader(ID3D11VertexShader* vertexShader,
                             ID3D11ClassInstance* const* classInstances,
                             UINT numClassInstances) = 0;
    virtual void VSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                                      ID3D11Buffer* const* constantBuffers) = 0;
    virtual void VSSetShaderResources(UINT startSlot, UINT numViews,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void VSSetSamplers(UINT startSlot, UINT numSamplers,
                               ID3D11SamplerState* const* samplers) = 0;

    // Pixel stage.
    virtual void PSSetShader(ID3D11PixelShader* pixelShader,
                             ID3D11ClassInstance* const* classInstances,
                             UINT numClassInstances) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT numBuffers,
                                      ID3D11Buffer* const* constantBuffers) = 0;
    virtual void PSSetShaderResources(UINT startSlot, UINT numViews,
                                      ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT numSamplers,
                               ID3D11SamplerState* const* samplers) = 0;

    // Rasterizer.
    virtual void RSSetState(ID3D11RasterizerState* rasterizerState) = 0;
    virtual void RSSetViewports(UINT numViewports, const D3D11_VIEWPORT* viewports) = 0;

    // Output merger.
    virtual void OMSetRenderTargets(UINT numViews, ID3D11RenderTargetView* const* renderTargetViews,
                                    ID3D11DepthStencilView* depthStencilView) = 0;
    // blendFactor supplies the BLEND_FACTOR factors; sampleMask 0xffffffff enables every sample.
    virtual void OMSetBlendState(ID3D11BlendState* blendState, const FLOAT blendFactor[4],
                                 UINT sampleMask) = 0;
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* depthStencilState,
                                        UINT stencilRef) = 0;

    // Drawing.
    virtual void Draw(UINT vertexCount, UINT startVertexLocation) = 0;
    // baseVertexLocation is added to each index before the vertex is fetched: index 3 with base
    // 100 reads vertex 103.
    virtual void DrawIndexed(UINT indexCount, UINT startIndexLocation, INT baseVertexLocation) = 0;
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* renderTargetView,
                                       const FLOAT colorRGBA[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* depthStencilView, UINT clearFlags,
                                       FLOAT depth, UINT8 stencil) = 0;

    // Resource access.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType,
                        UINT mapFlags, D3D11_MAPPED_SUBRESOURCE* mappedResource) = 0;
    // Map and Unmap pair per subresource. A subresource index is mip + slice * MipLevels, so level
    // 2 of slice 1 in a 5-level texture is 2 + 1 * 5 = 7.
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    // A null dstBox updates the whole subresource; srcRowPitch is the byte distance between source
    // rows, as in D3D11_SUBRESOURCE_DATA.
    virtual void UpdateSubresource(ID3D11Resource* dstResource, UINT dstSubresource,
                                   const D3D11_BOX* dstBox, const void* srcData, UINT srcRowPitch,
                                   UINT srcDepthPitch) = 0;
    virtual void CopyResource(ID3D11Resource* dstResource, ID3D11Resource* srcResource) = 0;
    // Fills the lower levels of a view whose texture was created with
    // D3D11_RESOURCE_MISC_GENERATE_MIPS.
    virtual void GenerateMips(ID3D11ShaderResourceView* shaderResourceView) = 0;

    // Resets every binding and state on the context to its default.
    virtual void ClearState() = 0;
    virtual void Flush() = 0;
    virtual D3D11_DEVICE_CONTEXT_TYPE GetType() = 0;
    virtual UINT GetContextFlags() = 0;
};

// Create calls return an HRESULT and write the new object through their last pointer; the caller
// releases it.
struct ID3D11Device : IUnknown {
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc,
                                 const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Buffer** buffer) = 0;
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                    const D3D11_SUBRESOURCE_DATA* initialData,
                                    ID3D11Texture2D** texture2D) = 0;
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource,
                                             const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource,
                                           const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource,
                                           const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    // shaderBytecodeWithInputSignature is a vertex shader's blob. Its input table of semantic,
    // index and attribute location is what the element names are matched against.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* inputElementDescs,
                                      UINT numElements,
                                      const void* shaderBytecodeWithInputSignature,
                                      SIZE_T bytecodeLength, ID3D11InputLayout** inputLayout) = 0;
    // The bytes are what D3DCompile produced: the container that SerializeBytecode writes and
    // ParseBytecode reads.
    virtual HRESULT CreateVertexShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                                       ID3D11ClassLinkage* classLinkage,
                                       ID3D11VertexShader** vertexShader) = 0;
    virtual HRESULT CreatePixelShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                                      ID3D11ClassLinkage* classLinkage,
                                      ID3D11PixelShader** pixelShader) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* blendStateDesc,
                                     ID3D11BlendState** blendState) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* depthStencilDesc,
                                            ID3D11DepthStencilState** depthStencilState) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* rasterizerDesc,
                                          ID3D11RasterizerState** rasterizerState) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* samplerDesc,
                                       ID3D11SamplerState** samplerState) = 0;
    // formatSupport comes back as D3D11_FORMAT_SUPPORT bits.
    virtual HRESULT CheckFormatSupport(DXGI_FORMAT format, UINT* formatSupport) = 0;
    virtual HRESULT CheckFeatureSupport(D3D11_FEATURE feature, void* featureSupportData,
                                        UINT featureSupportDataSize) = 0;
    virtual D3D_FEATURE_LEVEL GetFeatureLevel() = 0;
    virtual UINT GetCreationFlags() = 0;
    virtual HRESULT GetDeviceRemovedReason() = 0;
    virtual void GetImmediateContext(ID3D11DeviceContext** immediateContext) = 0;
};

// ---------------------------------------------------------------------------
// DXGI

enum DXGI_USAGE_FLAGS : UINT {
    // Bits for DXGI_SWAP_CHAIN_DESC::BufferUsage, e.g. RENDER_TARGET_OUTPUT (0x20) for a back
    // buffer that is drawn into.
    DXGI_USAGE_SHADER_INPUT = 0x10,
    DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20,
    DXGI_USAGE_BACK_BUFFER = 0x40,
    DXGI_USAGE_SHARED = 0x80,
    DXGI_USAGE_READ_ONLY = 0x100,
    DXGI_USAGE_DISCARD_ON_PRESENT = 0x200,
    DXGI_USAGE_UNORDERED_ACCESS = 0x400,
};
using DXGI_USAGE = UINT;

// The value 2 is not used.
enum DXGI_SWAP_EFFECT : UINT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

// Bits for DXGI_SWAP_CHAIN_DESC::Flags.
enum DXGI_SWAP_CHAIN_FLAG : UINT {
    DXGI_SWAP_CHAIN_FLAG_NONPREROTATED = 1,
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_SWAP_CHAIN_FLAG_GDI_COMPATIBLE = 4,
};

enum DXGI_MODE_SCANLINE_ORDER : UINT {
    DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0,
    DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE = 1,
    DXGI_MODE_SCANLINE_ORDER_UPPER_FIELD_FIRST = 2,
    DXGI_MODE_SCANLINE_ORDER_LOWER_FIELD_FIRST = 3,
};

enum DXGI_MODE_SCALING : UINT {
    DXGI_MODE_SCALING_UNSPECIFIED = 0,
    DXGI_MODE_SCALING_CENTERED = 1,
    DXGI_MODE_SCALING_STRETCHED = 2,
};

// Bits for Present's flags argument.
constexpr UINT DXGI_PRESENT_TEST = 0x1;
constexpr UINT DXGI_PRESENT_DO_NOT_SEQUENCE = 0x2;
constexpr UINT DXGI_PRESENT_RESTART = 0x4;

// A refresh rate as a fraction: 60 Hz is 60/1, and 60000/1001 is about 59.94 Hz.
struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

// BufferDesc gives the back buffer's size and format; OutputWindow is the window drawn to, or null
// for a headless device.
struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

struct IDXGIObject : IUnknown {};

// Unlike ID3D11DeviceChild::GetDevice, this takes the identity of the interface to return, e.g.
// IID_ID3D11Device from the macros below.
struct IDXGIDeviceSubObject : IDXGIObject {
    virtual HRESULT GetDevice(REFIID riid, void** device) = 0;
};

struct IDXGIDevice : IDXGIObject {};

struct IDXGIDevice1 : IDXGIDevice {
    // Frames the device may queue ahead of the display: 1 to 16; 0 restores the default 3.
    virtual HRESULT SetMaximumFrameLatency(UINT maxLatency) = 0;
    // Reads back the value set through SetMaximumFrameLatency.
    virtual HRESULT GetMaximumFrameLatency(UINT* maxLatency) = 0;
};

// A syncInterval of 0 shows the frame at once and 1 waits for the next vertical blank. GetBuffer
// with index 0 and IID_ID3D11Texture2D gives the back buffer as a texture, over which a
// render-target view is made.
struct IDXGISwapChain : IDXGIDeviceSubObject {
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
};

// ---------------------------------------------------------------------------
// Interface identities

LUMA_DECLARE_IID(ID3D10Blob, 0x8ba5fb08, 0x5195, 0x40e2, 0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01,
                 0x02)
LUMA_DECLARE_IID(ID3D11DeviceChild, 0x1841e5c8, 0x16b0, 0x489b, 0xbc, 0xc8, 0x44, 0xcf, 0xb0, 0xd5,
                 0xde, 0xae)
LUMA_DECLARE_IID(ID3D11Resource, 0xdc8e63f3, 0xd12b, 0x4952, 0xb4, 0x7b, 0x5e, 0x45, 0x02, 0x6a,
                 0x86, 0x2d)
LUMA_DECLARE_IID(ID3D11Buffer, 0x48570b85, 0xd1ee, 0x4fcd, 0xa2, 0x50, 0xeb, 0x35, 0x07, 0x22, 0xb0,
                 0x37)
LUMA_DECLARE_IID(ID3D11Texture2D, 0x6f15aaf2, 0xd208, 0x4e89, 0x9a, 0xb4, 0x48, 0x95, 0x35, 0xd3,
                 0x4f, 0x9c)
LUMA_DECLARE_IID(ID3D11View, 0x839d1216, 0xbb2e, 0x412b, 0xb7, 0xf4, 0xa9, 0xdb, 0xeb, 0xe0, 0x8e,
                 0xd1)
LUMA_DECLARE_IID(ID3D11ShaderResourceView, 0xb0e06fe0, 0x8192, 0x4e1a, 0xb1, 0xca, 0x36, 0xd7, 0x41,
                 0x47, 0x10, 0xb2)
LUMA_DECLARE_IID(ID3D11RenderTargetView, 0xdfdba067, 0x0b8d, 0x4865, 0x87, 0x5b, 0xd7, 0xb4, 0x51,
                 0x6c, 0xc1, 0x64)
LUMA_DECLARE_IID(ID3D11DepthStencilView, 0x9fdac92a, 0x1876, 0x48c3, 0xaf, 0xad, 0x25, 0xb9, 0x4f,
                 0x84, 0xa9, 0xb6)
LUMA_DECLARE_IID(ID3D11VertexShader, 0x3b301d64, 0xd678, 0x4289, 0x88, 0x97, 0x22, 0xf8, 0x92, 0x8b,
                 0x72, 0xf3)
LUMA_DECLARE_IID(ID3D11PixelShader, 0xea82e40d, 0x51dc, 0x4f33, 0x93, 0xd4, 0xdb, 0x7c, 0x91, 0x25,
                 0xae, 0x8c)
LUMA_DECLARE_IID(ID3D11InputLayout, 0xe4819ddc, 0x4cf0, 0x4025, 0xbd, 0x26, 0x5d, 0xe8, 0x2a, 0x3e,
                 0x07, 0xb7)
LUMA_DECLARE_IID(ID3D11SamplerState, 0xda6fea51, 0x564c, 0x4487, 0x98, 0x10, 0xf0, 0xd0, 0xf9, 0xb4,
                 0xe3, 0xa5)
LUMA_DECLARE_IID(ID3D11BlendState, 0x75b68faa, 0x347d, 0x4159, 0x8f, 0x45, 0xa0, 0x64, 0x0f, 0x01,
                 0xcd, 0x9a)
LUMA_DECLARE_IID(ID3D11DepthStencilState, 0x03823efb, 0x8d8f, 0x4e1c, 0x9a, 0xa2, 0xf6, 0x4b, 0xb2,
                 0xcb, 0xfd, 0xf1)
LUMA_DECLARE_IID(ID3D11RasterizerState, 0x9bb4ab81, 0xab1a, 0x4d8f, 0xb5, 0x06, 0xfc, 0x04, 0x20,
                 0x0b, 0x6e, 0xe7)
LUMA_DECLARE_IID(ID3D11DeviceContext, 0xc0bfa96c, 0xe089, 0x44fb, 0x8e, 0xaf, 0x26, 0xf8, 0x79,
                 0x61, 0x90, 0xda)
LUMA_DECLARE_IID(ID3D11Device, 0xdb6f6ddb, 0xac77, 0x4e88, 0x82, 0x53, 0x81, 0x9d, 0xf9, 0xbb, 0xf1,
                 0x40)
LUMA_DECLARE_IID(IDXGIObject, 0xaec22fb8, 0x76f3, 0x4639, 0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a,
                 0x2e)
LUMA_DECLARE_IID(IDXGIDeviceSubObject, 0x3d3e0379, 0xf9de, 0x4d58, 0xbb, 0x6c, 0x18, 0xd6, 0x29,
                 0x92, 0xf1, 0xa6)
LUMA_DECLARE_IID(IDXGIDevice, 0x54ec77fa, 0x1377, 0x44e6, 0x8c, 0x32, 0x88, 0xfd, 0x5f, 0x44, 0xc8,
                 0x4c)
LUMA_DECLARE_IID(IDXGIDevice1, 0x77db970f, 0x6276, 0x48ba, 0xba, 0x28, 0x07, 0x01, 0x43, 0xb4, 0x39,
                 0x2c)
LUMA_DECLARE_IID(IDXGISwapChain, 0x310d36a0, 0xd2e7, 0x4c0a, 0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8,
                 0x88, 0x6a)

#define IID_ID3D11Texture2D __uuidof(ID3D11Texture2D)
#define IID_ID3D11Resource __uuidof(ID3D11Resource)
#define IID_ID3D11Device __uuidof(ID3D11Device)
#define IID_IDXGIDevice1 __uuidof(IDXGIDevice1)

// ---------------------------------------------------------------------------
// Entry points

// A device over a surfaceless EGL display: no window, for tests and tools.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext);

// A device and the swap chain of swapChainDesc->OutputWindow (a window of the win32
// layer, drawn through EGL on its X11 window). A null OutputWindow gives a headless
// device whose swap chain presents nowhere.
HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                      HMODULE software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels,
                                      UINT sdkVersion, const DXGI_SWAP_CHAIN_DESC* swapChainDesc,
                                      IDXGISwapChain** swapChain, ID3D11Device** device,
                                      D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext);
