// Argument strings as the split and the launch plan read them. The strings
// come from our own argument builder, but they carry the user's file names
// and password, which may hold any character.

#include "FuzzCheck.h"
#include "archiver/ArchiverLaunch.h"
#include "archiver/ArgumentSplit.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = platform::DecodeUtf8(
        std::string_view(reinterpret_cast<const char*>(data), size), platform::BrokenUnits::Keep);

    const auto tokens = archiver::SplitArgumentTokens(text);
    const auto texts = archiver::SplitArguments(text);
    FUZZ_REQUIRE(texts.size() == tokens.size());
    std::u16string quoted;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        FUZZ_REQUIRE(texts[i] == tokens[i].text);
        FUZZ_REQUIRE(tokens[i].text.find(u'"') == std::u16string::npos);
        quoted += u"\"" + tokens[i].text + u"\" ";
    }
    // Quoting every argument and splitting again gives the same arguments.
    FUZZ_REQUIRE(archiver::SplitArguments(quoted) == texts);

    // The password never stands on the command line; the names follow `--`.
    const archiver::ArchiverLaunch launch = archiver::PlanLaunch(text);
    const auto names = std::find(launch.arguments.begin(), launch.arguments.end(), u"--");
    FUZZ_REQUIRE(tokens.empty() == launch.arguments.empty());
    if (tokens.empty())
        return 0;
    FUZZ_REQUIRE(names != launch.arguments.end());
    for (auto argument = launch.arguments.begin() + 1; argument < names; ++argument) {
        const bool passwordSwitch =
            argument->size() >= 2 && (*argument)[0] == u'-' && ((*argument)[1] | 0x20) == u'p';
        FUZZ_REQUIRE(!passwordSwitch || *argument == u"-p");
    }
    return 0;
}
