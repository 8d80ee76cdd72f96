// Plain position-only programs; the renderer takes the mesh input layout's
// signature from this vertex program.

cbuffer VideoConstants : register(b0)
{
    row_major float4x4 worldViewProj;
    int displayFormat;
    int eye;
    int one;
    int background;
    float3 gaze;
    float pad;
};

float4 VShader(float3 position : POSITION) : SV_Position
{
    return mul(float4(position, 1.0), worldViewProj);
}

float4 PShader(float4 position : SV_Position) : SV_Target
{
    return float4(1.0, 1.0, 1.0, 1.0);
}
