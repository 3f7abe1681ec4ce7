// The D3DX loaders (bitmap files into textures and surfaces) and the eight
// matrix functions.
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "d3d9/draw_helpers.h"
#include "d3dx/bmp_writer.h"

namespace d3dtest {
namespace {

// A 24-bit bottom-up bitmap whose pixel (x, y), y from the top, is rgb(x, y).
std::vector<std::uint8_t> Bmp24(int width, int height,
                                const std::function<std::uint32_t(int, int)>& rgb) {
    // The defaults of the spec carry the rest: a 40-byte header, 24 bits per pixel and no
    // compression. A positive height marks the rows as stored bottom-up.
    bmptest::BmpSpec shape;
    shape.width = width;
    shape.height = height;
    // The bottom row goes first because the height is positive. The callback still counts y from
    // the top, so callers can write expectations in texture order.
    for (int row = height - 1; row >= 0; --row) {
        int bytes = 0;
        for (int x = 0; x < width; ++x, bytes += 3) {
            const std::uint32_t c = rgb(x, row);
            // Low byte first gives the blue, green, red order of a bitmap: 0x336699 is stored as
            // 99 66 33.
            shape.pixels.push_back(std::uint8_t(c));
            shape.pixels.push_back(std::uint8_t(c >> 8));
            shape.pixels.push_back(std::uint8_t(c >> 16));
        }
        // Bitmap rows end on a four-byte boundary. A width of 3 gives 9 colour bytes and 3 zeros,
        // while a width of 4 gives 12 bytes and no padding.
        for (; bytes % 4 != 0; ++bytes) shape.pixels.push_back(0);
    }
    return bmptest::buildBmp(shape);
}

// A 32-bit top-down bitmap with an alpha mask (V4 header, bit fields).
std::vector<std::uint8_t> Bmp32Alpha(int width, int height, const std::vector<std::uint32_t>& argb) {
    bmptest::BmpSpec shape;
    shape.headerSize = 108;
    shape.width = width;
    // A negative height marks the rows as top-down, so argb is given in reading order, starting
    // with the top left pixel.
    shape.height = -height;
    shape.bpp = 32;
    // Compression 3 is BI_BITFIELDS, which makes the masks count. With a 108-byte header buildBmp
    // puts them inside the header, in the order red, green, blue, alpha.
    shape.compression = 3;
    shape.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // Stored low byte first, a 0xAARRGGBB value reads back as the same 32-bit number, which is
    // what the masks above describe. Four-byte pixels need no row padding.
    for (std::uint32_t c : argb)
        for (int i = 0; i < 4; ++i) shape.pixels.push_back(std::uint8_t(c >> (8 * i)));
    return bmptest::buildBmp(shape);
}

// All texels of one level, row by row.
std::vector<std::uint32_t> Texels(IDirect3DTexture9* texture, UINT level) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(level, &desc);
    std::vector<std::uint32_t> out(std::size_t(desc.Width) * desc.Height);
    D3DLOCKED_RECT lr;
    if (FAILED(texture->LockRect(level, &lr, nullptr, D3DLOCK_READONLY))) return {};
    // Rows are copied one at a time because the pitch of a locked level may be larger than its
    // width in bytes. The copy takes four bytes per texel, so this helper suits 32-bit formats.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&out[std::size_t(y) * desc.Width],
                    static_cast<const std::uint8_t*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                    desc.Width * 4);
    texture->UnlockRect(level);
    return out;
}

// ---- Texture sizes and mip chains -------------------------------------------------------------

