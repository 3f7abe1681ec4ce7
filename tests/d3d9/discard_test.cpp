// What Present leaves in the back buffer of a DISCARD swap chain: the frame
// as drawn, or noise when QUOREL_DISCARD_NOISE asks for it (as in the tests).

#include "d3d9/fixture.h"

namespace {

using d3dtest::DeviceTest;
using d3dtest::ReadBackBuffer;
using d3dtest::ScopedVariable;

const D3DCOLOR kColour = 0xFF336699;

std::size_t CountEqual(const std::vector<std::uint32_t>& pixels, std::uint32_t value) {
    std::size_t n = 0;
    for (std::uint32_t p : pixels) n += p == value;
    return n;
}

using DiscardTest = DeviceTest;

TEST_F(DiscardTest, PresentLeavesNoiseOnlyWhenTheVariableAsks) {
    struct Case {
        const char* value;
        bool noise;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        ScopedVariable variable("QUOREL_DISCARD_NOISE", c.value);
        IDirect3DDevice9* d = MakeDevice(64, 32);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, kColour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(ReadBackBuffer(d).size(), 64u * 32u);
        EXPECT_EQ(CountEqual(ReadBackBuffer(d), kColour), 64u * 32u) << "before Present";
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const std::size_t kept = CountEqual(ReadBackBuffer(d), kColour);
        if (c.noise)
            EXPECT_LT(kept, 64u) << "the frame survived Present";
        else
            EXPECT_EQ(kept, 64u * 32u);
        d->Release();
    }
}

// Each Present leaves new noise, so a frame that reads back what an earlier
// one left sees it change; a frame that draws all its pixels is unaffected.
TEST_F(DiscardTest, NoiseDiffersFromPresentToPresentAndAFullClearCoversIt) {
    ScopedVariable variable("QUOREL_DISCARD_NOISE", "1");
    IDirect3DDevice9* d = MakeDevice(64, 32);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::vector<std::uint32_t> first = ReadBackBuffer(d);
    ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const std::vector<std::uint32_t> second = ReadBackBuffer(d);
    ASSERT_EQ(first.size(), second.size());
    std::size_t same = 0;
    for (std::size_t i = 0; i < first.size(); ++i) same += first[i] == second[i];
    EXPECT_LT(same, first.size() / 100);

    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, kColour, 1.0f, 0), D3D_OK);
    EXPECT_EQ(CountEqual(ReadBackBuffer(d), kColour), 64u * 32u);
    d->Release();
}

}  // namespace
