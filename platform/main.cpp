// The process entry point: hands the program's WinMain what Windows would.
#include <windows.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The command-line tail: the arguments after the program name, joined by spaces.
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    std::vector<char> commandLine(tail.begin(), tail.end());
    commandLine.push_back('\0');
    return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