struct SizeCase {
    // Size of the picture in the file, then the size expected of level 0 and the length of the
    // full chain. The chain runs until both sides are 1, so the longer side decides: 128 x 64 has
    // 8 levels, from 128 down to 1.
    int width, height;
    UINT textureWidth, textureHeight, levels;
};
// googletest finds this overload by argument type and uses it to show the parameter when a case
// fails, instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring in beside the one behind DeviceTest.
class TextureSizeTest : public DeviceTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(TextureSizeTest, RoundsUpToPowersOfTwoWithAFullFilledMipChain) {
    const SizeCase& c = GetParam();
    TempFile file("size.bmp");
    // A single colour stays the same under averaging and scaling, so the expected value holds at
    // every level whatever filter is used. A level left unfilled shows up as wrong texels.
    file.write(Bmp24(c.width, c.height, [](int, int) { return 0x336699u; }));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, file.path(), &texture), D3D_OK);
    // The count is asserted, not just expected, because the loop below asks for levels up to
    // c.levels.
    ASSERT_EQ(texture->GetLevelCount(), c.levels);
    for (UINT level = 0; level < c.levels; ++level) {
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
        // The shorter side reaches 1 first and must stay there: for 128 x 64 at level 7, 64 >> 7
        // is 0 and is raised to 1.
        EXPECT_EQ(desc.Width, std::max(1u, c.textureWidth >> level));
        EXPECT_EQ(desc.Height, std::max(1u, c.textureHeight >> level));
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8) << "24-bit file, format from the file";
        int wrong = 0;
        // The top byte is masked off since X8 carries no meaning. Mismatches are counted, so a bad
        // 1024 x 1024 level gives one failure and not a million.
        for (std::uint32_t t : Texels(texture, level)) wrong += (t & 0xFFFFFF) != 0x336699u;
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
    texture->Release();
}

// Both sides are rounded up separately: 3 x 5 becomes 4 x 8, and 800 x 600 becomes 1024 x 1024.
// 256 x 256 and 1 x 1 are powers of two already and must keep their size.
INSTANTIATE_TEST_SUITE_P(Pictures, TextureSizeTest,
                         ::testing::Values(SizeCase{100, 60, 128, 64, 8},
                                           SizeCase{256, 256, 256, 256, 9},
                                           SizeCase{3, 5, 4, 8, 4}, SizeCase{1, 1, 1, 1, 1},
                                           SizeCase{800, 600, 1024, 1024, 11}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             // Test names may hold only letters, digits and underscores, hence the
                             // plain "x" between the numbers, as in 100x60.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(DeviceTest, PowerOfTwoPictureIsCopiedTexelForTexel) {
    TempFile file("exact.bmp");
    // Gives all eight pixels different colours without a carry between channels. Blue runs 0x30,
    // 0x70, 0xB0, 0xF0 along x and red goes from 0x10 to 0x50 with y, so a swapped, shifted or
    // flipped picture is noticed.
    auto colour = [](int x, int y) { return std::uint32_t(0x102030 + x * 0x40 + y * 0x400000); };
    file.write(Bmp24(4, 2, colour));
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    // One level is requested and the picture is already 4 x 2, so nothing has to be resampled and
    // the texels can be compared exactly.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, file.path(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(info.Height, 2u);
    // The info describes the file, not the texture made from it: 24-bit R8G8B8 here, though the
    // texels read back below are 32 bits wide.
    EXPECT_EQ(info.Format, D3DFMT_R8G8B8);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    const auto texels = Texels(texture, 0);
    // The top byte is compared too. The file has no alpha, and the loader is expected to fill that
    // byte with 0xFF.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(texels[y * 4 + x], 0xFF000000u | colour(x, y));
    texture->Release();
}

TEST_F(DeviceTest, NonPowerOfTwoDefaultKeepsThePicturesSize) {
    TempFile file("nonpow2.bmp");
    file.write(Bmp24(3, 5, [](int, int) { return 0xFFFFFFu; }));
    IDirect3DTexture9* texture = nullptr;
    // D3DX_DEFAULT_NONPOW2 asks for the file's own size on both sides. With D3DX_DEFAULT the same
    // 3 x 5 picture becomes 4 x 8, as in the size cases above.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(device, file.path(), D3DX_DEFAULT_NONPOW2,
                                           D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 3u);
    EXPECT_EQ(desc.Height, 5u);
    EXPECT_EQ(texture->GetLevelCount(), 3u);  // 3x5, 1x2, 1x1
    texture->Release();
}

