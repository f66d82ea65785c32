/*
 * Takes the names from the firefox item table, one by its kind or all joined by commas in table
 * order.
 */
#include "flows/ItemNames.h"

namespace flows {

std::u16string ItemName(ItemKind kind) {
    return std::u16string(firefox::ItemOf(kind).name);
}

std::u16string ItemNames() {
    std::u16string names;
    for (const firefox::BackupItem& item : firefox::BackupItems())
        names += (names.empty() ? u"" : u", ") + std::u16string(item.name);
    return names;
}

} // namespace flows
