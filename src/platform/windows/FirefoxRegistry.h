#pragma once
// The registry's Firefox entries: under SOFTWARE\Mozilla each installed
// Firefox has a key ("Mozilla Firefox", "Mozilla Firefox ESR", "Firefox
// Nightly", ...) whose CurrentVersion reads "128.5.0 ESR (x64 en-US)".

#include <string>
#include <vector>
#include <windows.h>

namespace platform {

// The versions ("128.5.0") named by the keys directly inside `mozilla`, an
// open SOFTWARE\Mozilla key, whose names hold "Firefox".
std::vector<std::string> FirefoxVersionsUnder(HKEY mozilla);

} // namespace platform
