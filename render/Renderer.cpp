/*
 * Sets up the Direct3D 11 device and window swap chain, then loads the mesh, cursor textures,
 * sampler, blend state and shader programs, picks a headset device and renders each frame. Init
 * must run first: it creates the device and, only if that succeeds, InitResources builds
 * everything else in order, ending with the headset choice and the panel batch. Render binds newly
 * supplied video planes, lets the active headset draw, then draws the desktop page into the back
 * buffer and presents. Pixel shader slot 2 holds the cursor image, slots 3 and 4 the video luma
 * and chroma planes, and pixel constant slot 1 the cursor constants.
 */
#include "render/Renderer.h"

#include <cfloat>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "core/Helpers.h"
#include "d3d11/D3DCompiler.h"
#include "drawing/ObjModel.h"
#include "setupapi/SetupApi.h"
#include "win32/Kernel.h"
#include "win32/User.h"

using Microsoft::WRL::ComPtr;

namespace {

// Compiles one entry point of a shader file; a failure leaves `bytecode` empty and
// writes the failure text with the compiler's message.
void CompileShader(const wchar_t* file, const char* entryPoint, const char* profile,
                   const char* failureText, ComPtr<ID3DBlob>& bytecode) {
    ComPtr<ID3DBlob> errors;
    // Flags 0 means no debug information. ReleaseAndGetAddressOf drops any bytecode the target
    // held before, so a reused ComPtr never keeps an earlier program.
    HRESULT hr = D3DCompileFromFile(file, nullptr, nullptr, entryPoint, profile, 0, 0,
                                    bytecode.ReleaseAndGetAddressOf(), errors.GetAddressOf());
    if (SUCCEEDED(hr)) return;
    std::cerr << failureText;
    if (errors) {
        std::cerr << std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                 errors->GetBufferSize()).c_str();  // the text before its NUL
    } else {
        // No message: the file is missing or unreadable.
        std::cerr << "cannot compile " << WideToUtf8(file) << " (HResult " << hr << ")";
    }
    std::cerr << std::endl;
    // Cleared on failure so callers only test the pointer to know whether this entry point
    // compiled.
    bytecode.Reset();
}

// The bytecode of one shader file's "VShader" and "PShader".
struct ProgramPair {
    ComPtr<ID3DBlob> vertex;
    ComPtr<ID3DBlob> pixel;
};

// Compiles both entry points with the profiles of the device's feature level.
ProgramPair CompileFile(D3D_FEATURE_LEVEL level, const wchar_t* file, const char* vertexFailure,
                        const char* pixelFailure) {
    // Feature level 11_0 and above gets shader model 5 profiles, anything lower model 4: a 10_1
    // device compiles with "vs_4_0" and "ps_4_0".
    const bool shaderModel5 = level >= D3D_FEATURE_LEVEL_11_0;
    ProgramPair pair;
    CompileShader(file, "VShader", shaderModel5 ? "vs_5_0" : "vs_4_0", vertexFailure, pair.vertex);
    CompileShader(file, "PShader", shaderModel5 ? "ps_5_0" : "ps_4_0", pixelFailure, pair.pixel);
    return pair;
}

// Creates the programs that compiled; a null context leaves a failed creation unreported.
void CreatePrograms(ID3D11Device* device, const ProgramPair& pair,
                    ComPtr<ID3D11VertexShader>& vertexShader, const char* vertexContext,
                    ComPtr<ID3D11PixelShader>& pixelShader, const char* pixelContext) {
    // An entry point that failed to compile leaves the matching shader as it was, null on first
    // load.
    if (pair.vertex) {
        HRESULT hr = device->CreateVertexShader(pair.vertex->GetBufferPointer(),
                                                pair.vertex->GetBufferSize(), nullptr,
                                                vertexShader.ReleaseAndGetAddressOf());
        if (vertexContext) CheckHResult(hr, vertexContext);
    }
    if (pair.pixel) {
        HRESULT hr =
            device->CreatePixelShader(pair.pixel->GetBufferPointer(), pair.pixel->GetBufferSize(),
                                      nullptr, pixelShader.ReleaseAndGetAddressOf());
        if (pixelContext) CheckHResult(hr, pixelContext);
    }
}

