/*
 * Keeps each daily backup's password as a generic credential in Windows Credential Manager. The
 * target name is a fixed prefix plus the folder, so storing and reading must be given the same
 * folder text, while forgetting matches the prefix alone and reaches all of them. Passwords are
 * stored as raw UTF-16 bytes without a terminator, and their length comes from the blob size.
 */
#include "ui/console/SecretStore.h"

#include <string>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

namespace ui::console {

namespace {

// Every daily backup's credential starts so; the folder follows.
constexpr wchar_t kTargetPrefix[] = L"Corvane Tool/daily backup/";

// wchar_t has 16 bits on Windows, so the units copy over one by one. The folder D:\Backups gives
// "Corvane Tool/daily backup/D:\Backups".
std::wstring TargetName(const std::u16string& folder) {
    return kTargetPrefix + std::wstring(folder.begin(), folder.end());
}

std::u16string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // FormatMessageW allocates the buffer, which LocalFree must release. When it fails, text stays
    // null and length 0, so the message is empty and the number is used below, as in "Error 5".
    std::u16string message(text, text + length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
        message.pop_back();
    if (message.empty()) {
        const std::string number = std::to_string(code);
        message = u"Error " + std::u16string(number.begin(), number.end());
    }
    return message;
}

// Wipes a copy of the password before its memory goes back.
struct WipedBytes {
    std::vector<BYTE> bytes;
    ~WipedBytes() { ::SecureZeroMemory(bytes.data(), bytes.size()); }
};

} // namespace

std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password) {
    std::wstring target = TargetName(folder);
    // UTF-16 as it is, which is how Credential Manager keeps a password.
    const auto* units = reinterpret_cast<const BYTE*>(password.data());
    // The size is in bytes: a password of 10 units makes a blob of 20.
    WipedBytes blob{std::vector<BYTE>(units, units + password.size() * sizeof(char16_t))};
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // The structure only points at target, blob and user, so these must outlive the CredWriteW
    // call. An existing credential of the same name and type is replaced.
    credential.TargetName = target.data();
    credential.CredentialBlobSize = static_cast<DWORD>(blob.bytes.size());
    credential.CredentialBlob = blob.bytes.data();
    // This user on this computer alone: it does not roam with the profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    std::wstring user = L"Corvane Tool";
    credential.UserName = user.data();
    if (::CredWriteW(&credential, 0))
        return std::nullopt;
    return SystemMessage(::GetLastError());
}

std::optional<std::u16string> SchedulePassword(const std::u16string& folder,
                                               std::u16string& error) {
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(TargetName(folder).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = ::GetLastError();
        // Having no password for the folder is not an error: the caller gets nothing, and error
        // stays untouched.
        if (code != ERROR_NOT_FOUND)
            error = SystemMessage(code);
        return std::nullopt;
    }
    const auto* units = reinterpret_cast<const char16_t*>(credential->CredentialBlob);
    // Copied out before the system's buffer is wiped and freed; dividing by two turns bytes back
    // into units.
    std::u16string password(units, units + credential->CredentialBlobSize / sizeof(char16_t));
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    return password;
}

void ForgetSchedulePasswords() {
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    const std::wstring filter = kTargetPrefix + std::wstring(L"*");
    // Also fails when no credential matches, which leaves nothing to forget.
    if (!::CredEnumerateW(filter.c_str(), 0, &count, &credentials))
        return;
    for (DWORD i = 0; i < count; ++i)
        ::CredDeleteW(credentials[i]->TargetName, CRED_TYPE_GENERIC, 0);
    ::CredFree(credentials);
}

} // namespace ui::console
