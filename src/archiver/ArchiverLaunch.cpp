/*
 * Sorts the tokens of an argument string into command, switches, names and password, then
 * reassembles them in a fixed order without the password's value.
 */
#include "archiver/ArchiverLaunch.h"

#include "archiver/ArgumentSplit.h"

namespace archiver {

namespace {

// The value may be missing: PlanLaunch cuts off two characters, so "-pabc" gives "abc" and "-p" an
// empty but present password.
bool IsPasswordSwitch(const std::u16string& text) {
    return text.size() >= 2 && text[0] == u'-' && (text[1] == u'p' || text[1] == u'P');
}

} // namespace

ArchiverLaunch PlanLaunch(const std::u16string& argumentString) {
    const std::vector<ArgumentToken> tokens = SplitArgumentTokens(argumentString);
    ArchiverLaunch launch;
    if (tokens.empty())
        return launch;

    const std::u16string& command = tokens.front().text;
    std::vector<std::u16string> switches;
    std::vector<std::u16string> names;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const ArgumentToken& token = tokens[i];
        const bool isSwitch = !token.startsQuoted && !token.text.empty() && token.text[0] == u'-';
        // Empty tokens and unquoted words without a hyphen are names too. Of several password
        // switches the last one wins.
        if (!isSwitch)
            names.push_back(token.text);
        else if (IsPasswordSwitch(token.text))
            launch.password = token.text.substr(2);
        else
            switches.push_back(token.text);
    }

    launch.arguments.push_back(command);
    launch.arguments.insert(launch.arguments.end(), switches.begin(), switches.end());
    if (launch.password && (command == u"a" || command == u"A"))
        launch.arguments.push_back(u"-p");
    launch.arguments.push_back(u"-sccUTF-8");
    launch.arguments.push_back(u"-bsp1");
    launch.arguments.push_back(u"--");
    launch.arguments.insert(launch.arguments.end(), names.begin(), names.end());
    return launch;
}

} // namespace archiver
