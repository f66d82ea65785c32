/*
 * The constructor makes a folder under a new name and the destructor deletes the whole tree.
 * Windows tries random names until one is free; elsewhere mkdtemp picks the name and creates the
 * folder in one step. path_ stays empty until a folder exists, which is how the constructor tells
 * that it failed.
 */
#include "TempFolder.h"

#include <random>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace kit {

TempFolder::TempFolder(std::string_view prefix) {
    const fs::path base = fs::temp_directory_path();
#ifdef _WIN32
    // create_directory is atomic: a name another run took is not taken twice.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = base / (std::string(prefix) + "-" + std::to_string(random()));
        std::error_code error;
        // A name already taken makes this return false, which costs one of the 100 attempts.
        if (fs::create_directory(candidate, error))
            path_ = candidate;
    }
#else
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
#endif
    if (path_.empty())
        throw std::runtime_error("cannot make a temporary folder in " + base.string());
}

TempFolder::~TempFolder() {
    // A test may have left read-only folders behind; make them writable first.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(path_, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        if (std::error_code ignored; it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, error);
}

} // namespace kit
