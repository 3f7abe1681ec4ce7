// Shared set-up of the device tests: the null operating-system backend, one
// window (800x600 outside, 792x566 client), a Direct3D object and a device
// made with the program's presentation parameters. Every test ends with no
// Direct3D object left alive.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "os/os.h"
#include "seams.h"

namespace d3dtest {

inline LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline HWND MakeWindow(int outerWidth = 800, int outerHeight = 600) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "D3DTestClass";
    RegisterClassExA(&wc);  // may already exist
    return CreateWindowExA(WS_EX_LEFT, "D3DTestClass", "Device Test", WS_OVERLAPPEDWINDOW, 100,
                           100, outerWidth, outerHeight, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

inline D3DPRESENT_PARAMETERS ProgramParams(HWND hwnd) { return seams::demoPresentParameters(hwnd); }

// Reads a surface of the device back: the back buffer through a system-memory
// copy, any lockable surface directly.
inline std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice9* device) {
    std::vector<std::uint32_t> out;
    IDirect3DSurface9* bb = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb))) return out;
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(bb, copy))) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            out.resize(std::size_t(desc.Width) * desc.Height);
            for (UINT y = 0; y < desc.Height; ++y) {
                std::memcpy(&out[std::size_t(y) * desc.Width],
                            static_cast<const std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                            desc.Width * 4);
            }
            copy->UnlockRect();
        }
    }
    if (copy != nullptr) copy->Release();
    bb->Release();
    return out;
}

// Sets an environment variable for one scope (null: unset) and puts back
// what the test run had. Devices read theirs when they are made.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (had_)
            setenv(name_.c_str(), saved_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_, saved_;
    bool had_ = false;
};

// The thread count a device made now uses (0: it draws at once).
class ThreadSetting {
public:
    explicit ThreadSetting(int threads)
        : variable_("QUOREL_DEVICE_THREADS", std::to_string(threads).c_str()) {}

private:
    ScopedVariable variable_;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        seams::useNullBackend();
        seams::resetWin32();
        seams::resetD3D();
        ASSERT_EQ(seams::liveD3DObjects(), 0);
        hwnd = MakeWindow();
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        pp = ProgramParams(hwnd);
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }

    void TearDown() override {
        if (device != nullptr) device->Release();
        if (d3d != nullptr) d3d->Release();
        EXPECT_EQ(seams::liveD3DObjects(), 0) << "a Direct3D object leaked";
        seams::resetD3D();
        seams::resetWin32();
    }

    // A second device on the same window, with an explicit back-buffer size.
    IDirect3DDevice9* MakeDevice(UINT width, UINT height, BOOL depth = TRUE) {
        D3DPRESENT_PARAMETERS p = ProgramParams(hwnd);
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.EnableAutoDepthStencil = depth;
        IDirect3DDevice9* dev = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &p, &dev),
                  D3D_OK);
        return dev;
    }

    HWND hwnd = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp{};
};

// Fills a lockable surface with fn(x, y).
template <typename Fn>
void FillSurface(IDirect3DSurface9* surface, Fn fn) {
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < desc.Height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) +
                                                     std::size_t(y) * lr.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) row[x] = fn(x, y);
    }
    surface->UnlockRect();
}

// A unique path in the test temporary directory; the file is removed with
// the object. The process id keeps test cases that run at the same time in
// separate processes (ctest -j) from writing each other's files.
class TempFile {
public:
    explicit TempFile(const std::string& name)
        : path_(::testing::TempDir() + "d3d9_" + std::to_string(getpid()) + "_" + name) {}
    ~TempFile() { std::remove(path_.c_str()); }
    void write(const std::vector<std::uint8_t>& bytes) const {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

}  // namespace d3dtest
