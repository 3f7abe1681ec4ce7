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
D3DFORMAT fileFormat(image::Image::Stored stored, bool hasAlpha) {
    switch (stored) {
        case image::Image::Stored::Rgb24: return D3DFMT_R8G8B8;
        case image::Image::Stored::Rgb32: return hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        case image::Image::Stored::Rgb565: return D3DFMT_R5G6B5;
        case image::Image::Stored::Rgb555: return hasAlpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        case image::Image::Stored::Palette: break;
    }
    return D3DFMT_X8R8G8B8;
}

// A bitmap file read whole and checked; its rows are decoded as the
// destination is filled, straight into the locked texture or surface, so no
// decoded or resampled copy of the picture is held on the way.
struct Picture {
    std::vector<std::uint8_t> file;
    image::BmpRows rows;
};

HRESULT loadPicture(LPCSTR path, Picture* picture, D3DXIMAGE_INFO* info) {
    const image::Status read = image::readFile(path, &picture->file);
    if (read != image::Status::Ok) return D3DXERR_INVALIDDATA;
    if (picture->rows.open(picture->file.data(), picture->file.size()) != image::Status::Ok) {
        return D3DXERR_INVALIDDATA;
    }
    info->Width = static_cast<UINT>(picture->rows.width());
    info->Height = static_cast<UINT>(picture->rows.height());
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = fileFormat(picture->rows.stored(), picture->rows.hasAlpha());
    info->ResourceType = D3DRTYPE_TEXTURE;
    info->ImageFileFormat = D3DXIFF_BMP;
    return D3D_OK;
}

// A rectangle of another picture's rows.
class PartRows : public image::RowSource {
public:
    PartRows(image::RowSource& whole, const RECT& r) : whole_(whole), rect_(r) {}
    int width() const override { return rect_.right - rect_.left; }
    int height() const override { return rect_.bottom - rect_.top; }
    const std::uint32_t* row(int y) override { return whole_.row(rect_.top + y) + rect_.left; }

private:
    image::RowSource& whole_;
    RECT rect_;
};

image::PixelRows lockedRows(const D3DLOCKED_RECT& locked, UINT width, UINT height) {
    return {static_cast<std::uint32_t*>(locked.pBits), static_cast<int>(width), static_cast<int>(height),
            locked.Pitch / 4};
}

// Fills the locked rows with the picture at their size.
void fill(image::RowSource& picture, const image::PixelRows& locked, Sampling sampling) {
    if (sampling == Sampling::Point) {
        image::resamplePoint(picture, locked);
    } else {
        image::resampleTriangle(picture, locked);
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

    Picture picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = loadPicture(pSrcFile, &picture, &info);
    if (FAILED(hr)) return hr;

    const UINT width = sizeOrDefault(Width, picture.rows.width());
    const UINT height = sizeOrDefault(Height, picture.rows.height());
    const UINT full = image::fullMipCount(width, height);
    const UINT levels = (MipLevels == 0 || MipLevels == D3DX_DEFAULT || MipLevels > full)
                            ? full
                            : MipLevels;
    // A keyed picture needs alpha to show its holes.
    D3DFORMAT format = Format;
    if (format == D3DFMT_UNKNOWN) {
        format = picture.rows.hasAlpha() || ColorKey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }

    IDirect3DTexture9* texture = nullptr;
    hr = pDevice->CreateTexture(width, height, levels, Usage, format, Pool, &texture, nullptr);
    if (FAILED(hr)) return hr;

    // The top level is filled from the file, each level below from the one
    // above it while both are locked.
    picture.rows.setColorKey(ColorKey);
    D3DLOCKED_RECT locked;
    hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    image::PixelRows level = lockedRows(locked, width, height);
    fill(picture.rows, level, sampling);
    for (UINT i = 1; i < levels; ++i) {
        D3DLOCKED_RECT below;
        hr = texture->LockRect(i, &below, nullptr, 0);
        if (FAILED(hr)) {
            texture->UnlockRect(i - 1);
            texture->Release();
            return hr;
        }
        const image::PixelRows next = lockedRows(below, level.width > 1 ? level.width / 2 : 1,
                                                 level.height > 1 ? level.height / 2 : 1);
        image::halveBox(image::ConstPixelRows{level.pixels, level.width, level.height, level.pitch}, next);
        texture->UnlockRect(i - 1);
        level = next;
    }
    texture->UnlockRect(levels - 1);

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

    Picture picture;
    D3DXIMAGE_INFO info{};
    HRESULT hr = loadPicture(pSrcFile, &picture, &info);
    if (FAILED(hr)) return hr;

    RECT part = {0, 0, picture.rows.width(), picture.rows.height()};
    if (pSrcRect != nullptr) {
        const RECT& r = *pSrcRect;
        if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
            r.right > picture.rows.width() || r.bottom > picture.rows.height()) {
            return D3DERR_INVALIDCALL;
        }
        part = r;
    }
    picture.rows.setColorKey(ColorKey);
    PartRows source(picture.rows, part);

    D3DLOCKED_RECT locked;
    hr = pDestSurface->LockRect(&locked, &dest, 0);
    if (FAILED(hr)) return hr;
    fill(source, lockedRows(locked, UINT(dest.right - dest.left), UINT(dest.bottom - dest.top)), sampling);
    pDestSurface->UnlockRect();

    if (pSrcInfo != nullptr) *pSrcInfo = info;
    return D3D_OK;
}