// ---- Colour key and format ----------------------------------------------------------------------

IDirect3DTexture9* LoadKeyed(IDirect3DDevice9* device, const char* path, D3DCOLOR key,
                             D3DFORMAT format = D3DFMT_A8R8G8B8) {
    // Stays null if the load fails. ASSERT_EQ cannot be used in a function that returns a value,
    // so the failure is recorded with EXPECT_EQ and callers check the pointer before using it.
    // They also own the texture and must release it.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                           0, format, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE,
                                           D3DX_FILTER_TRIANGLE, key, nullptr, nullptr, &texture),
              D3D_OK);
    return texture;
}

TEST_F(DeviceTest, ColourKeyTurnsExactMatchesIntoTransparentBlack) {
    TempFile file("keyed.bmp");
    // Column 0 pure red, column 1 almost red, columns 2-3 grey.
    file.write(Bmp24(4, 4, [](int x, int) {
        // 0xFE0000 is one step away from the key colour, so a loader that matched with a tolerance
        // would wrongly clear column 1.
        return x == 0 ? 0xFF0000u : x == 1 ? 0xFE0000u : 0x808080u;
    }));
    // The key is compared as full ARGB. Pixels of a 24-bit file count as opaque, so pure red in
    // the file is 0xFFFF0000 here.
    IDirect3DTexture9* texture = LoadKeyed(device, file.path(), 0xFFFF0000);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    const auto texels = Texels(texture, 0);
    // A 4 x 4 picture fills level 0 without resampling, so exact values can be expected. A keyed
    // texel loses its colour as well as its alpha: 0x00000000, not 0x00FF0000.
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(texels[y * 4 + 0], 0x00000000u);
        EXPECT_EQ(texels[y * 4 + 1], 0xFFFE0000u);
        EXPECT_EQ(texels[y * 4 + 2], 0xFF808080u);
    }
    texture->Release();

    // The key's alpha counts: a transparent red matches no opaque pixel.
    texture = LoadKeyed(device, file.path(), 0x00FF0000);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Texels(texture, 0)[0], 0xFFFF0000u);
    texture->Release();
}

TEST_F(DeviceTest, ColourKeyIsAppliedBeforeResampling) {
    TempFile file("keyed3.bmp");
    // Three pixels a side force a resample to 4 x 4. Filtering first would blend the red centre
    // with white into pinks, with more red than green, which no longer equal the key.
    file.write(Bmp24(3, 3, [](int x, int y) { return x == 1 && y == 1 ? 0xFF0000u : 0xFFFFFFu; }));
    IDirect3DTexture9* texture = LoadKeyed(device, file.path(), 0xFFFF0000);
    ASSERT_NE(texture, nullptr);
    int translucent = 0;
    for (std::uint32_t t : Texels(texture, 0)) {
        // Red never survives as such: keyed before filtering, it only darkens
        // and thins its neighbours, which stay grey.
        EXPECT_EQ(Red(t), Green(t)) << std::hex << t;
        translucent += (t >> 24) < 0xFF;
    }
    // Guards the loop above, which a plain white opaque picture would also pass: some texels must
    // have taken in part of the keyed centre.
    EXPECT_GT(translucent, 0);
    texture->Release();
}

