/*
 * Passes on the folder firefox::ChooseProfilesFolder picks, asking anew each call.
 */
#include "flows/ProfilesFolder.h"

#include "firefox/ProfilesFolderChoice.h"

namespace flows {

std::u16string ProfilesFolder() {
    return firefox::ChooseProfilesFolder();
}

} // namespace flows
