/*
 * Turns the way a run ended into the program's exit code and its words for the log.
 */
#include "cli/RunEnd.h"

#include "platform/Utf8.h"

#include <algorithm>

namespace cli {

namespace {

ExitCode ExitCodeOf(RunEnd::Kind kind) {
    switch (kind) {
    case RunEnd::Kind::Done:
        return kDone;
    case RunEnd::Kind::Declined:
        return kRefused;
    // A Refused run gives kFailed; only Declined gives kRefused.
    case RunEnd::Kind::Failed:
    case RunEnd::Kind::Refused:
    case RunEnd::Kind::Stopped:
        break;
    }
    return kFailed;
}

std::string LogWordsOf(const RunEnd& end) {
    if (end.kind == RunEnd::Kind::Done)
        return "done";
    std::string reason = platform::EncodeUtf8(end.reason);
    // A reason of two lines, a and b, is logged as "failed: a b".
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    return "failed: " + reason;
}

} // namespace

Ending EndingOf(const RunEnd& end) {
    return {ExitCodeOf(end.kind), LogWordsOf(end)};
}

} // namespace cli