TEST_F(DeviceTest, PlainLoadsTakeTheirFormatFromTheFile) {
    TempFile file("alpha.bmp");
    // The half-transparent pixel shows that alpha from the file arrives unchanged. At 2 x 1 there
    // is no resampling to alter it.
    file.write(Bmp32Alpha(2, 1, {0x80FF0000, 0xFF00FF00}));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, file.path(), &texture), D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    const auto texels = Texels(texture, 0);
    EXPECT_EQ(texels[0], 0x80FF0000u);
    EXPECT_EQ(texels[1], 0xFF00FF00u);
    texture->Release();

    // A key on a file without alpha needs an alpha channel to show.
    TempFile opaque("opaque.bmp");
    opaque.write(Bmp24(2, 2, [](int, int) { return 0xFF0000u; }));
    // D3DFMT_UNKNOWN leaves the choice to the loader. Without a key a 24-bit file yields X8R8G8B8,
    // as the size tests check, so the alpha format expected here comes from the key.
    texture = LoadKeyed(device, opaque.path(), 0xFFFF0000, D3DFMT_UNKNOWN);
    ASSERT_NE(texture, nullptr);
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texels(texture, 0)[0], 0u);
    texture->Release();
}

// ---- Loading into a surface ---------------------------------------------------------------------

TEST_F(DeviceTest, SurfaceLoadScalesThePictureOverTheWholeSurface) {
    TempFile file("quad.bmp");
    // Four distinct colours in reading order, so a flipped or transposed result cannot pass.
    const std::uint32_t quad[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    file.write(Bmp24(2, 2, [&](int x, int y) { return quad[y * 2 + x]; }));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 6, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface,
                                                  nullptr),
              D3D_OK);
    // Null rectangles stand for the whole picture and the whole surface, which is what makes the
    // loader scale 2 x 2 up to 8 x 6.
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.path(), nullptr,
                                       D3DX_DEFAULT, 0, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The pitch is in bytes, so the row offset is added to a byte pointer before the cast
            // to 32-bit texels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch);
            // Each source pixel covers a block 4 wide and 3 high, with hard edges and no blending.
            // At x = 5, y = 4 the index is 1 * 2 + 1 = 3, so 0xAABBCC is expected.
            EXPECT_EQ(row[x] & 0xFFFFFF, quad[(y / 3) * 2 + x / 4]) << x << ", " << y;
        }
    surface->UnlockRect();
    surface->Release();
}

TEST_F(DeviceTest, BackgroundOfAnySizeFillsTheProgramsSurface) {
    TempFile file("background.bmp");
    file.write(Bmp24(37, 23, [](int, int) { return 0x204060u; }));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                                  &surface, nullptr),
              D3D_OK);
    // Magenta does not occur in the picture, so a part of the surface that the load leaves
    // untouched is counted as wrong below.
    FillSurface(surface, [](UINT, UINT) { return 0xFFFF00FFu; });
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.path(), nullptr,
                                       D3DX_DEFAULT, 0, &info),
              D3D_OK);
    // As with textures, the info gives the size of the file, not of the 800 x 600 surface.
    EXPECT_EQ(info.Width, 37u);
    EXPECT_EQ(info.Height, 23u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    int wrong = 0;
    for (int y = 0; y < 600; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch);
        for (int x = 0; x < 800; ++x) wrong += (row[x] & 0xFFFFFF) != 0x204060u;
    }
    EXPECT_EQ(wrong, 0);
    surface->UnlockRect();
    surface->Release();
}

// ---- Failures -----------------------------------------------------------------------------------

struct BadFile {
    // Used both in the temporary file's name and as the test name, so it must be unique and made
    // of letters, digits or underscores.
    const char* name;
    std::function<void(const TempFile&)> make;  // leaves the path absent, a directory, a FIFO or junk
};
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public DeviceTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, LoadersFailWithInvalidDataAndMakeNothing) {
    TempFile file(std::string("bad_") + GetParam().name);
    GetParam().make(file);
    // Counted after the file is made and just before the loads, so that a texture created and then
    // left behind on the error path shows up as a difference.
    const int alive = seams::liveD3DObjects();
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, file.path(), &texture), D3DXERR_INVALIDDATA);
    // The same file goes through the long form with a format, filters and a colour key, so those
    // options must not change the error or leave something in the output pointer.
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, file.path(), D3DX_DEFAULT, D3DX_DEFAULT,
                                           D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           D3DX_FILTER_TRIANGLE, D3DX_FILTER_TRIANGLE, 0xFFFF0000,
                                           nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(seams::liveD3DObjects(), alive);

    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface,
                                                  nullptr),
              D3D_OK);
    // A known colour to recognise afterwards: a load that fails must not have written to the
    // surface. The first texel is the one compared.
    FillSurface(surface, [](UINT, UINT) { return 0xFF123456u; });
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(surface, nullptr, nullptr, file.path(), nullptr,
                                       D3DX_DEFAULT, 0, nullptr),
              D3DXERR_INVALIDDATA);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<const std::uint32_t*>(lr.pBits), 0xFF123456u) << "surface changed";
    surface->UnlockRect();
    surface->Release();
}

