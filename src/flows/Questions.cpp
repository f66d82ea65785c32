/*
 * Gathers the facts that may call for a question, and turns a question into the words and buttons
 * of its box. The functions that gather return nothing when there is nothing to ask, so a caller
 * asks only when it gets a value. Wording needs an overload for each alternative of Question:
 * std::visit does not compile without one.
 */
#include "flows/Questions.h"

#include "firefox/FirefoxVersions.h"
#include "firefox/ProfilesFolderChoice.h"
#include "flows/Texts.h"
#include "platform/Locations.h"
#include "platform/Utf8.h"

namespace flows {

namespace {

// Each question's words.
struct Wording {
    std::u16string operator()(const OverwriteBackup& q) const {
        return texts::OverwriteQuestion(q.file);
    }
    std::u16string operator()(const CreateProfilesFolder& q) const {
        return texts::CreateProfilesFolderQuestion(q.folder);
    }
    std::u16string operator()(const ProfilesInAnotherFolder& q) const {
        std::u16string others;
        // Each folder gets a line break before it and quotes around it, so the list begins on a
        // new line; the list of profiles below has breaks only between its lines.
        for (const std::u16string& folder : q.others)
            others += u"\n\"" + folder + u"\"";
        return texts::ProfilesFolderQuestion(q.folder, others, q.restoring);
    }
    std::u16string operator()(const ProfilesElsewhere& q) const {
        std::u16string lines;
        for (const firefox::ProfileElsewhere& profile : q.profiles)
            lines += (lines.empty() ? u"" : u"\n") +
                     texts::ProfileStoredElsewhere(profile.name, profile.folder);
        return texts::ProfilesElsewhereQuestion(lines);
    }
    std::u16string operator()(const NewerFirefox& q) const {
        return texts::NewerProfilesQuestion(platform::DecodeUtf8(q.madeBy),
                                            platform::DecodeUtf8(q.installed));
    }
    std::u16string operator()(const HistoryLost& q) const {
        std::u16string names;
        for (const std::u16string& name : q.profiles)
            names += (names.empty() ? u"" : u", ") + name;
        return texts::HistoryLossQuestion(names);
    }
};

} // namespace

std::u16string QuestionText(const Question& question) {
    return std::visit(Wording{}, question);
}

BoxButtons QuestionButtons(const Question& question) {
    // An alternative not named here gets Yes as its default, so a new question whose Yes can lose
    // data has to be added.
    if (std::holds_alternative<NewerFirefox>(question) ||
        std::holds_alternative<HistoryLost>(question))
        return BoxButton::Yes | BoxButton::No | BoxButton::DefaultNo;
    return BoxButton::Yes | BoxButton::No;
}

std::optional<ProfilesInAnotherFolder> ProfilesFolderInDoubt(const std::u16string& folder,
                                                             bool restoring) {
    std::vector<std::u16string> others =
        firefox::RivalFolders(folder, platform::ProfilesFolderCandidates());
    if (others.empty())
        return std::nullopt;
    return ProfilesInAnotherFolder{folder, std::move(others), restoring};
}

std::optional<ProfilesElsewhere> ProfilesStoredElsewhere(const std::u16string& folder) {
    std::vector<firefox::ProfileElsewhere> elsewhere = firefox::ProfilesStoredElsewhere(folder);
    if (elsewhere.empty())
        return std::nullopt;
    return ProfilesElsewhere{std::move(elsewhere)};
}

std::optional<NewerFirefox> NewerProfiles(const std::filesystem::path& staged,
                                          const std::u16string& folder) {
    const std::optional<std::string> made = firefox::NewestProfileVersion(staged);
    const std::optional<std::string> installed =
        firefox::NewestFirefoxVersion(firefox::InstalledFirefoxVersions(folder));
    // The two empty tests come first, since the comparison dereferences both values. Only a
    // strictly newer profile raises the question: made by 128.0 with 115.0 installed asks, while
    // equal versions or an older profile do not.
    if (!made || !installed || firefox::CompareFirefoxVersions(*made, *installed) <= 0)
        return std::nullopt;
    return NewerFirefox{*made, *installed};
}

// Reads no database itself: the restore collects the names in its work on the staged files and
// passes them in afterwards.
std::optional<HistoryLost> HistoryLoss(const std::vector<std::u16string>& losing) {
    if (losing.empty())
        return std::nullopt;
    return HistoryLost{losing};
}

} // namespace flows
