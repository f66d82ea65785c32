#include "schedule/ScheduleTask.h"

#include "flows/ItemNames.h"
#include "flows/Texts.h"
#include "platform/FileOps.h"
#include "platform/Locations.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "schedule/Schedule.h"
#include "schedule/SchedulePasswords.h"
#include "schedule/SecretStore.h"

#include <cstdio>
#include <cstring>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
// After windows.h, whose types it uses.
#define SECURITY_WIN32
#include <secext.h>

namespace schedule {


namespace fs = std::filesystem;
namespace texts = flows::texts;

namespace {

// A COM interface, released when it goes.
template <typename T> class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (p_)
            p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(std::u16string_view text)
        : text_(::SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                    static_cast<UINT>(text.size()))) {}
    ~Bstr() { ::SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return text_; }

private:
    BSTR text_;
};

// COM for this thread, as long as the object lives.
struct ComThread {
    ComThread() : result(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComThread() {
        if (SUCCEEDED(result))
            ::CoUninitialize();
    }
    HRESULT result;
};

std::u16string SystemMessage(HRESULT result) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message(text, text + length);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
        message.pop_back();
    if (message.empty()) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
        message = u"Error " + std::u16string(number, number + std::strlen(number));
    }
    return message;
}

// The user's tasks folder of the Task Scheduler, or the reason there is none.
HRESULT RootFolder(Ref<ITaskService>& service, Ref<ITaskFolder>& folder) {
    HRESULT result = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ITaskService, reinterpret_cast<void**>(&service));
    if (FAILED(result))
        return result;
    const VARIANT none{};
    if (FAILED(result = service->Connect(none, none, none, none)))
        return result;
    return service->GetFolder(Bstr(u"\\"), &folder);
}

// Midnight at the start of tomorrow, local time, as the Task Scheduler writes times.
std::u16string NextMidnight() {
    const std::tm day = LocalTime(std::time(nullptr) + 24 * 60 * 60);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00", day.tm_year + 1900, day.tm_mon + 1,
                  day.tm_mday);
    return std::u16string(text, text + std::strlen(text));
}

// DOMAIN\user, which names the user on a domain computer too.
std::u16string UserName() {
    ULONG length = 0;
    ::GetUserNameExW(NameSamCompatible, nullptr, &length);
    std::wstring name(length, L'\0');
    if (length == 0 || !::GetUserNameExW(NameSamCompatible, name.data(), &length))
        return {};
    return std::u16string(name.begin(), name.begin() + length);
}

} // namespace

std::u16string QuoteTaskArgument(const std::u16string& text) {
    // The rules by which a program splits its command line: backslashes
    // count only before a quote, so those are doubled, and a quote is escaped.
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, u'\\');
    return quoted + u"\"";
}

std::optional<TaskAction> MakeTaskAction(const fs::path& program, const fs::path& folder, int keep,
                                         const std::vector<flows::ItemKind>& leftOut,
                                         bool withPassword) {
    std::vector<std::u16string> arguments{u"scheduled-backup", u"--to", platform::FromPath(folder),
                                          u"--keep", platform::DecodeUtf8(std::to_string(keep))};
    if (!leftOut.empty()) {
        std::u16string items;
        for (const flows::ItemKind item : leftOut)
            items += (items.empty() ? u"" : u",") + flows::ItemName(item);
        arguments.insert(arguments.end(), {u"--leave-out", items});
    }
    if (withPassword)
        arguments.push_back(u"--password-from-secret-store");
    TaskAction action{platform::FromPath(program), {}};
    // The Task Scheduler expands %NAME% in a task's program and arguments,
    // and has no way to escape it.
    if (action.program.find(u'%') != std::u16string::npos)
        return std::nullopt;
    for (const std::u16string& argument : arguments) {
        if (argument.find(u'%') != std::u16string::npos)
            return std::nullopt;
        action.arguments += (action.arguments.empty() ? u"" : u" ") + QuoteTaskArgument(argument);
    }
    return action;
}