// Taking a vector lets the cases below pass either a braced list of bytes or a vector they have
// already built.
void WriteBytes(const TempFile& f, std::vector<std::uint8_t> bytes) { f.write(bytes); }

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFile{"Missing", [](const TempFile&) {}},
        BadFile{"Directory", [](const TempFile& f) { mkdir(f.path(), 0700); }},
        // Without a writer: opening it to read would wait for one forever.
        BadFile{"Fifo", [](const TempFile& f) { mkfifo(f.path(), 0600); }},
        BadFile{"Empty", [](const TempFile& f) { WriteBytes(f, {}); }},
        BadFile{"NotABitmap", [](const TempFile& f) { WriteBytes(f, {'P', 'N', 'G', 0, 1, 2}); }},
        BadFile{"Truncated",
                [](const TempFile& f) {
                    // The full file has 14 + 40 header bytes and 16 rows of 48, 822 in all. Half
                    // of that is 411, so the headers survive intact and the pixel data breaks off
                    // in the eighth stored row.
                    std::vector<std::uint8_t> b = Bmp24(16, 16, [](int, int) { return 0u; });
                    b.resize(b.size() / 2);
                    WriteBytes(f, b);
                }},
        BadFile{"ZeroWidth",
                [](const TempFile& f) {
                    // Apart from the width, the defaults describe an ordinary 24-bit file, so the
                    // zero width is what the loader has to object to.
                    bmptest::BmpSpec s;
                    s.width = 0;
                    WriteBytes(f, bmptest::buildBmp(s));
                }}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The file itself is valid, so the null argument is the one reason to fail. The expected code is
