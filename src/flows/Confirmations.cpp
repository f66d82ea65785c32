/*
 * Builds the questions that stand before a change. Each one gathers its facts first and returns
 * true without a box when there is nothing to ask. Once a box is shown, only Yes goes on: No, and
 * a box closed in some other way, both give false, so the caller has to stop on false.
 */
#include "flows/Confirmations.h"

#include "firefox/FirefoxVersions.h"
#include "firefox/ProfileListFiles.h"
#include "firefox/ProfilesFolderChoice.h"
#include "flows/Texts.h"
#include "platform/Locations.h"
#include "platform/Utf8.h"

namespace flows {

std::u16string ProfilesFolderAtStart(Form& form) {
    const std::u16string folder = firefox::ChooseProfilesFolder();
    for (const char* label : {"BackupLabel", "RestoreLabel"})
        form.SetText(label, texts::ProfilesFolderShown(folder));
    return folder;
}

bool ConfirmProfilesFolder(Form& form, const std::u16string& profilesPath, bool restoring) {
    const std::vector<std::u16string> rivals =
        firefox::RivalFolders(profilesPath, platform::ProfilesFolderCandidates());
    if (rivals.empty())
        return true;
    // Each folder brings its own line break in front, so two rivals give two quoted lines that can
    // follow a sentence directly.
    std::u16string others;
    for (const std::u16string& folder : rivals)
        others += u"\n\"" + folder + u"\"";
    return form.ShowMessage(BoxKind::Confirmation,
                            texts::ProfilesFolderQuestion(profilesPath, others, restoring),
                            BoxButton::Yes | BoxButton::No) == BoxButton::Yes;
}

bool ConfirmProfilesElsewhere(Form& form, const std::u16string& profilesFolder) {
    const std::vector<firefox::ProfileElsewhere> elsewhere = firefox::ProfilesStoredElsewhere(profilesFolder);
    if (elsewhere.empty())
        return true;
    // Here the break goes only between entries: the first profile starts the text and no empty
    // line is left at either end.
    std::u16string lines;
    for (const firefox::ProfileElsewhere& profile : elsewhere)
        lines += (lines.empty() ? u"" : u"\n") +
                 texts::ProfileStoredElsewhere(profile.name, profile.folder);
    return form.ShowMessage(BoxKind::Confirmation, texts::ProfilesElsewhereQuestion(lines),
                            BoxButton::Yes | BoxButton::No) == BoxButton::Yes;
}

bool ConfirmNewerProfiles(Form& form, const std::filesystem::path& staged,
                          const std::u16string& profilesFolder) {
    // Read from the staged tree itself, so the backup has to be unpacked there before this
    // question can be asked.
    const std::optional<std::string> made = firefox::NewestProfileVersion(staged);
    const std::optional<std::string> installed =
        firefox::NewestFirefoxVersion(firefox::InstalledFirefoxVersions(profilesFolder));
    // The two tests for a missing version must come first, because the comparison dereferences
    // both. Made by 130 with 128 installed asks; equal versions, or an older backup, go on
    // silently.
    if (!made || !installed || firefox::CompareFirefoxVersions(*made, *installed) <= 0)
        return true;
    return form.ShowMessage(BoxKind::Confirmation,
                            texts::NewerProfilesQuestion(platform::DecodeUtf8(*made),
                                                         platform::DecodeUtf8(*installed)),
                            BoxButton::Yes | BoxButton::No | BoxButton::DefaultNo) ==
           BoxButton::Yes;
}

bool ConfirmHistoryLoss(Form& form, const std::vector<std::u16string>& losing) {
    if (losing.empty())
        return true;
    // Names are joined on one line: "work" and "home" become "work, home".
    std::u16string names;
    for (const std::u16string& name : losing)
        names += (names.empty() ? u"" : u", ") + name;
    return form.ShowMessage(BoxKind::Confirmation, texts::HistoryLossQuestion(names),
                            BoxButton::Yes | BoxButton::No | BoxButton::DefaultNo) ==
           BoxButton::Yes;
}

} // namespace flows
