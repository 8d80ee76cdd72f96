// Backing plate of the control panel: a translucent dark plate with soft edges,
// standing behind the page quad.

cbuffer PanelConstants : register(b0)
{
    row_major float4x4 panelWorldViewProj;
    row_major float4x4 panelWorld;
    int displayFormat;
    int eye;
    int one;
    int background;
};

struct VSInput
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
};

struct VSOutput
{
    float4 position : SV_Position;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
};

VSOutput VShader(VSInput input)
{
    VSOutput output;
    output.position = mul(float4(input.position, 1.0), panelWorldViewProj);
    output.color = input.color;
    output.uv = input.uv;
    return output;
}

float4 PShader(VSOutput input) : SV_Target
{
    // Distance to the nearest edge, 0 at the border and 0.5 in the middle.
    float2 edge = min(input.uv, 1.0 - input.uv);
    float fade = saturate(min(edge.x, edge.y) * 20.0);
    // The vertex colour only tints the plate faintly.
    float3 plate = lerp(float3(0.07, 0.08, 0.10), input.color.rgb, 0.05);
    return float4(plate, 0.65 * fade);
}