// Who runs the task, and how, is told when it is registered: the user, when
// logged on, without raised rights (the default run level).
HRESULT DefineScheduleTask(ITaskService& service, const TaskAction& action,
                           ITaskDefinition** definition, TaskParts* parts) {
    Ref<ITaskDefinition> task;
    HRESULT result = service.NewTask(0, &task);
    if (FAILED(result))
        return result;
    Ref<IRegistrationInfo> info;
    if (SUCCEEDED(task->get_RegistrationInfo(&info)))
        info->put_Description(Bstr(texts::kScheduleTaskDescription));

    Ref<ITaskSettings> settings;
    if (FAILED(result = task->get_Settings(&settings)) ||
        FAILED(result = settings->put_StartWhenAvailable(VARIANT_TRUE)) ||
        // A laptop on its battery backs up too.
        FAILED(result = settings->put_DisallowStartIfOnBatteries(VARIANT_FALSE)) ||
        FAILED(result = settings->put_StopIfGoingOnBatteries(VARIANT_FALSE)) ||
        // The default is three days, so a hung run would hold back the
        // next two. 1.5 GB of profiles take about six minutes of 7-Zip;
        // six hours is far beyond any real backup, and still ends a stuck
        // run long before the next day's is due.
        FAILED(result = settings->put_ExecutionTimeLimit(Bstr(u"PT6H"))))
        return result;

    Ref<ITriggerCollection> triggers;
    Ref<ITrigger> trigger;
    Ref<IDailyTrigger> daily;
    if (FAILED(result = task->get_Triggers(&triggers)) ||
        FAILED(result = triggers->Create(TASK_TRIGGER_DAILY, &trigger)) ||
        FAILED(result =
                   trigger->QueryInterface(IID_IDailyTrigger, reinterpret_cast<void**>(&daily))) ||
        FAILED(result = daily->put_StartBoundary(Bstr(NextMidnight()))) ||
        FAILED(result = daily->put_DaysInterval(1)))
        return result;

    Ref<IActionCollection> actions;
    Ref<IAction> anAction;
    Ref<IExecAction> run;
    if (FAILED(result = task->get_Actions(&actions)) ||
        FAILED(result = actions->Create(TASK_ACTION_EXEC, &anAction)) ||
        FAILED(result =
                   anAction->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(&run))) ||
        FAILED(result = run->put_Path(Bstr(action.program))) ||
        FAILED(result = run->put_Arguments(Bstr(action.arguments))))
        return result;
    *definition = task.get();
    (*definition)->AddRef();
    if (parts) {
        parts->trigger = trigger.get();
        parts->trigger->AddRef();
        parts->run = run.get();
        parts->run->AddRef();
    }
    return S_OK;
}

ScheduleResult TurnScheduleOn(const ScheduleSettings& settings) {
    const fs::path folder = ScheduleFolderPath(settings.folder);
    if (const auto refusal = FolderToScheduleRefusal(folder))
        return {false, *refusal};
    const std::optional<TaskAction> action =
        MakeTaskAction(platform::ToPath(platform::ExecutablePath()), folder, settings.keep,
                       settings.leftOut, settings.password.has_value());
    if (!action)
        return {false, texts::kSchedulePercentSign};
    std::optional<std::u16string> password;
    if (settings.password) {
        const flows::PasswordVerdict verdict = SchedulePasswordVerdict(*settings.password);
        if (!verdict.Accepted())
            return {false, verdict.refusal};
        password = verdict.password;
    }
    // Credential Manager never prompts: each set-up leaves only its own password.
    PasswordChange passwords;
    if (const auto refusal = passwords.Make(platform::FromPath(folder), password))
        return {false, *refusal};
    // A registration that fails leaves the task that was there as it was.
    const ComThread com;
    Ref<ITaskService> service;
    Ref<ITaskFolder> tasks;
    Ref<ITaskDefinition> task;
    Ref<IRegisteredTask> registered;
    HRESULT result = com.result;
    if (SUCCEEDED(result) && SUCCEEDED(result = RootFolder(service, tasks)) &&
        SUCCEEDED(result = DefineScheduleTask(*service.get(), *action, &task))) {
        VARIANT user{};
        user.vt = VT_BSTR;
        const Bstr name(UserName());
        user.bstrVal = name;
        const VARIANT none{};
        result =
            tasks->RegisterTaskDefinition(Bstr(kTaskName), task.get(), TASK_CREATE_OR_UPDATE, user,
                                          none, TASK_LOGON_INTERACTIVE_TOKEN, none, &registered);
    }
    if (FAILED(result)) {
        passwords.Undo();
        return {false, texts::SchedulerFailed(texts::kTaskScheduler, SystemMessage(result))};
    }
    return {true, texts::ScheduleTaskOn(platform::FromPath(folder), settings.keep,
                                        u"\\" + std::u16string(kTaskName))};
}

ScheduleResult TurnScheduleOff() {
    const ComThread com;
    Ref<ITaskService> service;
    Ref<ITaskFolder> tasks;
    HRESULT result = com.result;
    if (SUCCEEDED(result) && SUCCEEDED(result = RootFolder(service, tasks))) {
        result = tasks->DeleteTask(Bstr(kTaskName), 0);
        if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
            result = S_OK; // it was off
    }
    if (FAILED(result))
        return {false, texts::SchedulerFailed(texts::kTaskScheduler, SystemMessage(result))};
    if (const auto notForgotten = ForgetSchedulePasswords())
        return {false, texts::ScheduleOffPasswordKept(*notForgotten)};
    return {true, texts::kScheduleOff};
}

} // namespace schedule
