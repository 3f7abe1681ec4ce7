// Shared by the system's tests: restoring the program-wide records between
// tests, a device double installed with named fake objects, and a scratch
// working directory with or without the demo's bitmaps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app.h"
#include "graphics/graphics.h"
#include "recording_device.h"
#include "scene/scene.h"
#include "settings/settings.h"

namespace system_test {

// Every test starts from the static records and leaves them as it found them.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSettings_ = DemoSettings;
        savedAnimation_ = AnimationState;
        savedTriangles_ = cubeTriangleCount;
        savedMainWindow_ = mainWindow;
    }
    void TearDown() override {
        ReleaseResources();
        GraphicsResources = GraphicsResourcesRecord();
        DemoSettings = savedSettings_;
        AnimationState = savedAnimation_;
        cubeTriangleCount = savedTriangles_;
        mainWindow = savedMainWindow_;
        shellOperations = kDefaultShellOperations;
    }

private:
    DemoSettingsRecord savedSettings_;
    AnimationStateRecord savedAnimation_;
    UINT savedTriangles_ = 0;
    HWND savedMainWindow_ = nullptr;
};

// A recording device in GraphicsResources.device; installScene() adds named
// fake textures, buffers and surfaces as a successful start-up leaves them.
class DeviceTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        device = new testing_device::RecordingDevice();
        GraphicsResources.device = device;
    }

    template <typename Fake>
    Fake* make(const std::string& name) {
        auto* object = new Fake(name, device->releases);
        device->nameObject(object, name);
        return object;
    }

    void installScene(UINT backBufferWidth = 792, UINT backBufferHeight = 566) {
        using testing_device::FakeTexture;
        GraphicsResources.keyedCubeTexture = make<FakeTexture>("keyedCubeTexture");
        GraphicsResources.textureA = make<FakeTexture>("textureA");
        GraphicsResources.textureB = make<FakeTexture>("textureB");
        GraphicsResources.textureC = make<FakeTexture>("textureC");
        GraphicsResources.starTexture = make<FakeTexture>("starTexture");
        GraphicsResources.pillarTexture = make<FakeTexture>("pillarTexture");
        GraphicsResources.welcomeTexture1 = make<FakeTexture>("welcomeTexture1");
        GraphicsResources.welcomeTexture2 = make<FakeTexture>("welcomeTexture2");
        GraphicsResources.panelTexture = make<FakeTexture>("panelTexture");
        GraphicsResources.currentWelcomeTexture = GraphicsResources.welcomeTexture1;
        auto* cube = new testing_device::FakeVertexBuffer("cubeVertexBuffer", device->releases, 1152, false);
        auto* panel = new testing_device::FakeVertexBuffer("panelVertexBuffer", device->releases, 216, false);
        device->nameObject(cube, "cubeVertexBuffer");
        device->nameObject(panel, "panelVertexBuffer");
        GraphicsResources.cubeVertexBuffer = cube;
        GraphicsResources.panelVertexBuffer = panel;
        auto* background = new testing_device::FakeSurface("backgroundSurface", device->releases, 800, 600);
        auto* backBuffer =
            new testing_device::FakeSurface("backBuffer", device->releases, backBufferWidth, backBufferHeight);
        device->nameObject(background, "backgroundSurface");
        device->nameObject(backBuffer, "backBuffer");
        GraphicsResources.backgroundSurface = background;
        GraphicsResources.backBuffer = backBuffer;
        cubeTriangleCount = 12;
    }

    testing_device::RecordingDevice* device = nullptr;  // owned by GraphicsResources
};

// A readable test name from a description: "M wraps on the 61st" gives
// "MWrapsOnThe61st" (GoogleTest names allow only letters, digits and '_').
inline std::string testName(const std::string& what) {
    std::string name;
    bool upper = true;
    for (char c : what) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        upper = false;
    }
    return name.empty() ? "Unnamed" : name;
}

// Applies a matrix to the point (x, y, z, 1).
struct Point {
    float x, y, z;
};
inline Point transform(const D3DMATRIX& m, Point p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// Makes a fresh directory the working directory for the object's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorel-system-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Copies the demo's bitmaps (built beside the test program) here, but
    // those named in `leaveOut`. Returns how many were copied.
    int copyBitmaps(const std::vector<std::string>& leaveOut = {}) {
        static const char* const kNames[] = {"texture.bmp",        "Texture_A.bmp",        "Texture_B.bmp",
                                             "Texture_C.bmp",      "Texture_Star.bmp",     "texture03.bmp",
                                             "Texture_Pillar.bmp", "Texture_Welcome1.bmp", "Texture_Welcome2.bmp",
                                             "Background.bmp"};
        const std::filesystem::path from = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        int copied = 0;
        for (const char* name : kNames) {
            bool skip = false;
            for (const std::string& s : leaveOut) skip = skip || s == name;
            if (skip) continue;
            std::filesystem::copy_file(from / name, path_ / name);  // throws if the bitmap was not built
            ++copied;
        }
        return copied;
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace system_test
