/*
 * Starts 7z with fork and execv, feeds it an optional password and collects its exit code and
 * output. The overload for an ArchiverCommand turns the command into narrow strings and hands them
 * to the vector overload, which does the work. Its order matters: the parent closes its copies of
 * the child's pipe ends, writes and closes the input, reads the output to its end and then waits
 * for the child.
 */
#pragma once
// Runs the real 7z of the program folder (beside the test program) the way
// the runner does: standard output and standard error in one pipe, the
// password as one line on standard input, which is then closed. Linux only.

#include "archiver/ArchiverCommand.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testing_archiver {

struct ArchiverResult {
    int exitCode = -1;
    std::string output;
};

inline std::filesystem::path ArchiverProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "7z";
}

inline ArchiverResult RunArchiver(const std::vector<std::string>& arguments,
                                  const std::optional<std::string>& password = std::nullopt,
                                  const std::filesystem::path& folder = {}) {
    const std::string program = ArchiverProgram().string();
    // The pointers borrow from `program` and `arguments`, which both outlive the execv call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        // The child must also drop its copy of the input's write end, or its standard input would
        // stay open after the parent closes its own.
        for (const int end : {input[0], input[1], output[0], output[1]})
            ::close(end);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    if (password) {
        const std::string line = *password + "\n";
        [[maybe_unused]] const ssize_t written = ::write(input[1], line.data(), line.size());
    }
    ::close(input[1]);
    ArchiverResult result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    // Waiting comes after the read loop, because a child with more output than the pipe holds
    // would block and not exit.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives -1; a failed chdir or execv gives 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A command with the arguments and input the program gives it.
inline ArchiverResult RunArchiver(const archiver::ArchiverCommand& command,
                                  const std::filesystem::path& folder = {}) {
    std::vector<std::string> arguments;
    for (const std::u16string& argument : archiver::ArgumentsOf(command))
        arguments.push_back(std::filesystem::path(argument).string());
    std::optional<std::string> password;
    if (command.password)
        password = std::filesystem::path(*command.password).string();
    return RunArchiver(arguments, password, folder);
}

} // namespace testing_archiver
