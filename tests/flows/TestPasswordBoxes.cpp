// The password check boxes and their password boxes, on both pages, in the
// four situations an operation and the user make: ticked or not, with the
// check box's own enabled setting on (the user's click, the unlock) or off
// (the lock).

#include "FakeForm.h"
#include "flows/PasswordBoxes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using kit::FakeForm;

namespace {

struct Page {
    const char* name;
    int index;
    const char* checkBox;
    std::vector<const char*> edits;
    void (*click)(flows::Form&);
};

const Page kPages[] = {
    {"Backup",
     0,
     "BackupPasswordCheckBox",
     {"BackupPasswordEdit1", "BackupPasswordEdit2"},
     flows::BackupPasswordCheckBoxClick},
    {"Restore",
     1,
     "RestorePasswordCheckBox",
     {"RestorePasswordEdit"},
     flows::RestorePasswordCheckBoxClick},
};

struct Situation {
    const char* name;
    bool ticked;
    bool checkBoxEnabled;
    bool editsOn;
    bool textsKept;
};

const Situation kSituations[] = {
    {"TickedEnabled", true, true, true, true},
    {"TickedLocked", true, false, false, true}, // the lock keeps what was typed
    {"UntickedEnabled", false, true, false, false},
    {"UntickedLocked", false, false, false, false},
};

TEST(PasswordBoxes, FollowTheirCheckBox) {
    for (const Page& page : kPages) {
        for (const Situation& s : kSituations) {
            SCOPED_TRACE(std::string(page.name) + " " + s.name);
            FakeForm form;
            form.SetActivePage(page.index);
            for (const char* edit : page.edits) {
                form.SetEnabled(edit, true);
                form.SetText(edit, u"secret");
            }
            form.SetChecked(page.checkBox, s.ticked);
            form.SetEnabled(page.checkBox, s.checkBoxEnabled);
            form.SetFocus("PageControl");
            form.focusMoves.clear();

            page.click(form);

            for (const char* edit : page.edits) {
                EXPECT_EQ(form.OwnEnabled(edit), s.editsOn) << edit;
                EXPECT_EQ(form.Text(edit), s.textsKept ? u"secret" : u"") << edit;
            }
            EXPECT_TRUE(form.focusMoves.empty()); // the focus was elsewhere: it stays
        }
    }
}

// A click on the check box itself moves the focus into the first password
// box, but only where the user can type: the box's own page, box enabled.
TEST(PasswordBoxes, ClickMovesTheFocusIntoTheFirstBox) {
    for (const Page& page : kPages) {
        for (const bool onItsPage : {true, false}) {
            for (const bool ticked : {true, false}) {
                SCOPED_TRACE(std::string(page.name) + (onItsPage ? " own page" : " other page") +
                             (ticked ? " ticked" : " unticked"));
                FakeForm form;
                form.SetActivePage(onItsPage ? page.index : 2);
                form.SetChecked(page.checkBox, ticked);
                form.SetFocus(page.checkBox);
                form.focusMoves.clear();

                page.click(form);

                if (ticked && onItsPage) {
                    EXPECT_EQ(form.focusMoves, std::vector<std::string>{page.edits.front()});
                } else {
                    EXPECT_TRUE(form.focusMoves.empty());
                    EXPECT_EQ(form.FocusedControl(), page.checkBox);
                }
            }
        }
    }
}

} // namespace
