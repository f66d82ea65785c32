#pragma once
// The check of an extracted backup in its staging folder, against the
// backup's own listing, before anything in the profiles folder changes: no
// name or link that leads out of the profiles folder, nothing but files,
// folders and links, nothing written beside the staging folder.

#include "archiver/ArchiveListing.h"
#include "platform/Runner.h"
#include "restore/RestoreWorkPaths.h"

#include <optional>

namespace restore {

enum class StagedTreeFault {
    UnsafeName,  // a listed name that climbs out or is rooted
    OutsideLink, // a link that leads out, or an entry below a link
    SpecialFile, // neither a file, a folder nor a link
    StrayWrite,  // something in the work folder besides staging and lock
};

// Nothing when the staged tree may be swapped in. Walks without following
// links; throws platform::FileOpError when the staging folder cannot be read.
// With a work, its percent follows the walk, and a stop asked for throws
// platform::WorkStopped.
std::optional<StagedTreeFault> FindStagedTreeFault(const WorkPaths& paths,
                                                   const archiver::ArchiveListing& listing,
                                                   platform::Work* work = nullptr);

} // namespace restore
