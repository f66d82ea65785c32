#include "platform/TopLevelWindows.h"

#include "platform/TextList.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>

namespace platform {

namespace {

// Windows come and go while the walk reads them; an error about a window
// that has just gone must not reach Xlib's default handler, which ends the
// program. The handler is process-wide, so errors of other connections
// still go to whoever handled them before.
Display* walkedDisplay = nullptr;
XErrorHandler previousHandler = nullptr;

int PassOverWalkErrors(Display* display, XErrorEvent* event) {
    if (display == walkedDisplay)
        return 0;
    return previousHandler ? previousHandler(display, event) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) {
        walkedDisplay = display;
        previousHandler = XSetErrorHandler(PassOverWalkErrors);
    }
    ~ErrorTrap() {
        XSync(walkedDisplay, False); // errors still on their way arrive here
        XSetErrorHandler(previousHandler);
        walkedDisplay = nullptr;
        previousHandler = nullptr;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

struct XFreer {
    void operator()(void* data) const { XFree(data); }
};

struct Atoms {
    Atom netWmName;
    Atom utf8String;
    Atom wmState;
};

// A title never needs more: 254 code units take at most 762 bytes of UTF-8.
constexpr long kTitleReadLongs = 1024;

std::u16string Cut(std::u16string title) {
    if (title.size() > kWindowTitleLimit)
        title.resize(kWindowTitleLimit);
    return title;
}

std::u16string NetWmName(Display* display, Window window, const Atoms& atoms) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atoms.netWmName, 0, kTitleReadLongs, False,
                           atoms.utf8String, &type, &format, &count, &after, &data) != Success)
        return {};
    const std::unique_ptr<unsigned char, XFreer> owned(data);
    if (type != atoms.utf8String || format != 8 || !data)
        return {};
    return Cut(DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), count)));
}

// WM_NAME may be Latin-1 (STRING), COMPOUND_TEXT or UTF8_STRING; Xlib turns
// each of them into UTF-8 whatever the program's locale.
std::u16string WmName(Display* display, Window window) {
    XTextProperty property{};
    if (!XGetWMName(display, window, &property))
        return {};
    const std::unique_ptr<unsigned char, XFreer> owned(property.value);
    if (!property.value || property.nitems == 0)
        return {};
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) < Success || !list)
        return {};
    std::u16string title = count > 0 && list[0] ? DecodeUtf8(list[0]) : std::u16string();
    XFreeStringList(list);
    return Cut(std::move(title));
}

std::u16string TitleOf(Display* display, Window window, const Atoms& atoms) {
    std::u16string title = NetWmName(display, window, atoms);
    return title.empty() ? WmName(display, window) : title;
}

bool HasWmState(Display* display, Window window, const Atoms& atoms) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, atoms.wmState, 0, 0, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    if (data)
        XFree(data);
    return status == Success && type != None;
}

std::unique_ptr<Window, XFreer> ChildrenOf(Display* display, Window window, unsigned& count) {
    Window root = None, parent = None;
    Window* children = nullptr;
    count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        count = 0;
    if (!children)
        count = 0;
    return std::unique_ptr<Window, XFreer>(children);
}

// A window manager puts each client window into a frame of its own; the
// client is the one that carries WM_STATE, somewhere below the frame.
Window ClientInside(Display* display, Window frame, const Atoms& atoms) {
    std::deque<Window> waiting{frame};
    while (!waiting.empty()) {
        const Window window = waiting.front();
        waiting.pop_front();
        unsigned count = 0;
        const auto children = ChildrenOf(display, window, count);
        for (unsigned i = count; i-- > 0;) {
            const Window child = children.get()[i];
            if (HasWmState(display, child, atoms))
                return child;
            waiting.push_back(child);
        }
    }
    return None;
}

} // namespace

WindowHandle WalkTopLevelWindows(const WindowVisitor& visit) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return kNoWindow;
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    if (!display)
        return kNoWindow;
    const ErrorTrap trap(display.get());

    Atoms atoms{};
    atoms.netWmName = XInternAtom(display.get(), "_NET_WM_NAME", False);
    atoms.utf8String = XInternAtom(display.get(), "UTF8_STRING", False);
    atoms.wmState = XInternAtom(display.get(), "WM_STATE", False);

    // The root's children come bottom first.
    unsigned count = 0;
    const auto children = ChildrenOf(display.get(), DefaultRootWindow(display.get()), count);
    for (unsigned i = count; i-- > 0;) {
        Window window = children.get()[i];
        std::u16string title = TitleOf(display.get(), window, atoms);
        if (title.empty() && !HasWmState(display.get(), window, atoms)) {
            if (const Window client = ClientInside(display.get(), window, atoms); client != None) {
                window = client;
                title = TitleOf(display.get(), window, atoms);
            }
        }
        if (visit(static_cast<WindowHandle>(window), title))
            return static_cast<WindowHandle>(window);
    }
    return kNoWindow;
}

} // namespace platform
