#pragma once
// The questions a backup or a restore asks before it changes anything: a
// closed set, each a value holding the facts it is worded from. Every
// front end answers each of them: the windows in a Confirm box, the command
// line by its policy. What is asked, and when, is the flows' to decide.

#include "firefox/ProfileListFiles.h"
#include "flows/Boxes.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace flows {

// A backup's file name exists already: write over it?
struct OverwriteBackup {
    std::u16string file;
};

// A restore into a profiles folder that does not exist yet: make it?
struct CreateProfilesFolder {
    std::u16string folder;
};

// Other folders hold profiles used within a day of these: go on with this one?
struct ProfilesInAnotherFolder {
    std::u16string folder;
    std::vector<std::u16string> others;
    bool restoring;
};

// Some profiles are stored outside the profiles folder, so a backup leaves
// them out: go on?
struct ProfilesElsewhere {
    std::vector<firefox::ProfileElsewhere> profiles;
};

// The backup's profiles were last used by a newer Firefox than any here.
struct NewerFirefox {
    std::string madeBy;
    std::string installed;
};

// The restore would take these profiles' history away.
struct HistoryLost {
    std::vector<std::u16string> profiles;
};

using Question = std::variant<OverwriteBackup, CreateProfilesFolder, ProfilesInAnotherFolder,
                              ProfilesElsewhere, NewerFirefox, HistoryLost>;

std::u16string QuestionText(const Question& question);
// Yes and No; No is the default where a Yes may cost the profiles data.
BoxButtons QuestionButtons(const Question& question);

// What to ask, when there is anything to ask: the facts are read here.

// Before a backup (`restoring` false) or a restore: other folders whose
// profiles changed within a day of those in `folder`.
std::optional<ProfilesInAnotherFolder> ProfilesFolderInDoubt(const std::u16string& folder,
                                                             bool restoring);
// Before a backup: the profiles that profiles.ini keeps outside `folder`.
std::optional<ProfilesElsewhere> ProfilesStoredElsewhere(const std::u16string& folder);
// Before a restore of the profiles in `staged` into `folder`: nothing
// either when the versions are not known.
std::optional<NewerFirefox> NewerProfiles(const std::filesystem::path& staged,
                                          const std::u16string& folder);
std::optional<HistoryLost> HistoryLoss(const std::vector<std::u16string>& losing);

} // namespace flows
