// Reading a bitmap's file when something other than a regular file stands
// behind the name: each kind fails at once, as a missing file does, and the
// output is left untouched; a regular file, also through a link, still loads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "d3dx/bmp_writer.h"
#include "d3dx/image.h"

namespace {

using image::Status;

// What a case made: the name to read and the descriptors that keep its other
// end alive (a FIFO's writer, a listening socket) while it is read.
struct Made {
    std::string path;
    std::vector<int> keep;
};

struct SpecialCase {
    const char* name;
    std::function<Made(const std::string& dir)> make;
    Status expected;
};
void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> smallBitmap() {
    bmptest::BmpSpec shape;
    shape.width = 2;
    shape.height = 1;
    shape.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    return bmptest::buildBmp(shape);
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

Made fifo(const std::string& dir) {
    Made m{dir + "/fifo.bmp", {}};
    EXPECT_EQ(mkfifo(m.path.c_str(), 0600), 0) << std::strerror(errno);
    return m;
}

// A FIFO with a writer that has already put a whole, valid bitmap into it:
// even that is not read.
Made fifoWithWriter(const std::string& dir) {
    Made m = fifo(dir);
    // O_RDWR opens a FIFO on Linux without waiting for a reader.
    const int fd = open(m.path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd >= 0) {
        m.keep.push_back(fd);
        const std::vector<std::uint8_t> bytes = smallBitmap();
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    return m;
}

Made unixSocket(const std::string& dir) {
    Made m{dir + "/socket.bmp", {}};
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    EXPECT_LT(m.path.size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, m.path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    EXPECT_EQ(listen(fd, 1), 0);
    m.keep.push_back(fd);
    return m;
}

Made regular(const std::string& dir) {
    Made m{dir + "/picture.bmp", {}};
    writeFile(m.path, smallBitmap());
    return m;
}

Made linkTo(const std::string& dir, const std::string& target, std::vector<int> keep = {}) {
    Made m{dir + "/link.bmp", std::move(keep)};
    EXPECT_EQ(symlink(target.c_str(), m.path.c_str()), 0) << std::strerror(errno);
    return m;
}

class SpecialFileTest : public ::testing::TestWithParam<SpecialCase> {
protected:
    void SetUp() override {
        // Short, so that a socket's path fits its address.
        char tmpl[] = "/tmp/quorel-special-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string dir_;
};

// readFile on its own thread: a read that blocks ends the whole test program
// with a message after a few seconds rather than holding it until the
// runner's own timeout.
Status readWithWatchdog(const std::string& path, std::vector<std::uint8_t>* out) {
    auto reading = std::async(std::launch::async, [&] { return image::readFile(path.c_str(), out); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "readFile(%s) blocked for 10 s\n", path.c_str());
        std::_Exit(1);
    }
    return reading.get();
}

TEST_P(SpecialFileTest, OnlyARegularFileIsRead) {
    const Made made = GetParam().make(dir_);
    ASSERT_FALSE(HasFailure());
    std::vector<std::uint8_t> out = {9};
    const Status status = readWithWatchdog(made.path, &out);
    for (int fd : made.keep) close(fd);
    EXPECT_EQ(status, GetParam().expected);
    if (GetParam().expected == Status::Ok) {
        EXPECT_EQ(out, smallBitmap());
    } else {
        EXPECT_EQ(out, std::vector<std::uint8_t>{9}) << "output changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(
        SpecialCase{"FifoWithoutWriter", fifo, Status::NotFound},
        SpecialCase{"FifoWithWriter", fifoWithWriter, Status::NotFound},
        SpecialCase{"UnixSocket", unixSocket, Status::NotFound},
        SpecialCase{"DevNull", [](const std::string&) { return Made{"/dev/null", {}}; }, Status::NotFound},
        SpecialCase{"DevZero", [](const std::string&) { return Made{"/dev/zero", {}}; }, Status::NotFound},
        SpecialCase{"Directory", [](const std::string& dir) { return Made{dir, {}}; }, Status::NotFound},
        SpecialCase{"LinkToFifo",
                    [](const std::string& dir) {
                        Made target = fifoWithWriter(dir);
                        return linkTo(dir, target.path, target.keep);
                    },
                    Status::NotFound},
        SpecialCase{"LinkToDevice",
                    [](const std::string& dir) { return linkTo(dir, "/dev/zero"); }, Status::NotFound},
        SpecialCase{"DanglingLink",
                    [](const std::string& dir) { return linkTo(dir, dir + "/gone.bmp"); }, Status::NotFound},
        SpecialCase{"RegularFile", regular, Status::Ok},
        SpecialCase{"LinkToRegularFile",
                    [](const std::string& dir) { return linkTo(dir, regular(dir).path); }, Status::Ok}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

}  // namespace