// An input layout of per-vertex elements packed one after the other, matched against the
// vertex program's input signature.
void CreateLayout(ID3D11Device* device, const ProgramPair& pair,
                  std::initializer_list<std::pair<const char*, DXGI_FORMAT>> elements,
                  ComPtr<ID3D11InputLayout>& layout, const char* context) {
    if (!pair.vertex) return;
    std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
    // Each element uses semantic index 0 and slot 0, and APPEND_ALIGNED places it right after the
    // one before: POSITION then TEXCOORD lands at offsets 0 and 12, a 20-byte vertex.
    for (const auto& [semantic, format] : elements) {
        descs.push_back(
            {semantic, 0, format, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0});
    }
    // Creation fails if a semantic is missing from the vertex program's input signature.
    CheckHResult(device->CreateInputLayout(
                     descs.data(), static_cast<UINT>(descs.size()), pair.vertex->GetBufferPointer(),
                     pair.vertex->GetBufferSize(), layout.ReleaseAndGetAddressOf()),
                 context);
}

}  // namespace

CRenderer::CRenderer(ISystem* parent) : CDrawingBase("Renderer", parent) {}

CRenderer::~CRenderer() {
    // DXGI requires a swap chain to leave fullscreen before it is released.
    if (m_swapChain) m_swapChain->SetFullscreenState(FALSE, nullptr);
    // The headset devices, members of this class, go next; the base's Direct3D objects
    // only after them.
    ReleaseSceneObjects();
}

void CRenderer::Init(HWND window) {
    // Either cast yields null when the parent does not implement that interface; a null
    // m_desktopApp makes Render skip the desktop page.
    m_app = dynamic_cast<IHeadsetApplication*>(parent);
    m_desktopApp = dynamic_cast<IRendererApplication*>(parent);

    DXGI_SWAP_CHAIN_DESC desc{};
    desc.BufferDesc.Width = static_cast<UINT>(g_WindowWidth);
    desc.BufferDesc.Height = static_cast<UINT>(g_WindowHeight);
    desc.BufferDesc.RefreshRate = {0, 0};
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.BufferDesc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    desc.BufferDesc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
    // Four samples per pixel on a single discard-mode buffer; the render target view made below
    // targets this multisampled buffer.
    desc.SampleDesc.Count = 4;
    desc.SampleDesc.Quality = 0;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 1;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

    HRESULT hr = D3D11CreateDeviceAndSwapChain(
        nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &desc,
        m_swapChain.ReleaseAndGetAddressOf(), m_device.ReleaseAndGetAddressOf(), nullptr,
        m_context.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) {
        ComPtr<ID3D11Texture2D> backBuffer;
        m_swapChain->GetBuffer(0, IID_PPV_ARGS(backBuffer.GetAddressOf()));
        m_device->CreateRenderTargetView(backBuffer.Get(), nullptr,
                                         m_backBufferView.ReleaseAndGetAddressOf());
        ID3D11RenderTargetView* target = m_backBufferView.Get();
        m_context->OMSetRenderTargets(1, &target, nullptr);
    }
    // Without a device nothing else can be made; the renderer stays inert and the
    // frame's Render does nothing.
    if (!CheckHResult(hr, "Failed to create D3D Device") || !m_device || !m_context) return;

    InitResources();
}

