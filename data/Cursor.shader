// Dwell cursor: the state's image with a ring that fills clockwise from the top
// as the dwell progresses (progress in radians, 0 to 6.28).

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

cbuffer CursorConstants : register(b1)
{
    float progress;
};

Texture2D cursorImage : register(t2);
SamplerState cursorSampler : register(s0);

struct VSInput
{
    float3 position : POSITION;
    float2 uv : TEXCOORD;
};

struct VSOutput
{
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VSOutput VShader(VSInput input)
{
    VSOutput output;
    output.position = mul(float4(input.position, 1.0), worldViewProj);
    output.uv = input.uv;
    return output;
}

static const float TWO_PI = 6.2831853;

float4 PShader(VSOutput input) : SV_Target
{
    float4 image = cursorImage.Sample(cursorSampler, input.uv);

    float2 p = input.uv - 0.5;
    float radius = length(p);
    // Angle from the top, growing clockwise as seen on the quad.
    float angle = atan2(p.x, -p.y);
    if (angle < 0.0)
        angle += TWO_PI;
    float inRing = step(0.36, radius) * step(radius, 0.48);
    float filled = step(angle, progress) * step(0.001, progress);
    float4 ring = float4(0.35, 0.85, 1.0, inRing * lerp(0.25, 1.0, filled));

    // The image stays on top of the ring.
    float alpha = image.a + ring.a * (1.0 - image.a);
    float3 rgb = alpha > 0.0 ? (image.rgb * image.a + ring.rgb * ring.a * (1.0 - image.a)) / alpha
                             : float3(0.0, 0.0, 0.0);
    return float4(rgb, alpha);
}
