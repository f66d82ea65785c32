/*
 * Builds 7-Zip commands as plain values and derives from each the two things a run needs: the
 * argument vector and the text for standard input. The factories fill only the fields they are
 * given; placedExclusions and addsToExisting keep their defaults until a caller sets them on the
 * result. The password itself goes only into the input text, so both must come from the same
 * command.
 */
#include "archiver/ArchiverCommand.h"

#include "platform/Utf8.h"

namespace archiver {

ArchiverCommand ArchiverCommand::Add(const std::u16string& archive,
                                     std::vector<std::u16string> sources,
                                     std::vector<std::u16string> exclusions,
                                     const std::optional<std::u16string>& password) {
    ArchiverCommand command;
    command.verb = Verb::Add;
    command.archive = archive;
    command.sources = std::move(sources);
    command.exclusions = std::move(exclusions);
    command.password = password;
    return command;
}

ArchiverCommand ArchiverCommand::List(const std::u16string& archive,
                                      const std::optional<std::u16string>& password) {
    ArchiverCommand command;
    command.verb = Verb::List;
    command.archive = archive;
    command.password = password;
    return command;
}

ArchiverCommand ArchiverCommand::Extract(const std::u16string& archive,
                                         const std::u16string& outputFolder,
                                         const std::optional<std::u16string>& password) {
    ArchiverCommand command;
    command.verb = Verb::Extract;
    command.archive = archive;
    command.outputFolder = outputFolder;
    command.password = password;
    return command;
}

std::vector<std::u16string> ArgumentsOf(const ArchiverCommand& command) {
    std::vector<std::u16string> arguments;
    switch (command.verb) {
    case Verb::Add:
        arguments = {u"a", u"-t7z", u"-mhe=on", u"-r"};
        for (const std::u16string& pattern : command.exclusions)
            arguments.push_back(u"-xr!" + pattern);
        for (const std::u16string& path : command.placedExclusions)
            arguments.push_back(u"-xr-!" + path);
        // Tests for presence, not content, as InputOf does: an empty password still gives the bare
        // switch here and a lone line end there.
        if (command.password)
            arguments.push_back(u"-p");
        break;
    case Verb::List:
        arguments = {u"l", u"-slt", u"-t7z", u"-spd"};
        break;
    case Verb::Extract:
        arguments = {u"x", u"-t7z", u"-spd", u"-y", u"-o" + command.outputFolder};
        break;
    }
    // The archive has to be the first name after `--`, because 7-Zip takes that one as the archive
    // and the names behind it as files; so the sources come last.
    arguments.insert(arguments.end(), {u"-sccUTF-8", u"-bsp1", u"--", command.archive});
    if (command.verb == Verb::Add)
        arguments.insert(arguments.end(), command.sources.begin(), command.sources.end());
    return arguments;
}

std::string InputOf(const ArchiverCommand& command) {
    if (!command.password)
        return {};
    const std::string line = platform::EncodeUtf8(*command.password) + '\n';
    // Password "abc" gives "abc" and a line end for a new archive, and that line twice for an
    // existing one.
    return command.addsToExisting ? line + line : line;
}

} // namespace archiver
