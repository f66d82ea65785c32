/*
 * Collects the distinct Firefox version numbers that the registry records.
 * RegisteredFirefoxVersions opens the Mozilla key in the machine and user hives, in both registry
 * views, and hands each open key to FirefoxVersionsUnder, which reads its subkeys. Keys that
 * cannot be opened or read are passed over, so an empty list is a normal result and not an error.
 */
#include "platform/FirefoxInstalls.h"

#include "platform/Utf8.h"
#include "platform/windows/FirefoxRegistry.h"

#include <algorithm>
#include <cwchar>

namespace platform {

namespace {

std::u16string FromWide(const wchar_t* text, std::size_t length) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

// A string value of the key, empty when it has none.
std::u16string StringValue(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD type = 0;
    // The zeroed last element is never offered to the call, so wcslen below always finds an end; a
    // value over 510 bytes fails and counts as empty.
    DWORD size = sizeof value - sizeof(wchar_t); // room for the terminator it may lack
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return FromWide(value, std::wcslen(value));
}

} // namespace

std::vector<std::string> FirefoxVersionsUnder(HKEY mozilla) {
    std::vector<std::string> versions;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = 256;
        const LSTATUS status =
            RegEnumKeyExW(mozilla, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        // Skips only this name: the loop's ++index still runs, so the walk goes on.
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            break;
        if (FromWide(name, length).find(u"Firefox") == std::u16string::npos)
            continue;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(mozilla, name, 0, KEY_READ, &entry) != ERROR_SUCCESS)
            continue;
        const std::u16string current = StringValue(entry, L"CurrentVersion");
        RegCloseKey(entry);
        // Without a space, find gives npos and the whole value is kept; a missing value gives an
        // empty version, dropped below.
        const std::string version = EncodeUtf8(current.substr(0, current.find(u' ')));
        if (!version.empty() &&
            std::find(versions.begin(), versions.end(), version) == versions.end())
            versions.push_back(version);
    }
    return versions;
}

std::vector<std::u16string> FirefoxInstallFolders() {
    return {};
}

std::vector<std::string> RegisteredFirefoxVersions() {
    std::vector<std::string> versions;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // A 32-bit Firefox on 64-bit Windows registers in the 32-bit view. Both views can show the
        // same key, hence the duplicate check.
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY mozilla = nullptr;
            if (RegOpenKeyExW(root, L"SOFTWARE\\Mozilla", 0, KEY_READ | view, &mozilla) !=
                ERROR_SUCCESS)
                continue;
            for (const std::string& version : FirefoxVersionsUnder(mozilla))
                if (std::find(versions.begin(), versions.end(), version) == versions.end())
                    versions.push_back(version);
            RegCloseKey(mozilla);
        }
    }
    return versions;
}

} // namespace platform
