#pragma once
// A systemd user manager of the test's own (systemd --user), for the home in
// $HOME, reached through a runtime folder of its own ($XDG_RUNTIME_DIR while
// it lives), so that `systemctl --user` and the units are real. systemd
// starts one only where /run/systemd/system exists: ctest runs these tests
// through run-with-systemd.sh, which provides it on a machine that was not
// booted with systemd.

#include "TempFolder.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kit {

class UserManager {
public:
    // Starts it and waits until it says it is ready; running() tells whether it is.
    UserManager();
    ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    bool running() const { return pid_ > 0; }
    // Ends it; `systemctl --user` then finds no manager.
    void Stop();

private:
    TempFolder runtime_{"corvane-runtime"};
    std::optional<std::string> previousRuntime_;
    pid_t pid_ = -1;
};

// `systemctl --user` with the arguments: its exit code and output.
struct SystemctlRun {
    int exitCode = -1;
    std::string output;
};
SystemctlRun Systemctl(const std::vector<std::u16string>& arguments);

} // namespace kit
