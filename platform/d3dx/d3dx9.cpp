// The D3DX bitmap loaders: decode a Windows bitmap, apply the colour key,
// resample and fill a texture (with its mip chain) or a surface, all through
// the device's public interfaces.
//
// Choices where the platform leaves one:
// - A file that cannot be opened (missing, a directory, unreadable) and a
//   file that is not a bitmap this loader can read both give
//   D3DXERR_INVALIDDATA: the one failure code besides D3DERR_INVALIDCALL
//   that both the texture and the surface loaders return for their input.
// - D3DX_DEFAULT (or 0) rounds each side of the picture up to a power of
//   two; D3DX_DEFAULT_NONPOW2 keeps the picture's own size.
// - The colour key is applied to the source pixels, before resampling, so
//   keyed pixels blend as transparent black into their neighbours.
// - Filters: TRIANGLE (and D3DX_DEFAULT) resample by area; BOX and LINEAR
//   use the same area filter (equal to BOX at exact halving, smoother than
//   LINEAR when shrinking); POINT and NONE take the nearest source pixel.
//   DITHER and the mirror bits are ignored: every destination holds 8 bits
//   per channel, so there is nothing to dither.
// - Mip levels below the first are always made with the 2x2 box filter.
#include <d3dx9.h>

#include <cstring>
#include <vector>

#include "d3dx/image.h"