// D3DERR_INVALIDCALL, unlike the D3DXERR_INVALIDDATA given for bad files.
TEST_F(DeviceTest, LoadersRefuseNullArguments) {
    TempFile file("ok.bmp");
    file.write(Bmp24(1, 1, [](int, int) { return 0u; }));
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, file.path(), &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, nullptr, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, file.path(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromFileA(nullptr, nullptr, nullptr, file.path(), nullptr,
                                       D3DX_DEFAULT, 0, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
}

// ---- Matrices -------------------------------------------------------------------------------------

void ExpectMatrix(const D3DMATRIX& m, const double (&rows)[4][4], double tolerance = 1e-6) {
    // Failure messages count from one, to match the member names _11 to _44.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], rows[r][c], tolerance) << "m" << r + 1 << c + 1;
}

// The matrix functions need no device, so this fixture leaves DeviceTest out.
class RotationTest : public ::testing::TestWithParam<float> {};

TEST_P(RotationTest, ScalingTranslationAndRotationsMatchTheirDefinitions) {
    const float a = GetParam();
    // Computed in double from the same float angle, so the tolerance is left for the error of the
    // functions under test.
    const double c = std::cos(double(a)), s = std::sin(double(a));
    D3DXMATRIX m;
    EXPECT_EQ(D3DXMatrixRotationX(&m, a), &m);
    // Vectors are rows multiplied from the left, so the rows show where the axes go: the y axis
    // turns to (0, c, s). With column vectors the signs of s would be swapped.
    ExpectMatrix(m, {{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(D3DXMatrixRotationY(&m, a), &m);
    ExpectMatrix(m, {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(D3DXMatrixRotationZ(&m, a), &m);
    ExpectMatrix(m, {{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(D3DXMatrixScaling(&m, a, 2, -3), &m);
    // The parameter serves here as a plain number, a scale factor and below an offset. The three
    // arguments differ, so mixed-up axes are noticed.
    ExpectMatrix(m, {{a, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -3, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(D3DXMatrixTranslation(&m, a, -5, 7), &m);
    ExpectMatrix(m, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {a, -5, 7, 1}});
}

// 1.5707964 is close to a quarter turn, where the cosine nearly vanishes, and 40 is more than six
// full turns.
INSTANTIATE_TEST_SUITE_P(Angles, RotationTest, ::testing::Values(0.0f, 0.01f, 1.5707964f, -2.5f, 40.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             // The index is used because values such as 0.01 and -2.5 contain
                             // characters that are not allowed in test names.
                             return "Angle" + std::to_string(info.index);
                         });

struct Vec3Like {
    float x, y, z;
};

// Multiplies the row vector (x, y, z, 1) by the matrix, so the fourth row adds the translation.
// The resulting w is dropped, which is right for scaling, rotation and translation but not for a
// projection.
Vec3Like Apply(const D3DXMATRIX& m, float x, float y, float z) {
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43};
}

TEST(MatrixTest, MultiplyAppliesTheLeftMatrixFirstAndMayOverwriteAnInput) {
    D3DXMATRIX s, rx, ry, t, w;
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixTranslation(&t, 5, 0, 0);
    EXPECT_EQ(D3DXMatrixMultiply(&w, &s, &t), &w);
    // 0.5 * 2 + 5 = 6. The opposite order would give (0.5 + 5) * 2 = 11.
    const Vec3Like p = Apply(w, 0.5f, 0.5f, 0.5f);  // scaled, then moved
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, 1);
    EXPECT_FLOAT_EQ(p.z, 1);

    const float quarter = 1.5707964f;
    D3DXMatrixRotationX(&rx, quarter);
    D3DXMatrixRotationY(&ry, quarter);
    // Every row of the result needs the whole second matrix and one row of the first, so a
    // function writing straight into its output could destroy values it still has to read. Y
    // before X would give (0, 0, 1) below.
    D3DXMatrixMultiply(&rx, &rx, &ry);  // output aliases the first input
    const Vec3Like q = Apply(rx, 0, 1, 0);  // X first: (0, 0, 1), then Y: (1, 0, 0)
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 0, 1e-6);
    EXPECT_NEAR(q.z, 0, 1e-6);

    D3DXMATRIX a, b, product;
    for (int i = 0; i < 16; ++i) {
        // The first matrix holds 1 to 16 row by row. The second repeats -2, 0, 2, -1, 1, a cycle
        // of five that does not line up with rows of four. Small whole numbers keep the sums exact
        // in float.
        a.m[i / 4][i % 4] = float(i + 1);
        b.m[i / 4][i % 4] = float((i * 7) % 5 - 2);
    }
    D3DXMatrixMultiply(&product, &a, &b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Plain row-by-column definition. The first entry is 1 * -2 + 2 * 1 + 3 * -1 + 4 * 2 =
            // 5.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.m[r][k]) * b.m[k][c];
            EXPECT_FLOAT_EQ(product.m[r][c], float(sum));
        }
    // This must come after the checks above, which still read the old b. The product already
    // verified serves as the reference.
    D3DXMatrixMultiply(&b, &a, &b);  // output aliases the second input
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(b.m[i / 4][i % 4], product.m[i / 4][i % 4]);
}

TEST(MatrixTest, LookAtForTheProgramsTwoCameraDirections) {
    D3DXMATRIX v;
    const D3DXVECTOR3 eye(0, 0, -12), up(0, 1, 0);
    D3DXVECTOR3 at(0, 0, 100);
    EXPECT_EQ(D3DXMatrixLookAtLH(&v, &eye, &at, &up), &v);
    ExpectMatrix(v, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 12, 1}});
    // Looking the other way turns the camera half round the y axis, so x and z change sign. The
    // last row becomes -12: the world origin, 12 units in front before, is now 12 units behind.
    at = D3DXVECTOR3(0, 0, -100);
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    ExpectMatrix(v, {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, -12, 1}});

    // A general case against the definition.
    const D3DXVECTOR3 e(1, 2, 3), t(-4, 0.5f, 9), u(0.2f, 1, 0);
    D3DXMatrixLookAtLH(&v, &e, &t, &u);
    auto norm = [](double x, double y, double z, double out[3]) {
        const double l = std::sqrt(x * x + y * y + z * z);
        out[0] = x / l, out[1] = y / l, out[2] = z / l;
    };
    double zx[3], xx[3], yx[3];
    // The z axis is the normalised direction from eye to target: (-4 - 1, 0.5 - 2, 9 - 3).
    norm(-5, -1.5, 6, zx);
    // The x axis is the cross product of up (0.2, 1, 0) and z. It has to be normalised because
    // this up vector is not perpendicular to the view direction.
    norm(1 * zx[2] - 0 * zx[1], 0 * zx[0] - 0.2 * zx[2], 0.2 * zx[1] - 1 * zx[0], xx);
    // The y axis is z cross x. Both are unit length and perpendicular, so no normalising is
    // needed.
    yx[0] = zx[1] * xx[2] - zx[2] * xx[1];
    yx[1] = zx[2] * xx[0] - zx[0] * xx[2];
    yx[2] = zx[0] * xx[1] - zx[1] * xx[0];
    // The factors 1, 2, 3 are the eye position e and must change together with it.
    auto dot = [](const double a[3]) { return a[0] * 1 + a[1] * 2 + a[2] * 3; };
    // The axes stand in the columns, and the last row moves the eye to the origin. The float
    // function goes through several roundings here, hence the wider tolerance.
    ExpectMatrix(v, {{xx[0], yx[0], zx[0], 0},
                     {xx[1], yx[1], zx[1], 0},
                     {xx[2], yx[2], zx[2], 0},
                     {-dot(xx), -dot(yx), -dot(zx), 1}},
                 1e-5);
}

TEST(MatrixTest, PerspectiveForTheProgramsProjection) {
    D3DXMATRIX p;
    float fov;
    // Given as bits so that the exact float is used, and copied with memcpy because reading an
    // integer through a float pointer is undefined.
    const std::uint32_t bits = 0x3F490FDB;  // nearest float to pi/4
    std::memcpy(&fov, &bits, 4);
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&p, fov, 1.0f, 1.0f, 100.0f), &p);
    // The scale is the cotangent of half the angle, and the cotangent of pi/8 is exactly 1 +
    // sqrt(2), about 2.414.
    const double k = 1 + std::sqrt(2.0);
    // After division by w, which is the view depth, the near plane maps to 100/99 - 100/99 = 0 and
    // the far plane to 100/99 - 1/99 = 1.
    ExpectMatrix(p, {{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, 100 / 99.0, 1}, {0, 0, -100 / 99.0, 0}});
    D3DXMatrixPerspectiveFovLH(&p, 1.0f, 2.0f, 0.5f, 10.0f);
    // The angle covers the full height of the view, so 1.0 gives half an angle of 0.5. The aspect
    // of 2 halves the x scale, and the depth terms are 10 / (10 - 0.5) and -0.5 * 10 / 9.5.
    const double y = 1 / std::tan(0.5);
    ExpectMatrix(p, {{y / 2, 0, 0, 0}, {0, y, 0, 0}, {0, 0, 10 / 9.5, 1}, {0, 0, -5 / 9.5, 0}});
}

}  // namespace
}  // namespace d3dtest
