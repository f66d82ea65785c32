#pragma once

#include "firefox/BackupItems.h"
#include "flows/Form.h"

#include <string>
#include <vector>

namespace flows {

// The exclusion switches, as data: the name patterns that the unticked
// backup items leave out, in the group's order; each becomes one `-xr!`
// switch of 7-Zip.
using ExclusionSwitches = std::vector<std::u16string>;

// The unticked items, in the group's order.
std::vector<firefox::ItemKind> LeftOut(const std::vector<ItemCheckBox>& items);

// The patterns of the items left out, item by item in the order given.
ExclusionSwitches ExclusionPatterns(const std::vector<firefox::ItemKind>& leftOut);

// The program's own folders that can lie inside the profiles folder, by
// their paths inside it, to be left out of a backup at that one place: the
// work folder of a restore into a profiles folder that is a mount point
// (which stays when it could not be removed), and the pending folders the
// state folder records there (an earlier backup's, written inside before
// such a backup was refused, that a start could not remove). A user's entry
// of the same name anywhere else stays in.
ExclusionSwitches OwnFoldersIn(const std::u16string& profilesFolder);

} // namespace flows
