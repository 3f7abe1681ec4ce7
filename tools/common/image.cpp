/*
 * Copies a Direct3D 9 device's back buffer into tightly packed 8-bit RGB and encodes such an image
 * as a PNG on disk. The pixels travel from the back buffer to a system-memory surface, then into
 * the RgbImage, which writePng compresses in memory before it opens the output file. Both
 * functions report failure by returning false with a message in error.
 */
#include "common/image.h"

#include <cstring>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace tools {
namespace {

// Accepts null and leaves the pointer null, so the cleanup can run whichever step failed.
template <typename T>
void release(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The encoder's output callback: context is the vector that collects the PNG, and each chunk is
// appended in the order it arrives.
void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), begin, begin + size);
}

}  // namespace

bool readBackBuffer(IDirect3DDevice9* device, RgbImage* image, std::string* error) {
    if (device == nullptr) {
        *error = "there is no device";
        return false;
    }
    // Both pointers start null because the chain below stops at its first failure, possibly before
    // either surface exists.
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* copy = nullptr;
    bool ok = false;
    D3DSURFACE_DESC description;
    std::memset(&description, 0, sizeof(description));
    D3DLOCKED_RECT locked;
    std::memset(&locked, 0, sizeof(locked));

    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
        *error = "GetBackBuffer failed";
    } else if (FAILED(backBuffer->GetDesc(&description))) {
        *error = "GetDesc on the back buffer failed";
    } else if (description.Format != D3DFMT_X8R8G8B8 && description.Format != D3DFMT_A8R8G8B8) {
        *error = "the back buffer is not in a 32-bit RGB format";
    } else if (FAILED(device->CreateOffscreenPlainSurface(description.Width, description.Height,
                                                          description.Format, D3DPOOL_SYSTEMMEM,
                                                          &copy, nullptr))) {
        *error = "CreateOffscreenPlainSurface in system memory failed";
    } else if (FAILED(device->GetRenderTargetData(backBuffer, copy))) {
        *error = "GetRenderTargetData failed";
    } else if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        *error = "LockRect on the copy failed";
    } else {
        image->width = static_cast<int>(description.Width);
        image->height = static_cast<int>(description.Height);
        // Three bytes per pixel without row padding, the layout writePng's stride of width * 3
        // expects.
        image->rgb.assign(static_cast<std::size_t>(image->width) * image->height * 3, 0);
        const auto* rows = static_cast<const std::uint8_t*>(locked.pBits);
        std::uint8_t* out = image->rgb.data();
        for (int y = 0; y < image->height; ++y) {
            // Rows are stepped by Pitch, which may exceed width * 4: with a Pitch of 3200, row 2
            // starts at byte 6400.
            const std::uint8_t* row = rows + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
            for (int x = 0; x < image->width; ++x) {
                DWORD pixel = 0;  // 0xXXRRGGBB
                // The shifts below drop the top byte, so 0xFF204060 is stored as 20, 40, 60 in
                // hex.
                std::memcpy(&pixel, row + 4 * x, sizeof(pixel));
                *out++ = static_cast<std::uint8_t>(pixel >> 16);
                *out++ = static_cast<std::uint8_t>(pixel >> 8);
                *out++ = static_cast<std::uint8_t>(pixel);
            }
        }
        copy->UnlockRect();
        ok = true;
    }
    release(copy);
    release(backBuffer);
    return ok;
}

bool writePng(const std::string& path, const RgbImage& image, std::string* error) {
    std::vector<std::uint8_t> encoded;
    if (image.width <= 0 || image.height <= 0 ||
        stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, 3,
                               image.rgb.data(), image.width * 3) == 0) {
        *error = "could not encode the PNG";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
    // Closing flushes buffered bytes, so the test below catches a late write error as well as a
    // failed open.
    file.close();
    if (!file) {
        *error = "could not write " + path;
        return false;
    }
    return true;
}

}  // namespace tools
