#pragma once
// What the command line's tests share: the built program, and the fixture's
// profiles.

#include "Sandbox.h"

#include <filesystem>
#include <string>

namespace kit {

std::filesystem::path Program();
// A profile folder of the fixture.
std::filesystem::path AProfile(const Sandbox& sandbox);
std::string Utf8(const std::u16string& text);

} // namespace kit
