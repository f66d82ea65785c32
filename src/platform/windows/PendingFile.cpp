#include "platform/PendingFile.h"

#include "platform/FileError.h"
#include "platform/Paths.h"

#include <filesystem>
#include <random>
#include <windows.h>

namespace platform {

namespace {

const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

} // namespace

PendingFile::PendingFile(const std::u16string& target) : target_(target) {
    // A folder made here takes the target folder's inherited access rules.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::u16string folder = FolderPartOf(target) + u".corvane-";
        for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4)
            folder += u"0123456789abcdef"[value & 15];
        if (CreateDirectoryW(Wide(folder), nullptr)) {
            folder_ = folder;
            name_ = folder_ + u"\\backup.cvn";
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw FileError::About("Cannot create a file beside", target, 0);
}

PendingFile::~PendingFile() {
    Discard();
}

bool PendingFile::Commit() noexcept {
    if (settled_)
        return false;
    if (!MoveFileExW(Wide(name_), Wide(target_),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    settled_ = true;
    RemoveDirectoryW(Wide(folder_));
    return true;
}

void PendingFile::Discard() noexcept {
    if (settled_)
        return;
    settled_ = true;
    std::error_code ignored;
    std::filesystem::remove_all(ToPath(folder_), ignored);
}

void SetChildToEndOnTermination(std::intptr_t) {}

} // namespace platform
