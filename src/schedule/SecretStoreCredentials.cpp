#include "schedule/SecretStore.h"

#include <iterator>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincred.h>

namespace schedule {

namespace {

// Every daily backup's credential starts so; the folder follows.
constexpr wchar_t kTargetPrefix[] = L"Corvane Tool/daily backup/";

std::wstring TargetName(const std::u16string& folder) {
    return kTargetPrefix + std::wstring(folder.begin(), folder.end());
}

std::u16string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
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

// The password a credential holds, wiped from the credential's memory.
std::u16string PasswordOf(const CREDENTIALW& credential) {
    const auto* units = reinterpret_cast<const char16_t*>(credential.CredentialBlob);
    std::u16string password(units, units + credential.CredentialBlobSize / sizeof(char16_t));
    ::SecureZeroMemory(credential.CredentialBlob, credential.CredentialBlobSize);
    return password;
}

// Calls `each` with every daily backup's credential; false, with the
// system's error, when they cannot be listed. None is no error.
template <typename Each> bool WithEveryCredential(Each each) {
    DWORD count = 0;
    PCREDENTIALW* credentials = nullptr;
    const std::wstring filter = kTargetPrefix + std::wstring(L"*");
    if (!::CredEnumerateW(filter.c_str(), 0, &count, &credentials))
        return ::GetLastError() == ERROR_NOT_FOUND;
    for (DWORD i = 0; i < count; ++i)
        if (credentials[i]->Type == CRED_TYPE_GENERIC)
            each(*credentials[i]);
    ::CredFree(credentials);
    return true;
}

} // namespace

std::optional<std::u16string> KeepSchedulePassword(const std::u16string& folder,
                                                   const std::u16string& password) {
    std::wstring target = TargetName(folder);
    // UTF-16 as it is, which is how Credential Manager keeps a password.
    const auto* units = reinterpret_cast<const BYTE*>(password.data());
    WipedBytes blob{std::vector<BYTE>(units, units + password.size() * sizeof(char16_t))};
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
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

PasswordLookup SchedulePassword(const std::u16string& folder) {
    // Credential Manager never prompts, and is there as long as the user is.
    PCREDENTIALW credential = nullptr;
    if (!::CredReadW(TargetName(folder).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_NOT_FOUND)
            return {};
        return {PasswordLookup::State::Unreachable, {}, SystemMessage(code)};
    }
    PasswordLookup kept{PasswordLookup::State::Kept, PasswordOf(*credential), {}};
    ::CredFree(credential);
    return kept;
}

std::variant<KeptPasswords, std::u16string> SchedulePasswords() {
    KeptPasswords kept;
    const bool listed = WithEveryCredential([&kept](const CREDENTIALW& credential) {
        const std::wstring target = credential.TargetName;
        kept[std::u16string(target.begin() + std::size(kTargetPrefix) - 1, target.end())] =
            PasswordOf(credential);
    });
    if (!listed)
        return SystemMessage(::GetLastError());
    return kept;
}

std::optional<std::u16string> ForgetSchedulePasswords(const std::optional<std::u16string>& folder) {
    if (folder) {
        if (::CredDeleteW(TargetName(*folder).c_str(), CRED_TYPE_GENERIC, 0) ||
            ::GetLastError() == ERROR_NOT_FOUND)
            return std::nullopt;
        return SystemMessage(::GetLastError());
    }
    DWORD failure = ERROR_SUCCESS;
    const bool listed = WithEveryCredential([&failure](const CREDENTIALW& credential) {
        if (!::CredDeleteW(credential.TargetName, CRED_TYPE_GENERIC, 0) &&
            ::GetLastError() != ERROR_NOT_FOUND)
            failure = ::GetLastError();
    });
    if (!listed)
        failure = ::GetLastError();
    if (failure == ERROR_SUCCESS)
        return std::nullopt;
    return SystemMessage(failure);
}

} // namespace schedule
