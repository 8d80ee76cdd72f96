/*
 * Compiles the basic effect's vertex and pixel shader variants from one embedded HLSL text,
 * turning each variant's index into feature flags that become preprocessor macros. VertexShader
 * and PixelShader each pass one slot from their own function-local static array, the variant's
 * features, the entry point and the target profile to Compile. Compile runs the compiler at most
 * once per slot and returns a pointer-and-length view of the slot's blob. Lit variants transform
 * normals into world space and light either in VSMain or, with PER_PIXEL, in PSMain. The fog
 * factor travels in Specular.w, and PSMain blends toward FogColor scaled by alpha.
 */
#include "drawing/toolkit/BasicEffectShaders.h"

#include <iostream>
#include <mutex>
#include <string>

#include "d3d11/D3DCompiler.h"
#include "drawing/toolkit/PlatformHelpers.h"

namespace DirectX::BasicEffectShaders {

namespace {

// Register b0 matches the effect's 416-byte constant block; matrices are stored
// as rows, and a position is transformed by dotting it with each stored row.
constexpr char kSource[] = R"(
cbuffer Parameters : register(b0)
{
    float4 DiffuseColor;
    float4 EmissiveColor;
    float4 SpecularColorAndPower;
    float4 LightDirection[3];
    float4 LightDiffuseColor[3];
    float4 LightSpecularColor[3];
    float4 EyePosition;
    float4 FogColor;
    float4 FogVector;
    float4 World[4];
    float4 WorldInverseTranspose[3];
    float4 WorldViewProj[4];
};

Texture2D<float4> Texture : register(t0);
SamplerState Sampler : register(s0);

struct VSInput
{
    float4 Position : SV_Position;
#if NORMALS
    float3 Normal : NORMAL;
#endif
#if TEXTURE
    float2 TexCoord : TEXCOORD0;
#endif
#if VERTEX_COLOR
    float4 Color : COLOR;
#endif
};

struct VSOutput
{
    float4 Diffuse : COLOR0;
    float4 Specular : COLOR1;   // w: fog factor
    float2 TexCoord : TEXCOORD0;
    float3 PositionWS : TEXCOORD1;
    float3 NormalWS : TEXCOORD2;
    float4 PositionPS : SV_Position;
};

void ComputeLights(float3 eyeVector, float3 normal, int count, out float3 diffuse,
                   out float3 specular)
{
    diffuse = float3(0, 0, 0);
    specular = float3(0, 0, 0);
    for (int i = 0; i < count; i++)
    {
        float3 toLight = -LightDirection[i].xyz;
        float facing = dot(normal, toLight);
        float3 halfVector = normalize(eyeVector + toLight);
        float highlight = facing > 0 ? pow(max(dot(normal, halfVector), 0), SpecularColorAndPower.w) : 0;
        diffuse += max(facing, 0) * LightDiffuseColor[i].xyz;
        specular += highlight * LightSpecularColor[i].xyz;
    }
}

VSOutput VSMain(VSInput vin)
{
    VSOutput vout;
    float4 pos = vin.Position;
    vout.PositionPS = float4(dot(pos, WorldViewProj[0]), dot(pos, WorldViewProj[1]),
                             dot(pos, WorldViewProj[2]), dot(pos, WorldViewProj[3]));
    vout.Diffuse = DiffuseColor;
    vout.Specular = float4(0, 0, 0, 0);
    vout.TexCoord = float2(0, 0);
    vout.PositionWS = float3(0, 0, 0);
    vout.NormalWS = float3(0, 0, 1);
#if FOG
    vout.Specular.w = saturate(dot(pos, FogVector));
#endif
#if NORMALS
    float3 positionWS = float3(dot(pos, World[0]), dot(pos, World[1]), dot(pos, World[2]));
    float3 normalWS = normalize(float3(dot(vin.Normal, WorldInverseTranspose[0].xyz),
                                       dot(vin.Normal, WorldInverseTranspose[1].xyz),
                                       dot(vin.Normal, WorldInverseTranspose[2].xyz)));
#if PER_PIXEL
    vout.PositionWS = positionWS;
    vout.NormalWS = normalWS;
    vout.Diffuse = float4(1, 1, 1, DiffuseColor.a);
#else
    float3 diffuse;
    float3 specular;
    ComputeLights(normalize(EyePosition.xyz - positionWS), normalWS, LIGHTS, diffuse, specular);
    vout.Diffuse = float4(diffuse * DiffuseColor.rgb + EmissiveColor.rgb, DiffuseColor.a);
    vout.Specular.rgb = specular * SpecularColorAndPower.rgb;
#endif
#endif
#if TEXTURE
    vout.TexCoord = vin.TexCoord;
#endif
#if VERTEX_COLOR
    vout.Diffuse *= vin.Color;
#endif
    return vout;
}

float4 PSMain(VSOutput pin) : SV_Target0
{
    float4 color = pin.Diffuse;
#if TEXTURE
    color *= Texture.Sample(Sampler, pin.TexCoord);
#endif
#if PER_PIXEL
    float3 diffuse;
    float3 specular;
    float3 normal = normalize(pin.NormalWS);
    ComputeLights(normalize(EyePosition.xyz - pin.PositionWS), normal, 3, diffuse, specular);
    color.rgb *= diffuse * DiffuseColor.rgb + EmissiveColor.rgb;
    color.rgb += specular * SpecularColorAndPower.rgb * color.a;
#elif VERTEX_LIT
    color.rgb += pin.Specular.rgb * color.a;
#endif
#if FOG
    color.rgb = lerp(color.rgb, FogColor.rgb * color.a, pin.Specular.w);
#endif
    return color;
}
)";

// Feature switches for one variant; Compile turns each bool into a "0" or "1" macro and lights
// into the LIGHTS count, so every field reaches the HLSL preprocessor.
struct Features {
    bool normals = false;
    bool texture = false;
    bool vertexColor = false;
    bool fog = false;
    // The count the vertex light loop runs over; it stays 0 for the unlit indices, where the
    // NORMALS block that reads LIGHTS is compiled out.
    int lights = 0;
    bool perPixel = false;
    // perPixel moves lighting into PSMain; vertexLit is set only by PixelFeatures and only makes
    // PSMain add the interpolated specular colour.
    bool vertexLit = false;
};

// Indices 0 to 7 are unlit and read as three bits: bit 0 clear means fog, bit 1 vertex colour, bit
// 2 texture, so index 5 gives no fog, no vertex colour and a texture.
Features VertexFeatures(int index) {
    Features f;
    if (index < 8) {
        f.fog = index % 2 == 0;
        f.vertexColor = (index & 2) != 0;
        f.texture = (index & 4) != 0;
        return f;
    }
    // Lit shaders: three vertex lights, one vertex light, per-pixel; fog always.
    int group = (index - 8) / 4;
    // From index 8, each run of four shares a lighting mode and k's two bits pick vertex colour
    // and texture; index 13 gives group 1 and k 1, so one vertex light, vertex colour, no texture
    // and fog.
    int k = (index - 8) % 4;
    f.normals = true;
    f.fog = true;
    f.vertexColor = (k & 1) != 0;
    f.texture = (k & 2) != 0;
    // The per-pixel group also gets 3, though its VSMain skips the light loop and PSMain passes
    // its own count of 3.
    f.lights = group == 1 ? 1 : 3;
    f.perPixel = group == 2;
    return f;
}

// Indices 8 and 9 are per-pixel with fog, 9 adding a texture; below 8, bit 0 clear means fog, bit
// 1 texture and 4 or more vertex lighting, so index 6 is fogged, textured and vertex-lit.
Features PixelFeatures(int index) {
    Features f;
    if (index >= 8) {
        f.perPixel = true;
        f.fog = true;
        f.texture = index == 9;
        return f;
    }
    f.fog = index % 2 == 0;
    f.texture = (index & 2) != 0;
    f.vertexLit = index >= 4;
    return f;
}

// One slot per shader index; its once_flag guards the single successful compile, after which blob
// holds the bytecode every later call returns.
struct CompiledShader {
    std::once_flag once;
    ID3DBlob* blob = nullptr;  // kept for the life of the process
};

// Each call returns a view of the same blob for a slot, so callers may keep the pointer across
// calls. Each slot has its own flag, so different variants can compile at the same time on
// different threads.
Bytecode Compile(CompiledShader& shader, const Features& f, const char* entry, const char* target) {
    HRESULT result = S_OK;
    std::call_once(shader.once, [&] {
        // Kept in a named string so the LIGHTS macro's text stays alive until D3DCompile returns.
        std::string lights = std::to_string(f.lights);
        // The null pair ends the macro list.
        const D3D_SHADER_MACRO defines[] = {{"NORMALS", f.normals ? "1" : "0"},
                                            {"TEXTURE", f.texture ? "1" : "0"},
                                            {"VERTEX_COLOR", f.vertexColor ? "1" : "0"},
                                            {"FOG", f.fog ? "1" : "0"},
                                            {"LIGHTS", lights.c_str()},
                                            {"PER_PIXEL", f.perPixel ? "1" : "0"},
                                            {"VERTEX_LIT", f.vertexLit ? "1" : "0"},
                                            {nullptr, nullptr}};
        ID3DBlob* errors = nullptr;
        // The length leaves out kSource's terminating null character.
        result = D3DCompile(kSource, sizeof(kSource) - 1, "BasicEffect.hlsl", defines, nullptr,
                            entry, target, 0, 0, &shader.blob, &errors);
        // Messages are printed whenever an error blob comes back, before the result is checked, so
        // warnings from a successful compile also reach stderr.
        if (errors) {
            std::cerr << static_cast<const char*>(errors->GetBufferPointer()) << std::endl;
            errors->Release();
        }
        // A failure leaves the flag unset, so the next call compiles again.
        ThrowIfFailed(result);
    });
    // Reached only after a compile that succeeded in this call or an earlier one, since a failure
    // leaves call_once by exception.
    return {shader.blob->GetBufferPointer(), shader.blob->GetBufferSize()};
}

}  // namespace

// The index is a raw array subscript, so it must lie in 0 to VertexShaderCount minus 1; the array
// is built on the first call with every blob null.
Bytecode VertexShader(int index) {
    static CompiledShader shaders[VertexShaderCount];
    return Compile(shaders[index], VertexFeatures(index), "VSMain", "vs_4_0");
}

// As VertexShader, with PSMain, ps_4_0 and an index below PixelShaderCount.
Bytecode PixelShader(int index) {
    static CompiledShader shaders[PixelShaderCount];
    return Compile(shaders[index], PixelFeatures(index), "PSMain", "ps_4_0");
}

}  // namespace DirectX::BasicEffectShaders
