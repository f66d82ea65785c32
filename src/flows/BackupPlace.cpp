/*
 * Judges where a backup file would go, from its path and the state of the disk. One check gives
 * the reason a name or its folder cannot be used, or nothing when both can. The other tells
 * whether a path lies in a folder, comparing resolved paths name by name. No state is kept between
 * calls, so an answer holds only for the moment it was asked.
 */
#include "flows/BackupPlace.h"

#include "flows/FileNames.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <algorithm>
#include <filesystem>

namespace flows {

namespace fs = std::filesystem;

std::u16string BackupFolderOf(const std::u16string& fileName) {
    std::error_code ignored;
    // Made absolute first: a bare "a.7z" has an empty parent, and so gets the current folder
    // instead.
    const fs::path file = fs::absolute(platform::ToPath(fileName), ignored);
    return platform::FromPath(file.parent_path());
}

std::optional<std::u16string> BackupPlaceRefusal(const std::u16string& fileName) {
#ifdef _WIN32
    const std::u16string name = platform::FromPath(platform::ToPath(fileName).filename());
    switch (WindowsNameFaultOf(name)) {
    case WindowsNameFault::Character:
        return texts::NameWithForbiddenCharacter(name);
    case WindowsNameFault::TrailingDotOrSpace:
        return texts::NameEndingInDotOrSpace(name);
    case WindowsNameFault::DeviceName:
        return texts::DeviceName(name);
    case WindowsNameFault::None:
        break;
    }
#endif
    const std::u16string folder = BackupFolderOf(fileName);
    // Asked before the write test, so that a missing folder gets its own reason.
    if (!platform::FolderExists(folder))
        return texts::NoSuchFolder(folder);
    if (!platform::FolderWritable(platform::ToPath(folder)))
        return texts::NoPermissionToWrite(folder);
    return std::nullopt;
}

namespace {

// The full path with every link that exists resolved; lexical for the rest.
fs::path Resolved(const std::u16string& path) {
    std::error_code error;
    fs::path full = fs::weakly_canonical(fs::absolute(platform::ToPath(path), error), error);
    // A failed weakly_canonical returns an empty path, which as the outer folder would seem to
    // hold everything.
    if (error)
        full = fs::absolute(platform::ToPath(path), error).lexically_normal();
    return full;
}

bool SameName(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    const auto lower = [](wchar_t c) {
        return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
    };
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    // Sizes first: std::equal reads as many characters of y as x has.
    return x.size() == y.size() &&
           std::equal(x.begin(), x.end(), y.begin(),
                      [&](wchar_t p, wchar_t q) { return lower(p) == lower(q); });
#else
    return a == b;
#endif
}

} // namespace

// Whole names are compared, not characters: "/p/ab" is not inside "/p/a". The folder itself counts
// as inside.
bool LiesInside(const std::u16string& path, const std::u16string& folder) {
    const fs::path inner = Resolved(path);
    const fs::path outer = Resolved(folder);
    auto in = inner.begin();
    for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
        if (out->empty() && std::next(out) == outer.end())
            break; // a trailing separator
        if (in == inner.end() || !SameName(*in, *out))
            return false;
    }
    return true;
}

} // namespace flows
