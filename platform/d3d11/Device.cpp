/*
 * Implements the device's creation calls, its two-count lifetime and the two exported entry points
 * that build a device. Most Create* calls follow one order: null the out pointer, validate the
 * description, return S_FALSE when no out pointer was given, make the GL context current through
 * Bind, then pass the new object through Hand. The device keeps m_refCount for its own COM
 * references and m_holders for its children plus one while those references last, and it is
 * deleted only when both are gone. GL deletions asked for where the context is not current wait in
 * m_deletions until Bind or the destructor drains them. CreateDevice picks a feature level and
 * starts EGL, and HandOut then gives out the device, its immediate context and the level.
 */
#include "d3d11/Device.h"

#include "d3d11/DeviceContext.h"
#include "d3d11/SwapChain.h"
#include "win32/NativeWindow.h"

namespace d3d11 {
namespace {

// Hands out an object whose initialisation succeeded. A failed one is released: its
// destructor deletes the GL objects it made, as any other destruction does.
template <typename Interface, typename Object>
HRESULT Hand(Object* object, HRESULT initialised, Interface** out) {
    if (FAILED(initialised)) {
        object->Release();
        return initialised;
    }
    *out = object;
    return S_OK;
}

// Only these two typeless formats are recognised. ViewFormat refuses a view whose format, given or
// taken from the texture, is one of them, so a typeless texture needs an explicit typed view
// format.
bool IsTypeless(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_R8G8B8A8_TYPELESS || format == DXGI_FORMAT_B8G8R8A8_TYPELESS;
}

// The format a view stores through: the texture's own storage when the view keeps
// the texture's format, otherwise the view format's, which must have the same size.
const FormatInfo* ViewFormat(const CTexture2D& texture, DXGI_FORMAT& format) {
    // format is in and out: UNKNOWN becomes the texture's own, so the caller's desc ends up
    // holding the resolved format. Example: texture R8G8B8A8_TYPELESS with view format UNKNOWN
    // resolves to the typeless format and fails on the next line; with R8G8B8A8_UNORM it goes on
    // to the size check below.
    if (format == DXGI_FORMAT_UNKNOWN) format = texture.Desc().Format;
    if (IsTypeless(format)) return nullptr;
    if (format == texture.Desc().Format) return &texture.Storage();
    // A format other than the texture's is accepted only as a reading of the same storage: it must
    // be in the table with equal bytesPerPixel and equal depth. A format missing from the table
    // gives nullptr.
    const FormatInfo* info = FindFormat(format);
    if (!info || info->bytesPerPixel != texture.Storage().bytesPerPixel ||
        info->depth != texture.Storage().depth) {
        return nullptr;
    }
    return info;
}

}  // namespace

// The immediate context is constructed here but makes no GL objects until Init, because no GL
// context exists yet.
CDevice::CDevice(D3D_FEATURE_LEVEL featureLevel, UINT flags)
    : m_featureLevel(featureLevel), m_flags(flags), m_context(new CDeviceContext(this)) {}

// Must succeed before any other call. Creation makes the GL context current on this thread
// (Device.h), which the immediate context's Init needs for its GL objects. On false the caller
// releases the device.
bool CDevice::Init(void* nativeDisplay, unsigned long window) {
    if (!m_egl.Create(nativeDisplay, window, (m_flags & D3D11_CREATE_DEVICE_DEBUG) != 0)) {
        return false;
    }
    m_context->Init();
    return true;
}

// Whether the context is current is read before m_context goes, because the context's destructor
// passes its GL names to DeleteGl, which deletes them at once or queues them. Resetting m_context
// explicitly puts its queued names in m_deletions in time for DeleteAll. Where the context is not
// current, nothing is drained.
CDevice::~CDevice() {
    const bool current = m_egl.IsCurrent();
    m_context.reset();
    if (current) m_deletions.DeleteAll();
}

// Draining after MakeCurrent runs deletions queued on other threads on the frame thread, where GL
// calls are allowed. A failed MakeCurrent leaves the queue as it is, and callers turn false into
// DXGI_ERROR_DEVICE_REMOVED.
bool CDevice::Bind() {
    if (!m_egl.MakeCurrent()) return false;
    m_deletions.DeleteAll();
    return true;
}

// IsCurrent is checked on every call because the same kind of object may lose its last reference
// on the frame thread or on any other.
void CDevice::DeleteGl(GlObject kind, GLuint name) {
    if (m_egl.IsCurrent()) {
        DeleteGlObject(kind, name);
    } else {
        m_deletions.Add(kind, name);
    }
}

// A null fence returns before the check, so nothing is queued for it.
void CDevice::DeleteGl(GLsync fence) {
    if (!fence) return;
    if (m_egl.IsCurrent()) {
        glDeleteSync(fence);
    } else {
        m_deletions.Add(fence);
    }
}

HRESULT CDevice::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown resolves to the ID3D11Device base, so every IUnknown query gives one pointer, as
    // COM identity needs. The DXGI interfaces share the same reference count.
    if (riid == __uuidof(ID3D11Device) || riid == __uuidof(IUnknown)) {
        *object = static_cast<ID3D11Device*>(this);
    } else if (riid == __uuidof(IDXGIDevice1) || riid == __uuidof(IDXGIDevice) ||
               riid == __uuidof(IDXGIObject)) {
        *object = static_cast<IDXGIDevice1*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CDevice::AddRef() {
    // From none again only through a child (GetDevice), which holds the device meanwhile.
    const ULONG count = ++m_refCount;
    // Example: the device's references fell to 0 while a texture lives (holders 1). The texture's
    // GetDevice brings the count to 1 and holders to 2, and the later Release of that reference
    // brings holders back to 1 without deleting the device.
    if (count == 1) AddChild();
    return count;
}

// The order matters. DropBindings first releases the children the context binds, and each one's
// RemoveChild lowers m_holders. The device's own RemoveChild then runs last, so the device is
// deleted only after DropBindings has finished with m_context. In the reverse order, the last
// child released inside DropBindings could delete the device under it.
ULONG CDevice::Release() {
    const ULONG count = --m_refCount;
    if (count == 0) {
        // Bound objects must not keep the device alive.
        m_context->DropBindings();
        RemoveChild();
    }
    return count;
}

void CDevice::RemoveChild() {
    // Whichever drops m_holders to 0 deletes the device, on whatever thread it runs: the device's
    // own last Release or a child's destructor.
    if (--m_holders == 0) delete this;
}

void CDevice::ReclaimGl() { m_context->ReclaimGl(); }

// A null out pointer gets nothing and adds no reference. Otherwise the handed-out context counts
// as one more reference on the device, so the device outlives it.
void CDevice::GetImmediateContext(ID3D11DeviceContext** immediateContext) {
    if (!immediateContext) return;
    AddRef();
    *immediateContext = m_context.get();
}

// ---------------------------------------------------------------------------
// Resources and views

HRESULT CDevice::CreateBuffer(const D3D11_BUFFER_DESC* desc,
                              const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Buffer** buffer) {
    // The output is nulled first so every failure leaves it null. Validation runs before the
    // out-pointer check, so a call without an out pointer still reports whether the desc is valid
    // (S_FALSE if so) and touches no GL.
    if (buffer) *buffer = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CBuffer::Validate(*desc, initialData); FAILED(hr)) return hr;
    if (!buffer) return S_FALSE;
    // Bind fails when the context cannot be made current on this thread, as for a frame call off
    // the frame thread (Device.h). No object has been made yet at that point.
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto object = new CBuffer(this, *desc);
    return Hand<ID3D11Buffer>(object, object->Init(initialData), buffer);
}

HRESULT CDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc,
                                 const D3D11_SUBRESOURCE_DATA* initialData,
                                 ID3D11Texture2D** texture2D) {
    if (texture2D) *texture2D = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CTexture2D::Validate(*desc, initialData); FAILED(hr)) return hr;
    if (!texture2D) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    // The texture keeps its own format's table entry as its storage, which ViewFormat and
    // CopyResource later compare against.
    auto object = new CTexture2D(this, *desc, *FindFormat(desc->Format));
    return Hand<ID3D11Texture2D>(object, object->Init(initialData), texture2D);
}

