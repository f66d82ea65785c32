#pragma once
// Runs part of a test as a user who is not root, as real users are: CI runs
// as root, for whom no permission is ever refused. Linux only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kit {

// The user the test drops to: "nobody", who owns nothing.
inline constexpr unsigned kUnprivilegedUser = 65534;

// Runs `part` in a child process as that user, and returns what it wrote to
// `say` (its way of handing results back); nothing when it did not end
// normally. The child can read what it needs only where the test let
// everyone read (see OpenToEveryone).
std::optional<std::string> RunUnprivileged(
    const std::function<void(const std::function<void(const std::string&)>& say)>& part);

// Lets everyone read and enter a tree (and the folders above it), so that
// the unprivileged part can use it.
void OpenToEveryone(const std::filesystem::path& tree);

} // namespace kit
