#pragma once
// A test of the real Windows program: it has the user's places (UserPlaces)
// and starts the program from the build's program folder.

#include "UserPlaces.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>
#include <memory>

class WindowTest : public testing::Test {
protected:
    void Start(const std::filesystem::path& folder = driver::BuildProgramFolder()) {
        program.reset();
        program = std::make_unique<driver::Program>(folder);
    }
    void SetUp() override { Start(); }

    // A box of the program, answered; fails the test when none came.
    void Answer(std::u16string_view title, std::u16string_view text, int button) {
        const driver::Box box = program->WaitForBox(title);
        ASSERT_TRUE(box) << "no box titled " << std::string(title.begin(), title.end());
        EXPECT_EQ(box.text, text);
        box.Press(button);
        ASSERT_TRUE(driver::WaitFor([&] { return !IsWindow(box.window); }));
    }

    driver::UserPlaces places; // before the program, which reads them at start
    std::unique_ptr<driver::Program> program;
};