HRESULT CDevice::CreateShaderResourceView(ID3D11Resource* resource,
                                          const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                          ID3D11ShaderResourceView** view) {
    if (view) *view = nullptr;
    CTexture2D* texture = AsTexture(resource);
    // Anything AsTexture does not turn into a texture, or a texture created without the
    // shader-resource bind flag, gives E_INVALIDARG.
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_SHADER_RESOURCE)) return E_INVALIDARG;
    const bool multisampled = texture->Desc().SampleDesc.Count > 1;
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    if (desc) {
        d = *desc;
    } else {
        // Without a desc the view covers the whole texture: every mip from level 0, with the
        // dimension matching the sample count. The format stays UNKNOWN and so becomes the
        // texture's.
        d.ViewDimension =
            multisampled ? D3D11_SRV_DIMENSION_TEXTURE2DMS : D3D11_SRV_DIMENSION_TEXTURE2D;
        d.Texture2D = {0, texture->Desc().MipLevels};
    }
    if (!ViewFormat(*texture, d.Format)) return E_INVALIDARG;
    if (d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2D && !multisampled) {
        const UINT levels = texture->Desc().MipLevels;
        // UINT(-1) asks for every level from MostDetailedMip on. Example: 5 levels and
        // MostDetailedMip 2 give 3 levels, and 2 + 3 = 5 passes. If MostDetailedMip is past the
        // last level, the subtraction wraps, but the check below still rejects it through
        // MostDetailedMip >= levels.
        if (d.Texture2D.MipLevels == UINT(-1))
            d.Texture2D.MipLevels = levels - d.Texture2D.MostDetailedMip;
        if (d.Texture2D.MostDetailedMip >= levels || d.Texture2D.MipLevels == 0 ||
            d.Texture2D.MostDetailedMip + d.Texture2D.MipLevels > levels) {
            return E_INVALIDARG;
        }
    } else if (!(d.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE2DMS && multisampled)) {
        return E_INVALIDARG;
    }
    if (!view) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto object = new CShaderResourceView(this, texture, d);
    return Hand<ID3D11ShaderResourceView>(object, object->Init(), view);
}

