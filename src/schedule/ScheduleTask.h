#pragma once
// The daily backup on Windows: a task of the user's in the Task Scheduler,
// made through its COM interfaces. Its action runs this program's scheduled
// backup; a password stays in Credential Manager, never in the task.

#include "flows/ItemNames.h"

#include <filesystem>
#include <optional>
#include <string>
#include <taskschd.h>
#include <vector>

namespace schedule {

inline constexpr char16_t kTaskName[] = u"Corvane Tool daily backup";

// What the task runs: the program, and its arguments as one command line.
struct TaskAction {
    std::u16string program;
    std::u16string arguments;
};

// The task's action for the folder, the count to keep and the items left
// out; with a password, the run asks the secret store for it. Nothing when a
// name holds "%", which the Task Scheduler would expand.
std::optional<TaskAction> MakeTaskAction(const std::filesystem::path& program,
                                         const std::filesystem::path& folder, int keep,
                                         const std::vector<flows::ItemKind>& leftOut,
                                         bool withPassword = false);
// One argument in double quotes, so that a program splitting its command
// line gets it back as it was.
std::u16string QuoteTaskArgument(const std::u16string& text);

// The trigger and the action as they went into a definition, for a look at
// them where the collections do not give them back (Wine's). The caller
// releases them.
struct TaskParts {
    ITrigger* trigger = nullptr;
    IExecAction* run = nullptr;
};

// The task: daily from midnight, started as soon as possible after a missed
// start, running `action`. Who runs it is told when it is registered.
HRESULT DefineScheduleTask(ITaskService& service, const TaskAction& action, ITaskDefinition** task,
                           TaskParts* parts = nullptr);

} // namespace schedule