namespace {

enum class Sampling { Area, Point };

bool pickSampling(DWORD filter, Sampling* out) {
    if (filter == D3DX_DEFAULT) {
        *out = Sampling::Area;
        return true;
    }
    switch (filter & 0xFF) {
        case D3DX_FILTER_NONE:
        case D3DX_FILTER_POINT:
            *out = Sampling::Point;
            return true;
        case D3DX_FILTER_LINEAR:
        case D3DX_FILTER_TRIANGLE:
        case D3DX_FILTER_BOX:
            *out = Sampling::Area;
            return true;
        default:
            return false;
    }
}

// The format the platform would name for the file's pixels. Palettised
// files have no format of that set here; they report X8R8G8B8, the format
// their pixels are expanded to.
D3DFORMAT fileFormat(const image::Image& img) {
    switch (img.stored) {
        case image::Image::Stored::Rgb24: return D3DFMT_R8G8B8;
        case image::Image::Stored::Rgb32: return img.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        case image::Image::Stored::Rgb565: return D3DFMT_R5G6B5;
        case image::Image::Stored::Rgb555: return img.hasAlpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        case image::Image::Stored::Palette: break;
    }
    return D3DFMT_X8R8G8B8;
}

HRESULT loadPicture(LPCSTR path, image::Image* img, D3DXIMAGE_INFO* info) {
    std::vector<std::uint8_t> file;
    const image::Status read = image::readFile(path, &file);
    if (read != image::Status::Ok) return D3DXERR_INVALIDDATA;
    if (image::decodeBmp(file.data(), file.size(), img) != image::Status::Ok) {
        return D3DXERR_INVALIDDATA;
    }
    info->Width = static_cast<UINT>(img->width);
    info->Height = static_cast<UINT>(img->height);
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = fileFormat(*img);
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = D3DXIFF_BMP;
    return D3D_OK;
}

void resample(const image::Image& src, int width, int height, Sampling sampling,
              image::Image* out) {
    if (sampling == Sampling::Point) {
        image::resamplePoint(src, width, height, out);
    } else {
        image::resampleTriangle(src, width, height, out);
    }
}

void copyInto(const image::Image& img, const D3DLOCKED_RECT& locked) {
    auto* dst = static_cast<std::uint8_t*>(locked.pBits);
    const std::size_t rowBytes = static_cast<std::size_t>(img.width) * 4;
    for (int y = 0; y < img.height; ++y) {
        std::memcpy(dst + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                    img.pixels.data() + static_cast<std::size_t>(y) * img.width, rowBytes);
    }
}

UINT sizeOrDefault(UINT requested, int fileSize) {
    if (requested == 0 || requested == D3DX_DEFAULT) {
        return image::roundUpPow2(static_cast<std::uint32_t>(fileSize));
    }
    if (requested == D3DX_DEFAULT_NONPOW2) return static_cast<UINT>(fileSize);
    return requested;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileExA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile, UINT Width,
                                            UINT Height, UINT MipLevels, DWORD Usage,
                                            D3DFORMAT Format, D3DPOOL Pool, DWORD Filter,
                                            DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* /*pPalette*/,
                                            LPDIRECT3DTEXTURE9* ppTexture) {
    if (pDevice == nullptr || pSrcFile == nullptr || ppTexture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (Format != D3DFMT_UNKNOWN && Format != D3DFMT_A8R8G8B8 && Format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    Sampling sampling;
    Sampling mipSampling;
    if (!pickSampling(Filter, &sampling) || !pickSampling(MipFilter, &mipSampling)) {
        return D3DERR_INVALIDCALL;
    }

    image::Image picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = loadPicture(pSrcFile, &picture, &info);
    if (FAILED(hr)) return hr;

    const UINT width = sizeOrDefault(Width, picture.width);
    const UINT height = sizeOrDefault(Height, picture.height);
    const UINT full = image::fullMipCount(width, height);
    const UINT levels = (MipLevels == 0 || MipLevels == D3DX_DEFAULT || MipLevels > full)
                            ? full
                            : MipLevels;
    // A keyed picture needs alpha to show its holes.
    D3DFORMAT format = Format;
    if (format == D3DFMT_UNKNOWN) {
        format = picture.hasAlpha || ColorKey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }

    IDirect3DTexture9* texture = nullptr;
    hr = pDevice->CreateTexture(width, height, levels, Usage, format, Pool, &texture, nullptr);
    if (FAILED(hr)) return hr;

    if (ColorKey != 0) image::applyColorKey(&picture, ColorKey);
    image::Image level;
    if (static_cast<UINT>(picture.width) == width && static_cast<UINT>(picture.height) == height) {
        level = std::move(picture);
    } else {
        resample(picture, static_cast<int>(width), static_cast<int>(height), sampling, &level);
    }
    for (UINT i = 0; i < levels; ++i) {
        if (i > 0) {
            image::Image next;
            image::halveBox(level, &next);
            level = std::move(next);
        }
        D3DLOCKED_RECT locked;
        hr = texture->LockRect(i, &locked, nullptr, 0);
        if (FAILED(hr)) {
            texture->Release();
            return hr;
        }
        copyInto(level, locked);
        texture->UnlockRect(i);
    }

    if (pSrcInfo != nullptr) *pSrcInfo = info;
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(LPDIRECT3DDEVICE9 pDevice, LPCSTR pSrcFile,
                                          LPDIRECT3DTEXTURE9* ppTexture) {
    return D3DXCreateTextureFromFileExA(pDevice, pSrcFile, D3DX_DEFAULT, D3DX_DEFAULT,
                                        D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                        D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                        ppTexture);
}

HRESULT WINAPI D3DXLoadSurfaceFromFileA(LPDIRECT3DSURFACE9 pDestSurface,
                                        const PALETTEENTRY* /*pDestPalette*/,
                                        const RECT* pDestRect, LPCSTR pSrcFile,
                                        const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey,
                                        D3DXIMAGE_INFO* pSrcInfo) {
    if (pDestSurface == nullptr || pSrcFile == nullptr) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    if (FAILED(pDestSurface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    RECT dest = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    if (pDestRect != nullptr) {
        const RECT& r = *pDestRect;
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            static_cast<UINT>(r.right) > desc.Width || static_cast<UINT>(r.bottom) > desc.Height) {
            return D3DERR_INVALIDCALL;
        }
        dest = r;
    }
    Sampling sampling;
    if (!pickSampling(Filter, &sampling)) return D3DERR_INVALIDCALL;

    image::Image picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = loadPicture(pSrcFile, &picture, &info);
    if (FAILED(hr)) return hr;

    if (pSrcRect != nullptr) {
        const RECT& r = *pSrcRect;
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > picture.width || r.bottom > picture.height) {
            return D3DERR_INVALIDCALL;
        }
        image::Image part;
        part.width = r.right - r.left;
        part.height = r.bottom - r.top;
        part.hasAlpha = picture.hasAlpha;
        part.pixels.resize(static_cast<std::size_t>(part.width) * part.height);
        for (int y = 0; y < part.height; ++y) {
            std::memcpy(part.pixels.data() + static_cast<std::size_t>(y) * part.width,
                        picture.pixels.data() +
                            static_cast<std::size_t>(r.top + y) * picture.width + r.left,
                        static_cast<std::size_t>(part.width) * 4);
        }
        picture = std::move(part);
    }
    if (ColorKey != 0) image::applyColorKey(&picture, ColorKey);

    const int width = dest.right - dest.left;
    const int height = dest.bottom - dest.top;
    image::Image scaled;
    if (picture.width == width && picture.height == height) {
        scaled = std::move(picture);
    } else {
        resample(picture, width, height, sampling, &scaled);
    }
    D3DLOCKED_RECT locked;
    hr = pDestSurface->LockRect(&locked, &dest, 0);
    if (FAILED(hr)) return hr;
    copyInto(scaled, locked);
    pDestSurface->UnlockRect();

    if (pSrcInfo != nullptr) *pSrcInfo = info;
    return D3D_OK;
}
