// The capture's forwarding device: the frame is read inside Present, before
// the discarding swap chain replaces it, and the device is given back once.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/frame_tap.h"
#include "os/os_null.h"
#include "seams.h"

namespace {

// Adds no handling of its own; a window class needs a procedure before a window can be made from
// it.
LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Puts a tap around a device on a tiny back buffer and takes both down again after each test,
// checking that no Direct3D object outlives them.
class FrameTapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The noise makes reading after Present visibly wrong.
        setenv("QUOREL_DISCARD_NOISE", "1", 1);
        // The backend is chosen and old state cleared before any class, window or device exists.
        seams::useNullBackend();
        seams::resetWin32();
        seams::resetD3D();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FrameTapTest";
        RegisterClassExA(&wc);
        HWND hwnd = CreateWindowExA(0, "FrameTapTest", "tap", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        // Four by two pixels, so a picture holds 8 pixels, or 24 bytes of RGB.
        pp.BackBufferWidth = 4;
        pp.BackBufferHeight = 2;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = hwnd;
        pp.Windowed = TRUE;
        IDirect3DDevice9* real = nullptr;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &real),
                  D3D_OK);
        // From here the tap device owns the real one: the fixture never releases real itself. The
        // device and the test share tap, which the test arms and then reads.
        device = tools::newTapDevice(real, &tap);
        ASSERT_NE(device, nullptr);
    }
    // Also runs when SetUp stopped at a failed assertion, hence the null checks.
    void TearDown() override {
        if (device != nullptr) {
            // Release returns the references left, so 0 means the tap device held no extra
            // reference to itself.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d != nullptr) d3d->Release();
        // Must come before resetD3D, while the count still reflects what the releases above
        // achieved.
        EXPECT_EQ(seams::liveD3DObjects(), 0) << "the tap kept the device alive";
        seams::resetD3D();
        seams::resetWin32();
    }

    // Fills the whole target with one colour and presents it. A failed assertion leaves only this
    // helper, not the calling test.
    void Frame(D3DCOLOR colour) {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    tools::FrameTap tap;
};

TEST_F(FrameTapTest, TakesTheArmedFrameBeforePresentAndOnlyThatOne) {
    Frame(0xFF102030);
    EXPECT_FALSE(tap.taken) << "not armed";

    // Arming is one-shot: the next Present takes the picture and clears the flag, as checked
    // below.
    tap.armed = true;
    Frame(0xFF405060);
    ASSERT_TRUE(tap.taken);
    ASSERT_TRUE(tap.ok) << tap.error;
    EXPECT_FALSE(tap.armed);
    ASSERT_EQ(tap.image.width, 4);
    ASSERT_EQ(tap.image.height, 2);
    // Three bytes per pixel in the order red, green, blue, so 0xFF405060 becomes 0x40, 0x50, 0x60
    // and the alpha byte is dropped.
    for (std::size_t i = 0; i < tap.image.rgb.size(); i += 3) {
        EXPECT_EQ(tap.image.rgb[i], 0x40);
        EXPECT_EQ(tap.image.rgb[i + 1], 0x50);
        EXPECT_EQ(tap.image.rgb[i + 2], 0x60);
    }

    // Disarmed: later frames leave the picture alone.
    Frame(0xFF708090);
    EXPECT_EQ(tap.image.rgb[0], 0x40);
}

// Reading after Present, as the capture once did, would have met the noise.
TEST_F(FrameTapTest, AfterPresentTheBackBufferIsNoLongerTheFrame) {
    Frame(0xFF405060);
    tools::RgbImage after;
    std::string error;
    ASSERT_TRUE(tools::readBackBuffer(device, &after, &error)) << error;
    int kept = 0;
    for (std::size_t i = 0; i + 2 < after.rgb.size(); i += 3)
        kept += after.rgb[i] == 0x40 && after.rgb[i + 1] == 0x50 && after.rgb[i + 2] == 0x60;
    // Fewer than all 8 pixels is enough, since the noise may by chance leave some pixel at the
    // drawn colour.
    EXPECT_LT(kept, 8);
}

// With a file, each Present writes "N FRAME SHOWN ROWS": the hash of the
// frame presented (the same as that of the picture read back before
// Present), of what the window shows, and the rows declared changed.
TEST_F(FrameTapTest, EveryPresentWritesTheHashesOfItsFrame) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    tap.hashes = file;
    tap.presentedKept = tools::keepPresentedFrames();
    ASSERT_TRUE(tap.presentedKept) << "the stand-in keeps presented frames";
    // Only the first frame is taken as a picture, which gives its hash something independent to be
    // compared with. Hashing goes on for the later, unarmed frames.
    tap.armed = true;
    Frame(0xFF405060);
    Frame(0xFF405060);
    Frame(0xFF708090);
    const RECT part = {0, 0, 1, 1};  // refused: no line
    EXPECT_EQ(device->Present(&part, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // Detached before the file is closed below, so the tap no longer holds a pointer to it. The
    // frame keeping is switched off as well, as it is set outside the fixture.
    tap.hashes = nullptr;
    os::null::keepFrames(false);

    std::rewind(file);
    // Zero-filled and read one byte short, so the text stays terminated for the failure message.
    char text[512] = {};
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    std::vector<std::string> lines;
    // Splits at newlines. A last line without one ends at length, which also ends the loop.
    for (std::size_t start = 0, end; start < length; start = end + 1) {
        end = std::string(text, length).find('\n', start);
        if (end == std::string::npos) end = length;
        lines.emplace_back(text + start, end - start);
    }
    ASSERT_EQ(lines.size(), 3u) << "one line per Present that succeeded:\n" << text;
    // Sixteen hexadecimal digits and the terminator; the width in %16s keeps sscanf within that.
    char first[17], shown[17];
    unsigned long long n = 0;
    int rows = -1;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%llu %16s %16s %d", &n, first, shown, &rows), 4) << lines[0];
    EXPECT_EQ(n, 1u);
    EXPECT_STREQ(first, shown);
    EXPECT_EQ(rows, 2) << "the first frame: every row";
    char expected[17];
    // Padded with zeros to 16 digits, as a hash with leading zeros would otherwise not match as
    // text.
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(tools::hashRgb(tap.image)));
    EXPECT_STREQ(first, expected) << "the frame read back before Present";
    // The first 18 characters are the frame number, a space and the 16 digits of the frame's hash.
    EXPECT_EQ(lines[1].substr(0, 2 + 16), "2 " + std::string(first)) << "the same frame again";
    // Searches the whole line, so neither the presented nor the shown hash may equal that of the
    // first frame.
    EXPECT_EQ(lines[2].find(first), std::string::npos) << "another frame: " << lines[2];
}

}  // namespace