void CRenderer::InitResources() {
    // The feature level picks the shader profiles in LoadShaders, so it is read before any
    // compile; the threading caps are only logged.
    m_featureLevel = m_device->GetFeatureLevel();
    D3D11_FEATURE_DATA_THREADING threading{};
    if (SUCCEEDED(m_device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading,
                                                sizeof(threading)))) {
        m_concurrentCreates = threading.DriverConcurrentCreates;
        m_commandLists = threading.DriverCommandLists;
    }
    LogDeviceCaps();

    // No depth buffer is bound for the desktop pass.
    D3D11_VIEWPORT viewport{
        0.0f, 0.0f, static_cast<float>(g_WindowWidth), static_cast<float>(g_WindowHeight),
        0.0f, 0.0f};
    m_context->RSSetViewports(1, &viewport);

    {
        ObjModel model;
        LoadObjModel(model);
        D3D11_BUFFER_DESC meshDesc{};
        // One vertex per triangle corner, unindexed. An empty model gives a zero-size description,
        // which buffer creation refuses; the count is then set to 0 because no buffer exists.
        meshDesc.ByteWidth = static_cast<UINT>(kMeshVertexStride * model.triangleVertices.size());
        meshDesc.Usage = D3D11_USAGE_DEFAULT;
        meshDesc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        meshDesc.CPUAccessFlags = 0;
        D3D11_SUBRESOURCE_DATA meshData{};
        meshData.pSysMem = model.triangleVertices.data();
        CheckHResult(m_device->CreateBuffer(&meshDesc, &meshData,
                                            m_meshVertexBuffer.ReleaseAndGetAddressOf()),
                     "Vertex Buffer");
        m_meshVertexCount =
            m_meshVertexBuffer ? static_cast<UINT>(model.triangleVertices.size()) : 0;
    }

    D3D11_BUFFER_DESC cursorDesc{};
    // A constant buffer's size must be a multiple of 16 bytes; dynamic with CPU write access so
    // the CPU can map and rewrite it.
    cursorDesc.ByteWidth = sizeof(CursorConstants);
    cursorDesc.Usage = D3D11_USAGE_DYNAMIC;
    cursorDesc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    cursorDesc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    CheckHResult(m_device->CreateBuffer(&cursorDesc, nullptr,
                                        m_cursorConstantBuffer.ReleaseAndGetAddressOf()),
                 "Cursor Constant Buffer");

    if (!m_cursorNormalTexture.LoadFromFile(m_device.Get(), L"cursor_normal.png")) {
        std::cerr << "Failed to initialize cursor texture";
    }

    D3D11_SAMPLER_DESC samplerDesc{};
    // Trilinear filtering, wrapping on all axes; the comparison function has no effect with a
    // non-comparison filter.
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    samplerDesc.AddressU = D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.AddressV = D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    samplerDesc.MipLODBias = 0.0f;
    samplerDesc.MaxAnisotropy = 1;
    samplerDesc.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    samplerDesc.MinLOD = 0.0f;
    samplerDesc.MaxLOD = FLT_MAX;
    CheckHResult(m_device->CreateSamplerState(&samplerDesc, m_sampler.ReleaseAndGetAddressOf()),
                 "Sampler state");

    LoadShaders();
    LoadCursorShader();

    m_desktopWidth = g_WindowWidth;
    m_desktopHeight = g_WindowHeight;

    D3D11_BLEND_DESC blendDesc{};
    blendDesc.AlphaToCoverageEnable = FALSE;
    blendDesc.IndependentBlendEnable = FALSE;
    // Straight alpha blending: colour = src * srcAlpha + dst * (1 - srcAlpha), while the target's
    // alpha takes the source alpha unchanged.
    D3D11_RENDER_TARGET_BLEND_DESC& blend = blendDesc.RenderTarget[0];
    blend.BlendEnable = TRUE;
    blend.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    blend.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    blend.BlendOp = D3D11_BLEND_OP_ADD;
    blend.SrcBlendAlpha = D3D11_BLEND_ONE;
    blend.DestBlendAlpha = D3D11_BLEND_ZERO;
    blend.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    blend.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    if (FAILED(m_device->CreateBlendState(&blendDesc, m_blendState.ReleaseAndGetAddressOf()))) {
        std::cerr << "Failed to create blend state" << std::endl;
    }
    // If creation failed the pointer is null, which binds the default opaque state.
    m_context->OMSetBlendState(m_blendState.Get(), nullptr, 0xFFFFFFFF);

    m_cursor.Init(m_context.Get());

    // Two separate textures of the same image for the dwell states.
    m_cursor.m_textures[Idle] = &m_cursorNormalTexture;
    m_cursorStaringTexture.LoadFromFile(m_device.Get(), L"cursor_triggering.png");
    m_cursorTriggeredTexture.LoadFromFile(m_device.Get(), L"cursor_triggering.png");
    m_cursor.m_textures[Staring] = &m_cursorStaringTexture;
    m_cursor.m_textures[Triggered] = &m_cursorTriggeredTexture;

    // The cursor and scene point at each other; both are members, so the pointers live as long as
    // this renderer.
    m_scene.m_cursor = &m_cursor;
    m_cursor.m_scene = &m_scene;

    // Runs after the cursor setup and may end the process when no headset answers.
    ChooseHeadset();

    ID3D11Buffer* cursorConstants = m_cursorConstantBuffer.Get();
    // The cursor constants stay at pixel constant slot 1 for later draws unless something rebinds
    // that slot.
    m_context->PSSetConstantBuffers(1, 1, &cursorConstants);

    // Made last, on the immediate context; the panel layout built in LoadShaders matches its
    // 36-byte vertex.
    m_panelBatch = std::make_unique<DirectX::PrimitiveBatch<DirectX::VertexPositionColorTexture>>(
        m_context.Get());
}

