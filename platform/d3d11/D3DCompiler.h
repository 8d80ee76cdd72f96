#pragma once
// The HLSL compiler: source to bytecode for the device's CreateVertexShader,
// CreatePixelShader and CreateInputLayout. HLSL goes through glslang to SPIR-V and
// through SPIRV-Cross to GLSL 4.50; the bytecode blob carries that GLSL with the
// shader's input signature and its register bindings.

#include "d3d11/D3D11.h"

struct D3D_SHADER_MACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

enum D3D_INCLUDE_TYPE : UINT {
    D3D_INCLUDE_LOCAL = 0,
    D3D_INCLUDE_SYSTEM = 1,
};

struct ID3DInclude {
    virtual HRESULT Open(D3D_INCLUDE_TYPE includeType, LPCSTR fileName, LPCVOID parentData,
                         LPCVOID* data, UINT* bytes) = 0;
    virtual HRESULT Close(LPCVOID data) = 0;

protected:
    ~ID3DInclude() = default;
};

// Includes resolved relative to the including file's folder.
#define D3D_COMPILE_STANDARD_FILE_INCLUDE (reinterpret_cast<ID3DInclude*>(static_cast<UINT_PTR>(1)))

constexpr UINT D3DCOMPILE_DEBUG = 1u << 0;
constexpr UINT D3DCOMPILE_SKIP_VALIDATION = 1u << 1;
constexpr UINT D3DCOMPILE_SKIP_OPTIMIZATION = 1u << 2;
constexpr UINT D3DCOMPILE_PACK_MATRIX_ROW_MAJOR = 1u << 3;
constexpr UINT D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR = 1u << 4;
constexpr UINT D3DCOMPILE_PARTIAL_PRECISION = 1u << 5;
constexpr UINT D3DCOMPILE_FORCE_VS_SOFTWARE_NO_OPT = 1u << 6;
constexpr UINT D3DCOMPILE_FORCE_PS_SOFTWARE_NO_OPT = 1u << 7;
constexpr UINT D3DCOMPILE_NO_PRESHADER = 1u << 8;
constexpr UINT D3DCOMPILE_AVOID_FLOW_CONTROL = 1u << 9;
constexpr UINT D3DCOMPILE_PREFER_FLOW_CONTROL = 1u << 10;
constexpr UINT D3DCOMPILE_ENABLE_STRICTNESS = 1u << 11;
constexpr UINT D3DCOMPILE_ENABLE_BACKWARDS_COMPATIBILITY = 1u << 12;
constexpr UINT D3DCOMPILE_IEEE_STRICTNESS = 1u << 13;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL0 = 1u << 14;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL1 = 0;
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL2 = (1u << 14) | (1u << 15);
constexpr UINT D3DCOMPILE_OPTIMIZATION_LEVEL3 = 1u << 15;
constexpr UINT D3DCOMPILE_WARNINGS_ARE_ERRORS = 1u << 18;
constexpr UINT D3DCOMPILE_RESOURCES_MAY_ALIAS = 1u << 19;
constexpr UINT D3DCOMPILE_ALL_RESOURCES_BOUND = 1u << 21;

// Profiles: vs_4_0, vs_4_1, vs_5_0, ps_4_0, ps_4_1, ps_5_0. A file that cannot be
// read gives HRESULT_FROM_WIN32 of the reason with no message: ERROR_FILE_NOT_FOUND
// when it is missing, ERROR_ACCESS_DENIED for a folder, ERROR_BAD_FILE_TYPE for
// anything else that is no regular file (a FIFO is never waited on). A compilation
// error gives E_FAIL and the compiler's message text (NUL-terminated) in *errorMsgs.
HRESULT D3DCompileFromFile(LPCWSTR fileName, const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                           LPCSTR entrypoint, LPCSTR target, UINT flags1, UINT flags2,
                           ID3DBlob** code, ID3DBlob** errorMsgs);

HRESULT D3DCompile(LPCVOID srcData, SIZE_T srcDataSize, LPCSTR sourceName,
                   const D3D_SHADER_MACRO* defines, ID3DInclude* include, LPCSTR entrypoint,
                   LPCSTR target, UINT flags1, UINT flags2, ID3DBlob** code, ID3DBlob** errorMsgs);
