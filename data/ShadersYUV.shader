// Video mesh: NV12 planes (limited-range BT.709) mapped onto the inside-out
// sphere according to the display format.
//
// Display formats (the value written by the application):
//   0  360° mono, equirectangular
//   1  360° stereo side by side, left eye on the left half
//   2  180° stereo over-under, left eye on top
//   3  180° stereo side by side, left eye on the left half
//   5  360° stereo over-under, left eye on top
// Any other value is drawn as format 0. The picture's centre lies straight
// ahead of the wearer (-z); a 180° picture covers the front half only.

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

Texture2D lumaPlane : register(t3);
Texture2D chromaPlane : register(t4);
SamplerState planeSampler : register(s0);

struct VSOutput
{
    float4 position : SV_Position;
    float3 direction : TEXCOORD0;
};

VSOutput VShader(float3 position : POSITION)
{
    VSOutput output;
    output.position = mul(float4(position, 1.0), worldViewProj);
    output.direction = position;
    return output;
}

static const float PI = 3.14159265;

// The planes have one level; sampling it explicitly keeps the longitude seam behind the
// wearer (where u jumps from 1 to 0) and the branches below free of derivatives.
float3 Nv12ToRgb(float2 uv)
{
    float y = (lumaPlane.SampleLevel(planeSampler, uv, 0).r - 16.0 / 255.0) * (255.0 / 219.0);
    float2 c = (chromaPlane.SampleLevel(planeSampler, uv, 0).rg - 128.0 / 255.0) * (255.0 / 224.0);
    float3 rgb = float3(y + 1.5748 * c.y,
                        y - 0.1873 * c.x - 0.4681 * c.y,
                        y + 1.8556 * c.x);
    return saturate(rgb);
}

float4 Backdrop(float3 direction)
{
    // A quiet grey dome, a little lighter above the horizon.
    float shade = 0.16 + 0.06 * saturate(direction.y * 0.5 + 0.5);
    return float4(shade, shade, shade + 0.01, 1.0);
}

float4 PShader(VSOutput input) : SV_Target
{
    float3 d = normalize(input.direction);
    if (background != 0)
        return Backdrop(d);

    // Longitude 0 straight ahead, growing to the right; latitude growing upwards.
    float longitude = atan2(d.x, -d.z);
    float latitude = asin(clamp(d.y, -1.0, 1.0));
    float v = 0.5 - latitude / PI;
    float half180 = 0.5 + longitude / PI;
    float u360 = 0.5 + longitude / (2.0 * PI);
    float eyeOffset = eye != 0 ? 0.5 : 0.0;

    float2 uv;
    bool front = abs(longitude) <= PI * 0.5;
    if (displayFormat == 1)
        uv = float2(u360 * 0.5 + eyeOffset, v);
    else if (displayFormat == 2)
        uv = float2(half180, v * 0.5 + eyeOffset);
    else if (displayFormat == 3)
        uv = float2(half180 * 0.5 + eyeOffset, v);
    else if (displayFormat == 5)
        uv = float2(u360, v * 0.5 + eyeOffset);
    else
        uv = float2(u360, v);

    if ((displayFormat == 2 || displayFormat == 3) && !front)
        return float4(0.0, 0.0, 0.0, 1.0);
    return float4(Nv12ToRgb(uv), 1.0);
}
