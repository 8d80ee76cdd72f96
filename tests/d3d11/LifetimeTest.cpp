// Object lifetime in the Direct3D layer: what keeps the device alive, what a failed
// creation leaves (nothing), and objects (or the device) whose last reference goes on
// another thread, which call no GL there: their GL objects wait for the thread running
// frames. GlCensus sees every GL object the layer makes and deletes.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "GlCensus.h"
#include "HeadlessChain.h"
#include "d3d11/D3D11.h"
#include "d3d11/D3DCompiler.h"
#include "win32/ComPtr.h"

namespace {

using Microsoft::WRL::ComPtr;
using Objects = std::set<GlCensus::Object>;
using Bundle = std::vector<ComPtr<IUnknown>>;

// A snapshot copy of the census for one context. A context that never made anything gives an empty
// set.
Objects Live(EGLContext context) { return GlCensus::Get().Live(context); }

// The objects of `after` that `before` does not have.
Objects Added(const Objects& before, const Objects& after) {
    // set_difference needs both inputs sorted by one order, which std::set provides. For before
    // {(Buffer,1)} and after {(Buffer,1),(Texture,3)}, the result is {(Texture,3)}.
    Objects added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

// Returns 0 when every object given has been deleted, and objects.size() when none has.
std::size_t StillLive(EGLContext context, const Objects& objects) {
    const Objects live = Live(context);
    return std::count_if(objects.begin(), objects.end(),
                         [&](const GlCensus::Object& object) { return live.count(object) != 0; });
}

D3D11_TEXTURE2D_DESC TextureDesc(UINT size, UINT levels, DXGI_FORMAT format, UINT bind,
                                 D3D11_USAGE usage = D3D11_USAGE_DEFAULT) {
    // Builds a square 2D texture with one array slice and no multisampling. Only dynamic usage
    // gets CPU write access, which the WRITE_DISCARD map in MakeObjects needs.
    return {size,  size,   levels,
            1,     format, {1, 0},
            usage, bind,   usage == D3D11_USAGE_DYNAMIC ? UINT{D3D11_CPU_ACCESS_WRITE} : 0u,
            0};
}

// A creation that must fail with `expected`, hand out nothing, and leave the GL objects
// of the device's context (current on this thread) as they were.
template <typename Interface, typename Create>
void ExpectFailureLeavesNothing(const char* what, HRESULT expected, Create create) {
    SCOPED_TRACE(what);
    // The device must have been made on this thread, so that its context is the current one.
    // FailedCreationLeavesNoGlObjectBehind asserts this before its checks.
    const EGLContext context = eglGetCurrentContext();
    const Objects before = Live(context);
    // Stray deletions are checked as well, so a failed creation that deletes a name twice, or one
    // it never recorded, shows up even when the live set matches.
    const std::size_t stray = GlCensus::Get().StrayDeletions();
    ComPtr<Interface> object;
    EXPECT_EQ(expected, create(object.GetAddressOf()));
    EXPECT_EQ(nullptr, object.Get());
    EXPECT_EQ(before, Live(context));
    EXPECT_EQ(stray, GlCensus::Get().StrayDeletions());
}

// Releases made on a thread without the context current must reach no GL call. A child left alone
// must still lead to a working device.
TEST(D3D11LifetimeTest, ChildrenKeepTheDeviceAndBoundObjectsDoNot) {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                      D3D11_SDK_VERSION, device.GetAddressOf(), nullptr,
                                      context.GetAddressOf()));
    const D3D11_BUFFER_DESC desc = {
        64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComPtr<ID3D11Buffer> kept, bound;
    ASSERT_EQ(S_OK, device->CreateBuffer(&desc, nullptr, kept.GetAddressOf()));
    ASSERT_EQ(S_OK, device->CreateBuffer(&desc, nullptr, bound.GetAddressOf()));
    const UINT stride = 12, offset = 0;
    context->IASetVertexBuffers(0, 1, bound.GetAddressOf(), &stride, &offset);
    // Let go on another thread, where the context is not current.
    std::size_t otherCalls = 1;
    // otherCalls starts at 1, so a thread that never reaches the assignment fails the check.
    std::thread other([&] {
        bound.Reset();  // the context still holds it
        context.Reset();
        device.Reset();
        // Read on the worker itself, because the counter is thread_local; after join, the main
        // thread would read its own count.
        otherCalls = GlCensus::CallsOnThisThread();
    });
    other.join();
    EXPECT_EQ(0u, otherCalls);

    // The remaining child still reaches a working device.
    ComPtr<ID3D11Device> owner;
    // GetDevice adds a reference, so owner must be released before the last child goes.
    kept->GetDevice(owner.GetAddressOf());
    ASSERT_NE(nullptr, owner.Get());
    ComPtr<ID3D11Buffer> another;
    EXPECT_EQ(S_OK, owner->CreateBuffer(&desc, nullptr, another.GetAddressOf()));
    // This refills the context pointer released on the other thread.
    owner->GetImmediateContext(context.GetAddressOf());
    context->IASetVertexBuffers(0, 1, another.GetAddressOf(), &stride, &offset);
    context->Flush();
    context.Reset();
    another.Reset();
    owner.Reset();
    kept.Reset();  // the last one: the device goes with it
}

TEST(D3D11LifetimeTest, FailedCreationLeavesNoGlObjectBehind) {
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                      D3D11_SDK_VERSION, device.GetAddressOf(), nullptr, nullptr));
    // The checks below read the live set of the current context, so the device's context must be
    // current right after creation.
    ASSERT_NE(EGL_NO_CONTEXT, eglGetCurrentContext());

    const D3D11_BUFFER_DESC noBytes = {0, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ExpectFailureLeavesNothing<ID3D11Buffer>("a buffer of no bytes", E_INVALIDARG, [&](auto out) {
        return device->CreateBuffer(&noBytes, nullptr, out);
    });

    // 4 GiB: a size Direct3D allows, more than GL takes in one texture here.
    const auto huge =
        TextureDesc(16384, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
    // The description is valid by Direct3D's rules, so the expected error is E_OUTOFMEMORY rather
    // than E_INVALIDARG.
    ExpectFailureLeavesNothing<ID3D11Texture2D>(
        "a texture larger than GL holds", E_OUTOFMEMORY,
        [&](auto out) { return device->CreateTexture2D(&huge, nullptr, out); });
    // A side of 16 texels allows at most 5 levels (16, 8, 4, 2, 1), so 6 is one too many.
    const auto deep = TextureDesc(16, 6, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ExpectFailureLeavesNothing<ID3D11Texture2D>(
        "a texture of more levels than its size has", E_INVALIDARG,
        [&](auto out) { return device->CreateTexture2D(&deep, nullptr, out); });

    // Two formats of one size that GL cannot view as each other.
    const auto packedDesc =
        TextureDesc(16, 1, DXGI_FORMAT_B5G6R5_UNORM, D3D11_BIND_SHADER_RESOURCE);
    ComPtr<ID3D11Texture2D> packed;
    ASSERT_EQ(S_OK, device->CreateTexture2D(&packedDesc, nullptr, packed.GetAddressOf()));
    D3D11_SHADER_RESOURCE_VIEW_DESC asHalf{};
    asHalf.Format = DXGI_FORMAT_R16_FLOAT;
    asHalf.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    asHalf.Texture2D = {0, 1};
    ExpectFailureLeavesNothing<ID3D11ShaderResourceView>(
        "a view in a format GL cannot reinterpret", E_INVALIDARG,
        [&](auto out) { return device->CreateShaderResourceView(packed.Get(), &asHalf, out); });
    // Release returns the count left after the AddRef is undone. A result of 1 means only `packed`
    // holds the texture.
    packed->AddRef();
    EXPECT_EQ(1u, packed->Release()) << "the failed view keeps no reference to its texture";
    // packed was made with only the shader-resource bind flag, so a render-target view of it is
    // refused.
    ExpectFailureLeavesNothing<ID3D11RenderTargetView>(
        "a render-target view of a texture not bound as one", E_INVALIDARG,
        [&](auto out) { return device->CreateRenderTargetView(packed.Get(), nullptr, out); });
}

// ---------------------------------------------------------------------------
// Threads

const char* kShader = R"(
float4 VShader(float3 position : POSITION) : SV_Position { return float4(position, 1.0); }
)";

// The bundle's reference becomes the object's only one.
template <typename Interface>
Interface* Keep(Bundle& bundle, Interface* object) {
    // Null is passed back, so callers can test the result. The ComPtr takes its own reference, and
    // the Release drops the creator's, leaving the raw pointer valid while the bundle lives.
    if (!object) return nullptr;
    bundle.emplace_back(object);
    object->Release();
    return object;
}

// One of each kind of GL object the layer makes, used once: a dynamic texture written
// through a map (its unpack buffer and fence), a view of it in another format (a GL
// texture view), a render target with its view (a framebuffer), a buffer, a sampler
// and a vertex shader (a program). The view and the buffer stay bound when asked.
Bundle MakeObjects(ID3D11Device* device, ID3D11DeviceContext* context, ID3DBlob* vertexCode,
                   bool leaveBound = false) {
    Bundle objects;
    ID3D11Texture2D* picture = nullptr;
    auto desc = TextureDesc(16, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                            D3D11_USAGE_DYNAMIC);
    EXPECT_EQ(S_OK, device->CreateTexture2D(&desc, nullptr, &picture));
    // Without the texture, the map and view below have nothing to work on, so the partial bundle
    // is returned. The size check in the tests then fails.
    if (!Keep(objects, picture)) return objects;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(S_OK, context->Map(picture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped));
    // pData stays null when Map failed, so the fill is skipped.
    if (mapped.pData) std::memset(mapped.pData, 0x80, mapped.DepthPitch);
    context->Unmap(picture, 0);
    D3D11_SHADER_RESOURCE_VIEW_DESC srgb{};
    srgb.Format = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    srgb.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    srgb.Texture2D = {0, 1};
    ID3D11ShaderResourceView* view = nullptr;
    EXPECT_EQ(S_OK, device->CreateShaderResourceView(picture, &srgb, &view));
    Keep(objects, view);

    ID3D11Texture2D* target = nullptr;
    desc = TextureDesc(16, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    EXPECT_EQ(S_OK, device->CreateTexture2D(&desc, nullptr, &target));
    ID3D11RenderTargetView* targetView = nullptr;
    // The view is asked for only when the target exists; otherwise targetView stays null and Keep
    // skips it.
    if (Keep(objects, target)) {
        EXPECT_EQ(S_OK, device->CreateRenderTargetView(target, nullptr, &targetView));
    }
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    // Cleared only when the view exists, since Keep returns null for a null view.
    if (Keep(objects, targetView)) context->ClearRenderTargetView(targetView, grey);

    ID3D11Buffer* buffer = nullptr;
    const D3D11_BUFFER_DESC bufferDesc = {
        64, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    EXPECT_EQ(S_OK, device->CreateBuffer(&bufferDesc, nullptr, &buffer));
    Keep(objects, buffer);

    ID3D11SamplerState* sampler = nullptr;
    D3D11_SAMPLER_DESC samplerDesc{};
    samplerDesc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    samplerDesc.AddressU = samplerDesc.AddressV = samplerDesc.AddressW =
        D3D11_TEXTURE_ADDRESS_CLAMP;
    samplerDesc.MaxLOD = D3D11_FLOAT32_MAX;
    EXPECT_EQ(S_OK, device->CreateSamplerState(&samplerDesc, &sampler));
    Keep(objects, sampler);
    ID3D11VertexShader* shader = nullptr;
    EXPECT_EQ(S_OK, device->CreateVertexShader(vertexCode->GetBufferPointer(),
                                               vertexCode->GetBufferSize(), nullptr, &shader));
    Keep(objects, shader);

    // The comma expression nulls both pointers. Binding null then clears slot 0, so the context
    // keeps no reference and the bundle holds the last one.
    if (!leaveBound) view = nullptr, buffer = nullptr;
    const UINT stride = 12, offset = 0;
    // Runs in both cases: either it binds the objects, or it clears whatever a previous call left
    // in slot 0.
    context->PSSetShaderResources(0, 1, &view);
    context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
    return objects;
}

// A headless swap chain whose back buffer a frame clears before presenting.
class D3D11ThreadTest : public testing::Test {
protected:
    void SetUp() override {
        DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(8, 8, 1);
        ASSERT_NO_FATAL_FAILURE(MakeHeadlessChain(desc, m_chain));
        ASSERT_EQ(S_OK, m_chain.device->CreateRenderTargetView(m_chain.buffer.Get(), nullptr,
                                                               m_backBuffer.GetAddressOf()));
        // The layer's context becomes current on this thread only once the chain exists. It is the
        // census key for every test of this fixture.
        m_gl = eglGetCurrentContext();
        ASSERT_NE(EGL_NO_CONTEXT, m_gl);
        // Compiled once per test; every MakeObjects call reuses the bytecode.
        ASSERT_EQ(S_OK,
                  D3DCompile(kShader, std::strlen(kShader), "thread", nullptr, nullptr, "VShader",
                             "vs_5_0", 0, 0, m_vertexCode.GetAddressOf(), nullptr));
    }

    Bundle MakeObjects() {
        return ::MakeObjects(m_chain.device.Get(), m_chain.context.Get(), m_vertexCode.Get());
    }
    // A frame's only work is this clear, which the next Present shows.
    void Draw() {
        const float black[4] = {0, 0, 0, 1};
        m_chain.context->ClearRenderTargetView(m_backBuffer.Get(), black);
    }

    HeadlessChain m_chain;
    ComPtr<ID3D11RenderTargetView> m_backBuffer;
    ComPtr<ID3DBlob> m_vertexCode;
    EGLContext m_gl = EGL_NO_CONTEXT;
};

// A thread other than the one running frames gets DXGI_ERROR_DEVICE_REMOVED from both a creation
// and a Present, and reaches no GL call. The frame thread goes on afterwards.
TEST_F(D3D11ThreadTest, FramesStayOnTheThreadThatRanThem) {
    ASSERT_EQ(S_OK, m_chain.chain->Present(0, 0));
    EXPECT_EQ(m_gl, eglGetCurrentContext()) << "Present keeps the context current";
    HRESULT created = E_FAIL, presented = E_FAIL;
    std::size_t otherCalls = 1;
    // The worker reads its own thread_local counter before it ends, since the count is per thread.
    std::thread other([&] {
        const D3D11_BUFFER_DESC cb = {
            16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        ComPtr<ID3D11Buffer> buffer;
        created = m_chain.device->CreateBuffer(&cb, nullptr, buffer.GetAddressOf());
        presented = m_chain.chain->Present(0, 0);
        otherCalls = GlCensus::CallsOnThisThread();
    });
    other.join();
    EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, created);
    EXPECT_EQ(DXGI_ERROR_DEVICE_REMOVED, presented);
    EXPECT_EQ(0u, otherCalls);
    Draw();
    EXPECT_EQ(S_OK, m_chain.chain->Present(0, 0)) << "the frame thread goes on";
}

// Objects made on the frame thread and released on another stay live in the census until the frame
// thread's next Present. The loop checks this once with a frame pending and once just after a
// Present.
TEST_F(D3D11ThreadTest, ObjectsLetGoOnAnotherThreadAreDeletedByTheFrameThread) {
    for (bool betweenFrames : {false, true}) {
        SCOPED_TRACE(betweenFrames ? "between frames" : "during a frame");
        const Objects before = Live(m_gl);
        Bundle objects = MakeObjects();
        const Objects made = Added(before, Live(m_gl));
        ASSERT_GE(made.size(), 8u);
        Draw();
        // In the first pass the clear is still unpresented when the objects go; in the second,
        // they go right after a Present.
        if (betweenFrames) {
            ASSERT_EQ(S_OK, m_chain.chain->Present(0, 0));
        }

        std::size_t otherCalls = 1;
        std::thread other([&] {
            objects.clear();
            otherCalls = GlCensus::CallsOnThisThread();
        });
        other.join();
        EXPECT_EQ(0u, otherCalls) << "no GL call where the context is not current";
        // Every object is still live, because no deletion ran on the other thread.
        EXPECT_EQ(made.size(), StillLive(m_gl, made));

        EXPECT_EQ(S_OK, m_chain.chain->Present(0, 0));
        EXPECT_EQ(0u, StillLive(m_gl, made)) << "deleted by the next call of the frame thread";
    }
}

// For 60 frames, each frame's bundle is handed to a worker that releases it while later frames
// run. After one more Present, none of the objects made except fences is still live, and the
// worker reached no GL call.
TEST_F(D3D11ThreadTest, FramesRunWhileAnotherThreadLetsTheirObjectsGo) {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Bundle> handed;
    bool done = false;
    std::size_t otherCalls = 1;
    std::thread other([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate covers spurious wakeups and a notify sent before the worker started
            // waiting.
            ready.wait(lock, [&] { return done || !handed.empty(); });
            // The worker leaves only when done is set and the queue is empty, so every bundle
            // handed over is released before it reads its count.
            if (handed.empty()) break;
            Bundle bundle = std::move(handed.front());
            handed.pop_front();
            // The lock is dropped during the release so the frame thread can push the next bundle
            // meanwhile; that overlap is what the test exercises.
            lock.unlock();
            bundle.clear();
            lock.lock();
        }
        otherCalls = GlCensus::CallsOnThisThread();
    });

    Objects made;
    for (int frame = 0; frame < 60; ++frame) {
        const Objects before = Live(m_gl);
        Bundle objects = MakeObjects();
        // Fences are not counted: their addresses come back for the swap chain's own.
        for (const GlCensus::Object& object : Added(before, Live(m_gl))) {
            if (object.first != GlCensus::Kind::Sync) made.insert(object);
        }
        Draw();
        {
            std::lock_guard lock(mutex);
            // Moved in under the lock, which leaves this thread's copy empty, so the worker's
            // release is the last one.
            handed.push_back(std::move(objects));
        }
        ready.notify_one();
        EXPECT_EQ(S_OK, m_chain.chain->Present(0, 0));
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ready.notify_one();
    other.join();

    EXPECT_EQ(0u, otherCalls);
    // The last bundles can be released after the 60th Present, so this Present gives the frame
    // thread a call in which to delete them.
    EXPECT_EQ(S_OK, m_chain.chain->Present(0, 0));
    EXPECT_EQ(0u, StillLive(m_gl, made));
}

// Releasing the last references to the objects, the device and the swap chain on another thread
// reaches no GL call there, yet the census sees the device's context destroyed.
TEST(D3D11DeviceThreadTest, TheDeviceLetGoOnAnotherThreadCallsNoGlThere) {
    for (bool betweenFrames : {false, true}) {
        SCOPED_TRACE(betweenFrames ? "between frames" : "during a frame");
        DXGI_SWAP_CHAIN_DESC desc = SwapChainDesc(8, 8, 1);
        HeadlessChain chain;
        ASSERT_NO_FATAL_FAILURE(MakeHeadlessChain(desc, chain));
        ComPtr<ID3DBlob> code;
        ASSERT_EQ(S_OK, D3DCompile(kShader, std::strlen(kShader), "thread", nullptr, nullptr,
                                   "VShader", "vs_5_0", 0, 0, code.GetAddressOf(), nullptr));
        // Some bound, which the device lets go with its last reference.
        Bundle objects = MakeObjects(chain.device.Get(), chain.context.Get(), code.Get(), true);
        ComPtr<ID3D11RenderTargetView> backBuffer;
        ASSERT_EQ(S_OK, chain.device->CreateRenderTargetView(chain.buffer.Get(), nullptr,
                                                             backBuffer.GetAddressOf()));
        // The binding gives the context a reference, so after the Reset it is the view's only one,
        // and it goes with the device.
        chain.context->OMSetRenderTargets(1, backBuffer.GetAddressOf(), nullptr);
        backBuffer.Reset();
        // Captured here, because the worker destroys the context and Destroyed is checked against
        // it afterwards.
        const EGLContext gl = eglGetCurrentContext();
        if (betweenFrames) {
            ASSERT_EQ(S_OK, chain.chain->Present(0, 0));
        }

        std::size_t otherCalls = 1;
        std::thread other([&] {
            objects.clear();
            // Member-wise assignment releases the swap chain first, then the device, context and
            // back buffer, in declaration order.
            chain = {};
            otherCalls = GlCensus::CallsOnThisThread();
        });
        other.join();
        EXPECT_EQ(0u, otherCalls);
        // The mark comes from the eglDestroyContext wrapper, which counts no call, so this can
        // hold while otherCalls stays 0.
        EXPECT_TRUE(GlCensus::Get().Destroyed(gl)) << "the device went with its last reference";
        // A context destroyed while current here is freed once this thread lets it go.
        if (eglGetCurrentContext() == gl) {
            // Without this, the next pass would start with the destroyed context still current on
            // this thread.
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
}

}  // namespace