HRESULT CDevice::CreateRenderTargetView(ID3D11Resource* resource,
                                        const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                        ID3D11RenderTargetView** view) {
    if (view) *view = nullptr;
    CTexture2D* texture = AsTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_RENDER_TARGET)) return E_INVALIDARG;
    const bool multisampled = texture->Desc().SampleDesc.Count > 1;
    D3D11_RENDER_TARGET_VIEW_DESC d{};
    if (desc) {
        d = *desc;
    } else {
        d.ViewDimension =
            multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D;
    }
    const FormatInfo* format = ViewFormat(*texture, d.Format);
    // A render target also needs a format the table marks renderable, and its mip slice must
    // exist.
    if (!format || !format->renderable) return E_INVALIDARG;
    if (d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2D && !multisampled) {
        if (d.Texture2D.MipSlice >= texture->Desc().MipLevels) return E_INVALIDARG;
    } else if (!(d.ViewDimension == D3D11_RTV_DIMENSION_TEXTURE2DMS && multisampled)) {
        return E_INVALIDARG;
    }
    if (!view) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto object = new CRenderTargetView(this, texture, d);
    return Hand<ID3D11RenderTargetView>(object, object->Init(), view);
}

HRESULT CDevice::CreateDepthStencilView(ID3D11Resource* resource,
                                        const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                        ID3D11DepthStencilView** view) {
    if (view) *view = nullptr;
    CTexture2D* texture = AsTexture(resource);
    if (!texture || !(texture->Desc().BindFlags & D3D11_BIND_DEPTH_STENCIL)) return E_INVALIDARG;
    const bool multisampled = texture->Desc().SampleDesc.Count > 1;
    D3D11_DEPTH_STENCIL_VIEW_DESC d{};
    if (desc) {
        d = *desc;
    } else {
        d.ViewDimension =
            multisampled ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    }
    // A depth view allows no reinterpretation: its format must be the texture's own, or UNKNOWN,
    // which becomes it.
    if (d.Format == DXGI_FORMAT_UNKNOWN) d.Format = texture->Desc().Format;
    if (d.Format != texture->Desc().Format) return E_INVALIDARG;
    if (d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2D && !multisampled) {
        if (d.Texture2D.MipSlice >= texture->Desc().MipLevels) return E_INVALIDARG;
    } else if (!(d.ViewDimension == D3D11_DSV_DIMENSION_TEXTURE2DMS && multisampled)) {
        return E_INVALIDARG;
    }
    if (!view) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto object = new CDepthStencilView(this, texture, d);
    return Hand<ID3D11DepthStencilView>(object, object->Init(), view);
}

// ---------------------------------------------------------------------------
// Shaders and input layouts

