#include "BackupForms.h"
#include "MessageBox.h"
#include "guard/BrowserGuard.h"

// An open browser keeps writing to its profiles: a backup would copy them
// half-written, and a restore would write over files that are in use.
bool TBackupForm::IsBrowserRunning() {
    // The title test alone misses today's Firefox, whose titles use an em
    // dash, so the profiles' own locks are asked as well.
    if (guard::FindBrowserWindow(u"MOZILLA FIREFOX") == platform::kNoWindow &&
        !guard::IsAnyProfileInUse(FProfilesPath))
        return false;
    ShowMessageBox(BoxKind::Information,
                   QStringLiteral("Please close the Firefox before backup or restore."),
                   BoxButton::No);
    return true;
}
