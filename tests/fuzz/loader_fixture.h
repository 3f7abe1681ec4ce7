// Shared by the loader fuzz targets: one headless software device made on
// first use and kept for the whole run, and a scratch file that each input is
// written to, so the loaders read it by name exactly as the program does.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "os/os.h"
#include "seams.h"

namespace fuzzfix {

inline LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

struct Loader {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::string path;
    int baseObjects = 0;

    Loader() {
        seams::useNullBackend();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FuzzClass";
        RegisterClassExA(&wc);
        HWND hwnd = CreateWindowExA(WS_EX_LEFT, "FuzzClass", "Fuzz", WS_OVERLAPPEDWINDOW, 0, 0,
                                    800, 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp = seams::demoPresentParameters(hwnd);
        if (hwnd == nullptr || d3d == nullptr ||
            FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device))) {
            std::fprintf(stderr, "fuzz: no headless device\n");
            std::abort();
        }
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quorel-fuzz-" +
               std::to_string(getpid()) + ".bmp";
    }
    ~Loader() { std::remove(path.c_str()); }

    // Writes the input where the loader will read it.
    void write(const std::uint8_t* data, std::size_t size) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
        if (std::fclose(f) != 0) std::abort();
    }

    // Every object made for one input must be gone after it.
    void checkNoLeak() const {
        if (seams::liveD3DObjects() != baseObjects) {
            std::fprintf(stderr, "fuzz: %d Direct3D objects alive, %d expected\n",
                         seams::liveD3DObjects(), baseObjects);
            std::abort();
        }
    }
};

}  // namespace fuzzfix