void CRenderer::ChooseHeadset() {
    // The probe only looks for the library where LoadLibraryW would find it: loading it
    // here would run its code before anything checked its signature. The runtime loader
    // alone maps it, once the check has passed.
    wchar_t runtime[MAX_PATH];
    // SearchPathW returns 0 when no file is found; a headset absent from USB or a library not
    // found skips m_oculus.Init.
    if (IsOculusHeadsetConnected() &&
        SearchPathW(nullptr, L"LibOVRRT64_1.so", nullptr, MAX_PATH, runtime, nullptr) != 0) {
        m_oculus.Init();
    }
    // m_oculus is preferred; m_steamVR is only tried when it did not initialize, and without
    // either the process exits with -1 after a message box.
    if (m_oculus.m_initialized) return;
    m_steamVR.Init();
    if (!m_steamVR.m_vrSystem) {
        MessageBoxW(nullptr, L"Failed to connect to any HMD", nullptr, MB_OK);
        std::exit(-1);
    }
}

CVRDevice* CRenderer::ActiveHeadset() {
    // Same preference as ChooseHeadset; null when neither started, as when device creation failed
    // and ChooseHeadset never ran.
    if (m_oculus.m_initialized) return &m_oculus;
    if (m_steamVR.m_vrSystem) return &m_steamVR;
    return nullptr;
}

const CRenderer::ComPtr<ID3D11Buffer>* CRenderer::ActiveEyeConstants() {
    CVRDevice* headset = ActiveHeadset();
    // Points into the headset member itself, valid as long as this renderer.
    return headset ? &headset->m_videoConstants : nullptr;
}

bool IsOculusHeadsetConnected() {
    // Lists present USB device interfaces; each is checked by its device path, and the first match
    // ends the walk.
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_DEVICE, nullptr, nullptr,
                                            DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) return false;

    bool found = false;
    HANDLE heap = GetProcessHeap();
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = nullptr;
    SP_DEVICE_INTERFACE_DATA deviceInterface{};
    deviceInterface.cbSize = sizeof(deviceInterface);
    // Any failure of the enumeration ends the walk: retrying the same index would
    // fail the same way forever.
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(devices, nullptr,
                                                      &GUID_DEVINTERFACE_USB_DEVICE, index,
                                                      &deviceInterface);
         ++index) {
        DWORD needed = 0;
        // This first call, with no buffer, only reports the size the detail record needs; it
        // returns failure for that reason.
        SetupDiGetDeviceInterfaceDetailW(devices, &deviceInterface, nullptr, 0, &needed, nullptr);
        // A size that cannot hold the record's own size field means there is no detail.
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        detail = static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(
            HeapAlloc(heap, HEAP_ZERO_MEMORY, needed));
        if (!detail) continue;
        // cbSize must be the fixed record size, not the allocated size, or the second call rejects
        // the record.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceInfo{};
        deviceInfo.cbSize = sizeof(deviceInfo);
        if (SetupDiGetDeviceInterfaceDetailW(devices, &deviceInterface, detail, needed, nullptr,
                                             &deviceInfo)) {
            std::wcout << detail->DevicePath << std::endl;
            const GUID& guid = deviceInterface.InterfaceClassGuid;
            std::cout << static_cast<unsigned long>(guid.Data1) << "."
                      << static_cast<unsigned>(guid.Data2) << "." << static_cast<unsigned>(guid.Data3)
                      << "." << std::endl;
            // The Oculus vendor id, as the system writes it in device paths.
            if (std::wcsstr(detail->DevicePath, L"vid_2833")) {
                found = true;
                // Breaking keeps detail allocated; it is freed after the loop.
                break;
            }
        }
        HeapFree(heap, 0, detail);
        detail = nullptr;
    }
    if (detail) HeapFree(heap, 0, detail);
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

void CRenderer::LogDeviceCaps() {
    // boolalpha stays set on std::cout afterwards; hex is undone with dec right after the level.
    std::cout << std::boolalpha;
    std::cout << "Feature level: " << std::hex << static_cast<unsigned>(m_featureLevel) << std::dec
              << std::endl;
    std::cout << "Concurrent resource creation: " << m_concurrentCreates << std::endl;
    std::cout << "Deferred command lists: " << m_commandLists << std::endl;
}

