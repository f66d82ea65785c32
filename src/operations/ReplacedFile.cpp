/*
 * Keeps an existing file under a spare name while its replacement is written, then ends in one of
 * two ways: Drop deletes it, PutBack returns it. MoveAside looks for a free name, renames the file
 * and hands out the object that owns the outcome. Both endings share settled_, so the first one
 * wins and later calls, the destructor's included, do nothing.
 */
#include "ReplacedFile.h"

#include "platform/Paths.h"

#include <filesystem>

namespace operations {

namespace {

// File names are at most 255 bytes (Linux, UTF-8) or 255 UTF-16 units
// (Windows); the kept part of the name leaves room for the suffix.
constexpr std::size_t kKeptNameBytes = 200;
constexpr unsigned kAttempts = 1000;

std::size_t Utf8Bytes(char16_t unit) {
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (unit >= 0xD800 && unit < 0xE000)
        return 2; // one half of a pair, which takes 4 in all
    return 3;
}

// Counts UTF-8 bytes but cuts UTF-16 units. After 198 ASCII letters the first half of a pair
// brings the count to 200 and the second no longer fits, so the cut steps back to 198.
std::u16string CutName(const std::u16string& leaf) {
    std::size_t bytes = 0;
    std::size_t end = 0;
    while (end < leaf.size() && bytes + Utf8Bytes(leaf[end]) <= kKeptNameBytes)
        bytes += Utf8Bytes(leaf[end++]);
    // Never split a surrogate pair.
    if (end > 0 && end < leaf.size() && leaf[end - 1] >= 0xD800 && leaf[end - 1] < 0xDC00)
        --end;
    return leaf.substr(0, end);
}

bool NameIsFree(const std::u16string& name) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(platform::ToPath(name), ec);
    // A name that cannot be examined has another type than not_found, so it counts as taken.
    return status.type() == std::filesystem::file_type::not_found;
}

} // namespace

std::u16string ReplacedFile::AsideCandidate(const std::u16string& name, unsigned attempt) {
    const std::u16string folder = platform::FolderPartOf(name);
    const std::u16string leaf = name.substr(folder.size());
    const std::string number = std::to_string(attempt);
    return folder + CutName(leaf) + u'.' + std::u16string(number.begin(), number.end()) + u".old";
}

std::optional<ReplacedFile> ReplacedFile::MoveAside(const std::u16string& name) {
    for (unsigned attempt = 1; attempt <= kAttempts; ++attempt) {
        const std::u16string aside = AsideCandidate(name, attempt);
        if (!NameIsFree(aside))
            continue;
        std::error_code ec;
        std::filesystem::rename(platform::ToPath(name), platform::ToPath(aside), ec);
        // A failed rename ends the search, since another number is tried only when a name is
        // taken.
        if (ec)
            return std::nullopt;
        return ReplacedFile(name, aside);
    }
    return std::nullopt;
}

ReplacedFile::ReplacedFile(std::u16string name, std::u16string aside)
    : name_(std::move(name)), aside_(std::move(aside)) {}

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : name_(std::move(other.name_)), aside_(std::move(other.aside_)), settled_(other.settled_) {
    // The source must be settled, or its destructor would run PutBack while the new object still
    // owns the file.
    other.settled_ = true;
}

ReplacedFile::~ReplacedFile() {
    PutBack();
}

void ReplacedFile::Drop() noexcept {
    if (settled_)
        return;
    settled_ = true;
    std::error_code ec;
    std::filesystem::remove(platform::ToPath(aside_), ec);
}

void ReplacedFile::PutBack() noexcept {
    if (settled_)
        return;
    settled_ = true;
    std::error_code ec;
    // Whatever the failed run left is removed first, so the name is clear for the rename.
    std::filesystem::remove(platform::ToPath(name_), ec);
    std::filesystem::rename(platform::ToPath(aside_), platform::ToPath(name_), ec);
}

} // namespace operations
