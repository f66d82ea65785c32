/*
 * Turns the arguments into a Command, or into a UsageError at the first thing that does not fit.
 * ParseCommandLine looks for a help option first and then goes by the first argument: the two
 * schedule verbs are handed to ParseSchedule, while backup and restore are read by its own loop.
 * Both loops use AddLeftOut, which appends to the command's list, so several --leave-out options
 * add up.
 */
#include "cli/CommandLine.h"

#include "flows/ItemNames.h"
#include "flows/Texts.h"
#include "flows/Trim.h"

#include <optional>

namespace cli {

namespace texts = flows::texts;

namespace {

// Adds the items of one --leave-out value; the unknown one's error otherwise.
std::optional<UsageError> AddLeftOut(const std::u16string& value, Command& command) {
    // Each piece between commas is trimmed and looked up by itself, and the last piece ends the
    // loop. An empty value or a comma at the end still gives an empty name to look up, and an item
    // named twice is listed twice.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(u',', start);
        const std::u16string name = flows::Trim(value.substr(
            start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
        const std::optional<flows::ItemKind> item = flows::ItemNamed(name);
        if (!item)
            return UsageError{texts::UnknownItem(name, flows::ItemNames())};
        command.leftOut.push_back(*item);
        if (comma == std::u16string::npos)
            return std::nullopt;
        start = comma + 1;
    }
}

// 1 to 999 in decimal digits alone.
std::optional<int> KeepCount(const std::u16string& text) {
    // The length limit keeps the result within 999, so the sum below cannot overflow. "030" gives
    // 30, while "000" passes the digit test and is turned away at the end for being below 1.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int count = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        count = count * 10 + (c - u'0');
    }
    return count >= 1 ? std::optional<int>(count) : std::nullopt;
}

// schedule --daily --to FOLDER --keep N [--leave-out ...], schedule --off,
// and the scheduled run's own --to FOLDER --keep N [--leave-out ...].
std::variant<Command, UsageError> ParseSchedule(const std::vector<std::u16string>& arguments,
                                                Command command) {
    // The list must not be empty here; ParseCommandLine has checked that.
    const std::u16string& verb = arguments.front();
    bool daily = false, off = false, haveKeep = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // Takes the next argument as the option's value and moves i onto it, so that the loop does
        // not read it again as an option. Whatever stands there is taken: `--to --keep` makes
        // `--keep` the folder.
        const auto value = [&]() -> std::optional<std::u16string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == u"--daily" && command.verb == Verb::Schedule) {
            daily = true;
        } else if (argument == u"--off" && command.verb == Verb::Schedule) {
            off = true;
        } else if (argument == u"--to") {
            const auto folder = value();
            if (!folder)
                return UsageError{texts::MissingOptionValue(argument)};
            command.folder = *folder;
        } else if (argument == u"--keep") {
            const auto count = value();
            if (!count)
                return UsageError{texts::MissingOptionValue(argument)};
            const std::optional<int> keep = KeepCount(*count);
            if (!keep)
                return UsageError{texts::BadKeepCount(*count)};
            command.keep = *keep;
            haveKeep = true;
        } else if (argument == u"--leave-out") {
            const auto items = value();
            if (!items)
                return UsageError{texts::MissingOptionValue(argument)};
            if (const std::optional<UsageError> error = AddLeftOut(*items, command))
                return *error;
        } else if (argument == u"--password" && command.verb == Verb::Schedule) {
            command.passwordFromInput = true;
        } else if (argument == u"--password-from-secret-store" &&
                   command.verb == Verb::ScheduledRun) {
            // Only the scheduled run may name the secret store, and only schedule may read the
            // password from the input; either option with the other verb is unknown.
            command.passwordFromStore = true;
        } else {
            return UsageError{texts::UnknownOption(argument, verb)};
        }
    }
    if (command.verb == Verb::Schedule && off) {
        // Tested after the loop, so --off is refused beside the other settings in whatever order
        // they came.
        if (daily || !command.folder.empty() || haveKeep || !command.leftOut.empty() ||
            command.passwordFromInput)
            return UsageError{texts::kScheduleUsage};
        command.verb = Verb::ScheduleOff;
        return command;
    }
    // The scheduled run has no --daily to give, so only schedule must have it. Folder and count
    // are required of both, and an empty folder counts as none.
    if ((command.verb == Verb::Schedule && !daily) || command.folder.empty() || !haveKeep)
        return UsageError{texts::kScheduleUsage};
    return command;
}

} // namespace

std::variant<Command, UsageError> ParseCommandLine(const std::vector<std::u16string>& arguments) {
    Command command;
    // A new Command already has the verb Help, so it is returned as it is. Help wins wherever it
    // stands, even after a wrong option or after `--`.
    for (const std::u16string& argument : arguments)
        if (argument == u"--help" || argument == u"-h")
            return command;
    if (arguments.empty())
        return UsageError{texts::kSeeHelp};
    const std::u16string& verb = arguments.front();
    // With further arguments --version is not taken here and ends below as an unknown command.
    if (verb == u"--version" && arguments.size() == 1) {
        command.verb = Verb::Version;
        return command;
    }
    if (verb == u"schedule" || verb == u"scheduled-backup") {
        command.verb = verb == u"schedule" ? Verb::Schedule : Verb::ScheduledRun;
        return ParseSchedule(arguments, command);
    }
    if (verb == u"backup")
        command.verb = Verb::Backup;
    else if (verb == u"restore")
        command.verb = Verb::Restore;
    else
        return UsageError{texts::UnknownCommand(verb)};

    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        // A lone `-` is a file name, and so is anything after `--`: `backup -- -x.7z` names the
        // file `-x.7z`.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == u'-';
        if (!isOption) {
            if (haveFile)
                return UsageError{texts::ExtraArgument(argument)};
            command.file = argument;
            haveFile = true;
        } else if (argument == u"--") {
            optionsEnded = true;
        } else if (argument == u"--password-stdin") {
            command.passwordFromInput = true;
        } else if (argument == u"--yes") {
            command.yes = true;
        } else if (command.verb == Verb::Backup && argument.starts_with(u"--leave-out")) {
            // Takes both `--leave-out=a,b` and `--leave-out a,b`. A longer word such as
            // `--leave-outs` also gets in by its beginning and is refused in the last branch. For
            // restore the option is unknown.
            std::u16string value;
            if (argument.starts_with(u"--leave-out=")) {
                // `--leave-out=` is 12 characters long; the value is what follows.
                value = argument.substr(12);
            } else if (argument == u"--leave-out" && i + 1 < arguments.size()) {
                value = arguments[++i];
            } else if (argument == u"--leave-out") {
                return UsageError{texts::MissingOptionValue(argument)};
            } else {
                return UsageError{texts::UnknownOption(argument, verb)};
            }
            if (const std::optional<UsageError> error = AddLeftOut(value, command))
                return *error;
        } else {
            return UsageError{texts::UnknownOption(argument, verb)};
        }
    }
    // A file name that is given but empty passes this test, which asks only whether the argument
    // was there.
    if (!haveFile)
        return UsageError{texts::MissingFileArgument(verb)};
    return command;
}

} // namespace cli
