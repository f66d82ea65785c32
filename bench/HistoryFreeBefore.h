#pragma once
// The history-free copy of a places database as it was made before it was
// read in memory, for the benchmark's comparison.

#include <string>

namespace before {

// Writes `copy` from `database`, with `workFolder` taking the database's
// files while SQLite reads them. Throws std::runtime_error.
void WriteHistoryFreePlaces(const std::u16string& database, const std::u16string& copy,
                            const std::u16string& workFolder);

} // namespace before
