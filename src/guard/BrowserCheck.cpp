#include "guard/BrowserCheck.h"

#include "guard/BrowserGuard.h"

namespace guard {

// An open browser keeps writing to its profiles: a backup would copy them
// half-written, and a restore would write over files that are in use.
bool IsBrowserRunning(ui::Form& form, const std::u16string& profilesPath) {
    // The title test alone misses today's Firefox, whose titles use an em
    // dash, so the profiles' own locks are asked as well.
    if (FindBrowserWindow(u"MOZILLA FIREFOX") == platform::kNoWindow &&
        !IsAnyProfileInUse(profilesPath) && !IsAnyCandidateInUse())
        return false;
    form.ShowMessage(ui::BoxKind::Information,
                     u"Please close the Firefox before backup or restore.", ui::BoxButton::No);
    return true;
}

} // namespace guard
