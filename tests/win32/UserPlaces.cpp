/*
 * Moves an existing profiles folder aside and makes an empty one while holding a named mutex, then
 * on destruction deletes the test's folder and puts the old one back before the mutex is released.
 */
#include "UserPlaces.h"

#include "platform/Locations.h"
#include "platform/Paths.h"

#include <random>
#include <shlobj.h>
#include <string>

namespace driver {

namespace fs = std::filesystem;

UserPlaces::UserPlaces() {
    mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\CorvaneToolWindowTests");
    WaitForSingleObject(mutex_, INFINITE); // an abandoned one is ours as well
    profiles_ = platform::ToPath(platform::ProfilesFolder());
    std::error_code error;
    if (fs::exists(profiles_, error)) {
        setAside_ = profiles_;
        // The new name still contains the folder's own name, so the destructor's sweep has to skip
        // it by path.
        setAside_ += ".aside-" + std::to_string(std::random_device{}());
        fs::rename(profiles_, setAside_);
    }
    fs::create_directories(profiles_);
}

UserPlaces::~UserPlaces() {
    std::error_code error;
    fs::remove_all(profiles_, error);
    // What the restore's transaction may have left beside it.
    for (const auto& entry : fs::directory_iterator(profiles_.parent_path(), error))
        if (entry.path() != setAside_ && entry.path().filename().wstring().find(
                                             profiles_.filename().wstring()) != std::wstring::npos)
            fs::remove_all(entry.path(), error);
    // Comes after the removals because the rename needs the name free.
    if (!setAside_.empty())
        fs::rename(setAside_, profiles_, error);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

} // namespace driver
