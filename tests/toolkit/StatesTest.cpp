// Shared depth states per device, the pool's bundle reuse and expiry, and the text
// of com_exception.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "FakeD3D.h"
#include "drawing/toolkit/CommonStates.h"
#include "drawing/toolkit/PlatformHelpers.h"
#include "drawing/toolkit/SharedResourcePool.h"

using DirectX::CommonStates;

namespace {

// Each test gets a fresh fake device. TearDown requires its count back at 1, so every reference
// taken by CommonStates or its shared bundle must be released by then.
class StatesTest : public ::testing::Test {
protected:
    void SetUp() override { m_device = new fake::Device; }
    void TearDown() override {
        EXPECT_EQ(m_device->RefCount(), 1u);
        m_device->Release();
    }

    // Reads back the description the fake state was created with.
    static D3D11_DEPTH_STENCIL_DESC Desc(ID3D11DepthStencilState* state) {
        D3D11_DEPTH_STENCIL_DESC desc;
        state->GetDesc(&desc);
        return desc;
    }

    fake::Device* m_device;
};

}  // namespace

TEST_F(StatesTest, DepthStatesAreMadeOncePerDeviceAndShared) {
    // Both objects share one per-device bundle. Construction alone creates no state, as the count
    // of 0 shows; each state is made on the first request from either object.
    auto first = std::make_unique<CommonStates>(m_device);
    auto second = std::make_unique<CommonStates>(m_device);
    EXPECT_EQ(m_device->depthStatesMade, 0);
    ID3D11DepthStencilState* none = first->DepthNone();
    EXPECT_EQ(second->DepthNone(), none);
    ID3D11DepthStencilState* standard = second->DepthDefault();
    EXPECT_EQ(first->DepthDefault(), standard);
    EXPECT_NE(none, standard);
    // One creation each for DepthNone and DepthDefault, however many objects ask for them.
    EXPECT_EQ(m_device->depthStatesMade, 2);

    D3D11_DEPTH_STENCIL_DESC noneDesc = Desc(none);
    EXPECT_FALSE(noneDesc.DepthEnable);
    EXPECT_EQ(noneDesc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    D3D11_DEPTH_STENCIL_DESC defaultDesc = Desc(standard);
    EXPECT_TRUE(defaultDesc.DepthEnable);
    EXPECT_EQ(defaultDesc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    // Both descriptions share the comparison function and the disabled stencil settings; only the
    // enable flag and the write mask differ.
    for (const auto& desc : {noneDesc, defaultDesc}) {
        EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
        EXPECT_FALSE(desc.StencilEnable);
        EXPECT_EQ(desc.StencilReadMask, 0xFF);
        EXPECT_EQ(desc.StencilWriteMask, 0xFF);
        EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
        EXPECT_EQ(desc.BackFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
    }

    // The state lives while any CommonStates of the device does.
    first.reset();
    // Resetting first drops one user of the bundle. second still holds it, so the state is served
    // with no new creation.
    EXPECT_EQ(Desc(second->DepthNone()).DepthEnable, FALSE);
    EXPECT_EQ(m_device->depthStatesMade, 2);
}

TEST_F(StatesTest, BundleDiesWithItsLastUserAndEachDeviceHasItsOwn) {
    auto states = std::make_unique<CommonStates>(m_device);
    states->DepthNone();
    EXPECT_EQ(m_device->RefCount(), 2u);  // ours and the bundle's
    // Destroying the last CommonStates destroys the bundle, and with it the bundle's reference on
    // the device.
    states.reset();
    EXPECT_EQ(m_device->RefCount(), 1u);

    states = std::make_unique<CommonStates>(m_device);
    states->DepthNone();
    // The count carries over from the first bundle: the new bundle made its own DepthNone, giving
    // 2.
    EXPECT_EQ(m_device->depthStatesMade, 2);

    auto* other = new fake::Device;
    {
        CommonStates otherStates(other);
        // A second device gets a bundle of its own, with states created on that device rather than
        // on m_device.
        EXPECT_NE(otherStates.DepthNone(), states->DepthNone());
        EXPECT_EQ(other->depthStatesMade, 1);
    }
    EXPECT_EQ(other->RefCount(), 1u);
    other->Release();
}

TEST_F(StatesTest, FailedCreationThrowsAndIsTriedAgain) {
    CommonStates states(m_device);
    m_device->depthStateResult = E_OUTOFMEMORY;
    // A failed creation throws com_exception and caches nothing, so the next call tries again. The
    // fake counts the failed attempt too, hence 2.
    EXPECT_THROW(states.DepthDefault(), DirectX::com_exception);
    m_device->depthStateResult = S_OK;
    EXPECT_NE(states.DepthDefault(), nullptr);
    EXPECT_EQ(m_device->depthStatesMade, 2);
}

namespace {

// Keeps *key equal to the number of live Counted built from it, so tests can see when the pool
// makes or destroys a bundle.
struct Counted {
    explicit Counted(int* key) : m_key(key) { ++*key; }
    ~Counted() { --*m_key; }
    int* m_key;
};

}  // namespace

TEST(SharedResourcePoolTest, LiveBundlesAreSharedAndExpiredOnesReplaced) {
    // The pool builds a bundle by passing the key to its constructor and hands out shared
    // pointers; live holders of the same key get the same bundle.
    DirectX::SharedResourcePool<int*, Counted> pool;
    int liveA = 0;
    int liveB = 0;
    auto a1 = pool.DemandCreate(&liveA);
    auto a2 = pool.DemandCreate(&liveA);
    auto b = pool.DemandCreate(&liveB);
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    EXPECT_EQ(liveA, 1);
    a1.reset();
    a2.reset();
    // With both holders gone the bundle is destroyed at once, so the pool keeps no owning
    // reference of its own.
    EXPECT_EQ(liveA, 0);
    auto again = pool.DemandCreate(&liveA);
    EXPECT_EQ(liveA, 1);

    // A bundle outlives its pool.
    auto outliving = std::make_unique<DirectX::SharedResourcePool<int*, Counted>>();
    int liveC = 0;
    auto c = outliving->DemandCreate(&liveC);
    // Destroying the pool leaves bundles that are still held alive; such a bundle is destroyed
    // normally once its last holder lets go.
    outliving.reset();
    EXPECT_EQ(liveC, 1);
    c.reset();
    EXPECT_EQ(liveC, 0);
}

// Bundles die and are remade on two threads at once: a bundle dying on one thread
// never takes out the entry of the newer bundle another thread made meanwhile, so
// whoever holds a live bundle gets it again from the pool.
TEST(SharedResourcePoolTest, DyingBundleLeavesItsSuccessorInPlace) {
    struct Bundle {
        explicit Bundle(int*) {}
    };
    DirectX::SharedResourcePool<int*, Bundle> pool;
    int key = 0;
    std::atomic<int> mismatches{0};
    // Each round holds a bundle and asks for the same key again while holding it; a different
    // pointer counts as a mismatch. The bundle dies at the end of each round, so both threads keep
    // replacing it.
    auto churn = [&] {
        for (int i = 0; i < 200000; ++i) {
            auto held = pool.DemandCreate(&key);
            if (pool.DemandCreate(&key) != held) ++mismatches;
        }
    };
    std::thread other(churn);
    churn();
    other.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(ComExceptionTest, WhatGivesEightUpperCaseHexDigits) {
    // HRESULTs print as eight upper-case hex digits with leading zeros, so 1 gives 00000001.
    const std::pair<HRESULT, const char*> cases[] = {
        {E_OUTOFMEMORY, "Failure with HRESULT of 8007000E"},
        {static_cast<HRESULT>(0x887a0005u), "Failure with HRESULT of 887A0005"},
        {1, "Failure with HRESULT of 00000001"},
        {0, "Failure with HRESULT of 00000000"},
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(DirectX::com_exception(code).what(), text);

    // The text outlives the exception; the next what() overwrites it.
    const char* kept = nullptr;
    try {
        DirectX::ThrowIfFailed(E_FAIL);
    } catch (const DirectX::com_exception& e) {
        // Only the pointer is kept; the exception itself is gone once the catch block ends.
        kept = e.what();
    }
    EXPECT_STREQ(kept, "Failure with HRESULT of 80004005");
    // Another exception's what() rewrites the same text, so kept now shows the new code: the text
    // lives outside each exception object.
    DirectX::com_exception(E_INVALIDARG).what();
    EXPECT_STREQ(kept, "Failure with HRESULT of 80070057");
    // S_FALSE is a success code despite its name, so ThrowIfFailed lets it pass.
    EXPECT_NO_THROW(DirectX::ThrowIfFailed(S_FALSE));
}
