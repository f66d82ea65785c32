// Begins a backup file beside TARGET and ends at once, as a killed program
// ends: its pending folder, with half a backup in it, and the folder's
// record stay for the next start.
//
//   pending-leaver TARGET
#include "platform/Paths.h"
#include "platform/PendingFile.h"

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto* pending = new platform::PendingFile(platform::FromPath(std::filesystem::path(argv[1])));
    std::ofstream(platform::ToPath(pending->Name()), std::ios::binary) << "half a backup";
    std::_Exit(0); // no destructor, no clearing up
}