HRESULT CDevice::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* inputElementDescs,
                                   UINT numElements, const void* shaderBytecode,
                                   SIZE_T bytecodeLength, ID3D11InputLayout** inputLayout) {
    if (inputLayout) *inputLayout = nullptr;
    ShaderBytecode bytecode;
    // Zero elements with a null array is allowed. A count with no array, bytecode that does not
    // parse, or a stage other than vertex is rejected.
    if ((numElements && !inputElementDescs) ||
        !ParseBytecode(shaderBytecode, bytecodeLength, bytecode) ||
        bytecode.stage != ShaderStage::Vertex) {
        return E_INVALIDARG;
    }
    // The layout is built even without an out pointer, because Init does the matching against the
    // shader's inputs that decides the result. On success it is then released and S_FALSE
    // returned. There is no Bind: input layouts hold no GL object (Device.h).
    auto layout = new CInputLayout(this);
    const HRESULT hr = layout->Init(inputElementDescs, numElements, bytecode);
    if (SUCCEEDED(hr) && !inputLayout) {
        layout->Release();
        return S_FALSE;
    }
    return Hand<ID3D11InputLayout>(layout, hr, inputLayout);
}

HRESULT CDevice::CreateVertexShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                                    ID3D11ClassLinkage*, ID3D11VertexShader** vertexShader) {
    if (vertexShader) *vertexShader = nullptr;
    ShaderBytecode bytecode;
    // The bytecode must parse and declare the stage this call makes. The class linkage argument is
    // ignored.
    if (!ParseBytecode(shaderBytecode, bytecodeLength, bytecode) ||
        bytecode.stage != ShaderStage::Vertex) {
        return E_INVALIDARG;
    }
    if (!vertexShader) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto shader = new CVertexShader(this);
    return Hand<ID3D11VertexShader>(shader, shader->Init(GL_VERTEX_SHADER, bytecode), vertexShader);
}

HRESULT CDevice::CreatePixelShader(const void* shaderBytecode, SIZE_T bytecodeLength,
                                   ID3D11ClassLinkage*, ID3D11PixelShader** pixelShader) {
    if (pixelShader) *pixelShader = nullptr;
    ShaderBytecode bytecode;
    if (!ParseBytecode(shaderBytecode, bytecodeLength, bytecode) ||
        bytecode.stage != ShaderStage::Pixel) {
        return E_INVALIDARG;
    }
    if (!pixelShader) return S_FALSE;
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto shader = new CPixelShader(this);
    return Hand<ID3D11PixelShader>(shader, shader->Init(GL_FRAGMENT_SHADER, bytecode), pixelShader);
}

// ---------------------------------------------------------------------------
// States

HRESULT CDevice::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CBlendState::Validate(*desc); FAILED(hr)) return hr;
    // Blend, depth-stencil and rasterizer states keep only their desc and make no GL object, so
    // they skip Bind, can be made on any thread and go out directly without Hand.
    if (!state) return S_FALSE;
    *state = new CBlendState(this, *desc);
    return S_OK;
}

HRESULT CDevice::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                         ID3D11DepthStencilState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CDepthStencilState::Validate(*desc); FAILED(hr)) return hr;
    if (!state) return S_FALSE;
    *state = new CDepthStencilState(this, *desc);
    return S_OK;
}

HRESULT CDevice::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                       ID3D11RasterizerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CRasterizerState::Validate(*desc); FAILED(hr)) return hr;
    if (!state) return S_FALSE;
    *state = new CRasterizerState(this, *desc);
    return S_OK;
}

HRESULT CDevice::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) {
    if (state) *state = nullptr;
    if (!desc) return E_INVALIDARG;
    if (HRESULT hr = CSamplerState::Validate(*desc); FAILED(hr)) return hr;
    if (!state) return S_FALSE;
    // Unlike the other states, a sampler makes a GL sampler object in Init, so it needs the
    // context current.
    if (!Bind()) return DXGI_ERROR_DEVICE_REMOVED;
    auto sampler = new CSamplerState(this, *desc);
    return Hand<ID3D11SamplerState>(sampler, sampler->Init(), state);
}

// ---------------------------------------------------------------------------
// Capabilities

