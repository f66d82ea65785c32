#pragma once
// What the backup and restore safety tests share: a sandbox with the
// Firefox fixture, the two buttons pressed through the fake form, and the
// archiver's own view of a backup file.

#include "FakeForm.h"
#include "FileTree.h"
#include "Sandbox.h"
#include "flows/FormFlows.h"
#include "flows/PasswordBoxes.h"
#include "flows/Texts.h"

namespace texts = flows::texts;

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace safety {

namespace fs = std::filesystem;

using flows::texts::kBackupDone;
using flows::texts::kRestoreDone;

// Presses Backup with the name (and password) typed; overwriting is answered Yes.
inline void PressBackup(kit::FakeForm& form, const kit::Sandbox& sandbox, const fs::path& name,
                        const std::u16string& password = {}) {
    form.SetActivePage(0);
    form.yesNoAnswer = flows::BoxButton::Yes;
    form.SetText("BackupFileEdit", name.u16string());
    form.SetChecked("BackupPasswordCheckBox", !password.empty());
    flows::BackupPasswordCheckBoxClick(form);
    form.SetText("BackupPasswordEdit1", password);
    form.SetText("BackupPasswordEdit2", password);
    flows::BackupButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
}

inline void PressRestore(kit::FakeForm& form, const kit::Sandbox& sandbox, const fs::path& name,
                         const std::u16string& password = {}) {
    form.SetActivePage(1);
    form.SetText("RestoreFileEdit", name.u16string());
    form.SetChecked("RestorePasswordCheckBox", !password.empty());
    flows::RestorePasswordCheckBoxClick(form);
    form.SetText("RestorePasswordEdit", password);
    flows::RestoreButtonClick(form, form, sandbox.AppPath(), sandbox.ProfilesText());
}

// A 7z archive begins with these six bytes, whatever its name says.
inline bool Is7zArchive(const fs::path& file) {
    return kit::Contents(file).rfind(std::string("7z\xBC\xAF\x27\x1C", 6), 0) == 0;
}

// Names in a folder that a backup's temporary work would leave.
inline std::set<fs::path> Leftovers(const fs::path& folder) {
    std::set<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".corvane-", 0) == 0)
            found.insert(entry.path().filename());
    return found;
}

} // namespace safety
