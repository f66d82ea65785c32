// Stands in for 7z where the real one cannot give the case: it ignores its
// arguments, writes CORVANE_STANDIN_OUTPUT bytes to standard output and as
// many to standard error, and exits with CORVANE_STANDIN_EXIT (default 0).

#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
    const char* output = std::getenv("CORVANE_STANDIN_OUTPUT");
    const char* exitCode = std::getenv("CORVANE_STANDIN_EXIT");
    const long bytes = output ? std::strtol(output, nullptr, 10) : 0;
    const std::string line = "  42% 7 + some/file/in/the/profile.sqlite\n";
    for (long written = 0; written < bytes; written += static_cast<long>(line.size())) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fflush(stdout);
    return exitCode ? std::atoi(exitCode) : 0;
}