HRESULT CDevice::CheckFormatSupport(DXGI_FORMAT format, UINT* formatSupport) {
    if (!formatSupport) return E_INVALIDARG;
    // A format missing from the table writes 0 and returns E_FAIL. A known one writes the bits
    // FormatSupport derives from its table entry.
    const FormatInfo* info = FindFormat(format);
    *formatSupport = info ? FormatSupport(*info) : 0;
    return info ? S_OK : E_FAIL;
}

HRESULT CDevice::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT dataSize) {
    if (!data) return E_INVALIDARG;
    switch (feature) {
        case D3D11_FEATURE_THREADING: {
            // dataSize must equal the structure's size exactly. Any other size, and any feature
            // not handled here, gives E_INVALIDARG.
            if (dataSize != sizeof(D3D11_FEATURE_DATA_THREADING)) return E_INVALIDARG;
            // Neither is native here: creation and command lists both go through the one
            // GL context.
            *static_cast<D3D11_FEATURE_DATA_THREADING*>(data) = {FALSE, FALSE};
            return S_OK;
        }
        case D3D11_FEATURE_DOUBLES:
            if (dataSize != sizeof(D3D11_FEATURE_DATA_DOUBLES)) return E_INVALIDARG;
            *static_cast<D3D11_FEATURE_DATA_DOUBLES*>(data) = {FALSE};
            return S_OK;
        case D3D11_FEATURE_FORMAT_SUPPORT: {
            if (dataSize != sizeof(D3D11_FEATURE_DATA_FORMAT_SUPPORT)) return E_INVALIDARG;
            auto query = static_cast<D3D11_FEATURE_DATA_FORMAT_SUPPORT*>(data);
            // Answers through CheckFormatSupport, so an unknown InFormat yields OutFormatSupport 0
            // and E_FAIL.
            return CheckFormatSupport(query->InFormat, &query->OutFormatSupport);
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT CDevice::SetMaximumFrameLatency(UINT maxLatency) {
    // 0 selects the default of 3, and 1 to 16 are stored as given. A larger value is rejected and
    // the old value kept. Examples: 0 gives 3, 5 gives 5, 17 gives E_INVALIDARG. The layer reads
    // the value through MaximumFrameLatency.
    if (maxLatency > 16) return E_INVALIDARG;
    m_maxFrameLatency = maxLatency == 0 ? 3 : maxLatency;
    return S_OK;
}

HRESULT CDevice::GetMaximumFrameLatency(UINT* maxLatency) {
    if (!maxLatency) return E_INVALIDARG;
    *maxLatency = m_maxFrameLatency;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Creation

namespace {

HRESULT CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                     UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels,
                     UINT sdkVersion, void* nativeDisplay, unsigned long window, CDevice** device) {
    *device = nullptr;
    // Only the default adapter is taken: any explicit adapter, or an SDK version other than
    // D3D11_SDK_VERSION, is invalid.
    if (sdkVersion != D3D11_SDK_VERSION || adapter) return E_INVALIDARG;
    switch (driverType) {
        // Hardware, WARP and reference all make the same GL-backed device. None of them may name a
        // software module.
        case D3D_DRIVER_TYPE_HARDWARE:
        case D3D_DRIVER_TYPE_WARP:
        case D3D_DRIVER_TYPE_REFERENCE:
            if (software) return E_INVALIDARG;
            break;
        case D3D_DRIVER_TYPE_SOFTWARE:
            // A software rasterizer module is never loaded: naming one gives
            // DXGI_ERROR_UNSUPPORTED, and the software type without a module gives E_INVALIDARG.
            return software ? DXGI_ERROR_UNSUPPORTED : E_INVALIDARG;
        default:
            return E_INVALIDARG;
    }
    if (featureLevels == nullptr && numFeatureLevels != 0) return E_INVALIDARG;

    // The first requested level this device can be: any level up to 11_0.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
    // The list is scanned in order and the first supported entry wins. 11_1 is skipped, and an
    // unknown value met before a match fails the call. Entries after the match are not looked at.
    // Examples: {11_1, 10_0} gives 10_0; {11_1} alone gives DXGI_ERROR_UNSUPPORTED; {unknown,
    // 10_1} gives E_INVALIDARG; {10_1, unknown} gives 10_1; no list gives 11_0.
    if (featureLevels && numFeatureLevels) {
        bool found = false;
        for (UINT i = 0; i < numFeatureLevels && !found; ++i) {
            switch (featureLevels[i]) {
                case D3D_FEATURE_LEVEL_9_1:
                case D3D_FEATURE_LEVEL_9_2:
                case D3D_FEATURE_LEVEL_9_3:
                case D3D_FEATURE_LEVEL_10_0:
                case D3D_FEATURE_LEVEL_10_1:
                case D3D_FEATURE_LEVEL_11_0:
                    level = featureLevels[i];
                    found = true;
                    break;
                case D3D_FEATURE_LEVEL_11_1:
                    break;
                default:
                    return E_INVALIDARG;
            }
        }
        if (!found) return DXGI_ERROR_UNSUPPORTED;
    }

    // If Init fails, Release drops the only reference the constructor gave, and with no children
    // the device is deleted.
    auto created = new CDevice(level, flags);
    if (!created->Init(nativeDisplay, window)) {
        created->Release();
        return DXGI_ERROR_UNSUPPORTED;
    }
    *device = created;
    return S_OK;
}

HRESULT HandOut(CDevice* device, ID3D11Device** outDevice, D3D_FEATURE_LEVEL* featureLevel,
                ID3D11DeviceContext** immediateContext) {
    if (featureLevel) *featureLevel = device->GetFeatureLevel();
    // The context is handed out before the creation reference may be released, so the device's
    // count never touches 0 in between. Example: only a context asked for: the count goes from 1
    // to 2 in GetImmediateContext and back to 1 on Release, held through the context. Nothing
    // asked for: Release reaches 0, the device is deleted and S_FALSE returned.
    if (immediateContext) device->GetImmediateContext(immediateContext);
    const bool any = outDevice || immediateContext;
    if (outDevice) {
        *outDevice = device;
    } else {
        device->Release();
    }
    return any ? S_OK : S_FALSE;
}

}  // namespace
}  // namespace d3d11

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext) {
    // Outputs are nulled up front so any failure leaves them null. No window is known here, so EGL
    // gets no native display or window.
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    d3d11::CDevice* created = nullptr;
    HRESULT hr = d3d11::CreateDevice(adapter, driverType, software, flags, featureLevels,
                                     numFeatureLevels, sdkVersion, nullptr, 0, &created);
    if (FAILED(hr)) return hr;
    return d3d11::HandOut(created, device, featureLevel, immediateContext);
}

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType,
                                      HMODULE software, UINT flags,
                                      const D3D_FEATURE_LEVEL* featureLevels, UINT numFeatureLevels,
                                      UINT sdkVersion, const DXGI_SWAP_CHAIN_DESC* swapChainDesc,
                                      IDXGISwapChain** swapChain, ID3D11Device** device,
                                      D3D_FEATURE_LEVEL* featureLevel,
                                      ID3D11DeviceContext** immediateContext) {
    if (swapChain) *swapChain = nullptr;
    if (device) *device = nullptr;
    if (immediateContext) *immediateContext = nullptr;
    // A swap chain needs a desc. A desc passed without a chain is still validated, so a bad desc
    // fails the call even then.
    if (swapChain && !swapChainDesc) return E_INVALIDARG;
    if (swapChainDesc) {
        if (HRESULT hr = d3d11::CSwapChain::Validate(*swapChainDesc); FAILED(hr)) return hr;
    }

    void* nativeDisplay = nullptr;
    unsigned long window = 0;
    // The X11 display and window are looked up only when a chain with an output window is asked
    // for. If the lookup fails, the call returns before any device exists.
    if (swapChain && swapChainDesc->OutputWindow &&
        !GetNativeWindowX11(swapChainDesc->OutputWindow, &nativeDisplay, &window)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    d3d11::CDevice* created = nullptr;
    HRESULT hr = d3d11::CreateDevice(adapter, driverType, software, flags, featureLevels,
                                     numFeatureLevels, sdkVersion, nativeDisplay, window, &created);
    if (FAILED(hr)) return hr;
    if (swapChain) {
        auto chain = new d3d11::CSwapChain(created, *swapChainDesc);
        // On failure the chain is released first, then the creation reference, and the device is
        // deleted once both are gone. On success the swap chain, as a child of the device
        // (Device.h), keeps it alive even when the caller asked for no device.
        if (HRESULT chainResult = chain->Init(); FAILED(chainResult)) {
            chain->Release();
            created->Release();
            return chainResult;
        }
        *swapChain = chain;
    }
    return d3d11::HandOut(created, device, featureLevel, immediateContext);
}
