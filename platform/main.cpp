// The process entry point: answers --help and --version, refuses unknown
// options, and hands the program's WinMain what Windows would.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "usage.h"  // made at configure time from packaging/usage.txt

namespace {

// What the options ask for, before anything of the program starts. The
// program itself takes no options: anything else that starts with '-' is a
// mistake worth saying so (exit 2, as command-line tools do). "--" ends the
// options, as usual, so an argument starting with '-' can still be handed on.
enum class Request { kRun, kHelp, kVersion, kBadOption };

Request ReadOptions(int argc, char** argv, const char** bad) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--help") == 0) return Request::kHelp;
        if (std::strcmp(arg, "--version") == 0) return Request::kVersion;
        if (arg[0] == '-') {
            *bad = arg;
            return Request::kBadOption;
        }
    }
    return Request::kRun;
}

}  // namespace

int main(int argc, char** argv) {
    const char* bad = nullptr;
    switch (ReadOptions(argc, argv, &bad)) {
        case Request::kHelp:
            std::fputs(kQuorelUsageText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Request::kVersion:
            std::fputs(kQuorelVersionText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case Request::kBadOption:
            std::fprintf(stderr, "quorel-demo: unknown option '%s'; try 'quorel-demo --help'\n", bad);
            return 2;
        case Request::kRun:
            break;
    }
    // The command-line tail: the arguments after the program name, joined by
    // spaces, as before (a "--" among them included).
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    std::vector<char> commandLine(tail.begin(), tail.end());
    commandLine.push_back('\0');
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
