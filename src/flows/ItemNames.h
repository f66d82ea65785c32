#pragma once
// The backup items by the names the command line takes and the schedule
// writes into its command: the window's captions, in any case.

#include "firefox/BackupItems.h"

#include <optional>
#include <string>
#include <string_view>

namespace flows {

using firefox::ItemKind;
// Nothing when no item has that name.
using firefox::ItemNamed;

std::u16string ItemName(ItemKind kind);

// Every item's name, in the group's order, separated by commas.
std::u16string ItemNames();

} // namespace flows