void CRenderer::LoadShaders() {
    ProgramPair plain = CompileFile(m_featureLevel, L"Shaders.shader",
                                    "Failed to create VS: ", "Failed to create PS: ");
    // Only the layout's signature is needed from these programs.
    CreatePrograms(m_device.Get(), plain, m_plainVertexShader, nullptr, m_plainPixelShader,
                   nullptr);
    // One float3 POSITION, 12 bytes per vertex.
    CreateLayout(m_device.Get(), plain, {{"POSITION", DXGI_FORMAT_R32G32B32_FLOAT}},
                 m_defaultInputLayout, "Default Input Layout");

    ProgramPair yuv = CompileFile(m_featureLevel, L"ShadersYUV.shader",
                                  "Failed to create YUV VS: ", "Failed to create YUV PS: ");
    // No input layout is made for these programs.
    CreatePrograms(m_device.Get(), yuv, m_yuvVertexShader, "YUV VS", m_yuvPixelShader, "YUV PS");

    ProgramPair panel = CompileFile(m_featureLevel, L"PanelShader.shader",
                                    "Failed to create Panel VS: ", "Failed to create Panel PS: ");
    CreatePrograms(m_device.Get(), panel, m_panelVertexShader, "Panel VS", m_panelPixelShader,
                   "Panel PS");
    // Offsets 0, 12 and 28 for a 36-byte vertex: 12 position, 16 colour and 8 texture coordinate
    // bytes.
    CreateLayout(m_device.Get(), panel,
                 {{"POSITION", DXGI_FORMAT_R32G32B32_FLOAT},
                  {"COLOR", DXGI_FORMAT_R32G32B32A32_FLOAT},
                  {"TEXCOORD", DXGI_FORMAT_R32G32_FLOAT}},
                 m_panelInputLayout, "Panel Input Layout");
}

void CRenderer::LoadCursorShader() {
    ProgramPair cursor = CompileFile(m_featureLevel, L"Cursor.shader",
                                     "Cursor VS shat itself with ", "Cursor PS shat itself with ");
    CreatePrograms(m_device.Get(), cursor, m_cursorVertexShader, "Cursor VS Create",
                   m_cursorPixelShader, "Cursor PS Create");

    ID3D11ShaderResourceView* normal = m_cursorNormalTexture.m_view.Get();
    // Pixel slot 2 holds the idle cursor image for later draws.
    m_context->PSSetShaderResources(2, 1, &normal);

    CreateLayout(
        m_device.Get(), cursor,
        {{"POSITION", DXGI_FORMAT_R32G32B32_FLOAT}, {"TEXCOORD", DXGI_FORMAT_R32G32_FLOAT}},
        m_cursorInputLayout, "Cursor Input Layout");
}

void CRenderer::Render() {
    if (!m_context) return;  // no device: start-up has logged why

    CSurface* source = m_videoSource.load();
    // exchange clears the flag so the planes are rebound once per change; with no source the flag
    // stays set until one appears. Luma goes to slot 3, chroma to slot 4.
    if (source && m_videoViewsChanged.exchange(false)) {
        ID3D11ShaderResourceView* views[2] = {source->m_lumaView.Get(),
                                              source->m_chromaView.Get()};
        m_context->PSSetShaderResources(3, 2, views);
        std::cerr << "YUV Display texture set" << std::endl;
    }

    // Headset passes run first and may set their own viewports and targets, so the desktop pass
    // below sets both again.
    if (m_oculus.m_initialized) m_oculus.Render();
    if (m_steamVR.m_vrSystem) m_steamVR.Render();

    D3D11_VIEWPORT viewport{
        0.0f, 0.0f, static_cast<float>(m_desktopWidth), static_cast<float>(m_desktopHeight),
        0.0f, 0.0f};
    m_context->RSSetViewports(1, &viewport);
    ID3D11RenderTargetView* target = m_backBufferView.Get();
    m_context->OMSetRenderTargets(1, &target, nullptr);
    const FLOAT white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_context->ClearRenderTargetView(target, white);
    if (m_desktopApp) m_desktopApp->RenderDesktopPage(m_context.Get());

    // Sync interval 0: presents without waiting for vertical blank.
    m_swapChain->Present(0, 0);
}
