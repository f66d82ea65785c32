#pragma once
// The places of the user that the program uses and a test cannot move: the
// profiles folder under the roaming application data (the program takes it
// from the shell, which no environment variable redirects), the Start menu
// and the list of installed programs. One test at a time has them: a named
// mutex of the Wine prefix serialises the test programs, so that two runs of
// the suite at once do not meet there. A profiles folder that was there
// before is set aside and comes back afterwards.

#include <filesystem>
#include <windows.h>

namespace driver {

class UserPlaces {
public:
    UserPlaces();
    ~UserPlaces();
    UserPlaces(const UserPlaces&) = delete;
    UserPlaces& operator=(const UserPlaces&) = delete;

    // The profiles folder, existing and empty at first.
    const std::filesystem::path& profiles() const { return profiles_; }

private:
    HANDLE mutex_ = nullptr;
    std::filesystem::path profiles_;
    std::filesystem::path setAside_;
};

} // namespace driver
