// A measuring aid for measure-demo.sh, loaded into the measured program with
// LD_PRELOAD: at the program's first frame sent to the X server (its first
// MIT-SHM PutImage request, after the window surface's shared memory is
// attached) it appends "CPU_MS MINOR_FAULTS" to the file named by
// QUOREL_PROBE_OUT: the CPU time (user and system, every thread) and the
// page faults the process has taken since it started. Unlike the time to the
// first frame these hardly depend on what else the machine is doing.
//
// It wraps shmat and writev, which Xlib's connection calls through the C
// library, and passes every call on unchanged.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> g_attached{false};
std::atomic<bool> g_reported{false};

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void report() {
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return;
    const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    const char* path = std::getenv("QUOREL_PROBE_OUT");
    if (path == nullptr) return;
    if (std::FILE* out = std::fopen(path, "a")) {
        std::fprintf(out, "%.2f %ld\n", cpuMs, usage.ru_minflt);
        std::fclose(out);
    }
}

}  // namespace

extern "C" void* shmat(int id, const void* address, int flags) {
    static const auto real = next<void* (*)(int, const void*, int)>("shmat");
    g_attached = true;
    return real(id, address, flags);
}

extern "C" ssize_t writev(int fd, const iovec* iov, int count) {
    static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
    // An extension's request (major opcode 128 and up) with minor opcode 3:
    // MIT-SHM's PutImage, the only such request after the attachment.
    if (g_attached && !g_reported && count > 0 && iov[0].iov_len >= 2) {
        const auto* bytes = static_cast<const unsigned char*>(iov[0].iov_base);
        if (bytes[0] >= 128 && bytes[1] == 3 && !g_reported.exchange(true)) report();
    }
    return real(fd, iov, count);
}
