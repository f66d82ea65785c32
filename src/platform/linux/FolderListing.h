#pragma once
// The entries of an open folder, one by one, for the walks that read a
// folder's list themselves.

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace platform {

// Calls `each(entry)` for every entry but "." and "..", until it gives back
// an error; that error, the system's from reading the list, or 0.
template <typename Each> int ForEachEntry(DIR* listing, Each&& each) {
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry)
            return errno;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (const int error = each(*entry))
            return error;
    }
}

} // namespace platform
