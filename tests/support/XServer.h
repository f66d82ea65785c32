#pragma once
// A private X server (Xvfb) for one test program, and windows made on it.
// Windows that a test titles like a browser must not be seen by the other
// tests that run meanwhile on the shared display, so each test program that
// makes them runs its own server, which is $DISPLAY while it lives.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <clocale>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateXServer {
public:
    PrivateXServer() {
        if (const char* previous = std::getenv("DISPLAY"))
            previousDisplay_ = previous;

        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        const int announce = ::dup(ready[1]); // without close-on-exec: Xvfb writes to it
        const std::string announceText = std::to_string(announce);
        // Ends with this program, should it die, and with the last client's
        // connection; the test keeps one open for as long as it needs the server.
        const char* argv[] = {"Xvfb",       "-displayfd", announceText.c_str(), "-screen",
                              "0",          "640x480x24", "-nolisten",          "tcp",
                              "-terminate", nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execvp(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(announce);
        ::close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 20000) > 0 && ::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        if (pid_ < 0 || number.empty()) {
            Stop();
            throw std::runtime_error("Xvfb did not start");
        }
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) {
            Stop();
            throw std::runtime_error("cannot connect to Xvfb on " + name_);
        }
    }

    ~PrivateXServer() { Stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

    // Top-level window on the root, mapped unless hidden.
    Window MakeWindow(bool mapped = true) const {
        return MakeChild(DefaultRootWindow(display_), mapped);
    }

    Window MakeChild(Window parent, bool mapped = true) const {
        const Window window = XCreateSimpleWindow(display_, parent, 0, 0, 20, 20, 0, 0, 0);
        if (mapped)
            XMapWindow(display_, window);
        return window;
    }

    void SetNetWmName(Window window, const std::string& utf8) const {
        XChangeProperty(display_, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                        static_cast<int>(utf8.size()));
    }

    // WM_NAME as COMPOUND_TEXT, the way GTK and Firefox set it. Xlib encodes
    // only what the program's locale can hold, so this borrows a UTF-8 one.
    void SetCompoundTextWmName(Window window, const std::string& utf8) const {
        const std::string locale = std::setlocale(LC_CTYPE, nullptr);
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            throw std::runtime_error("no C.UTF-8 locale");
        char* list[] = {const_cast<char*>(utf8.c_str())};
        XTextProperty property{};
        const int status =
            Xutf8TextListToTextProperty(display_, list, 1, XCompoundTextStyle, &property);
        std::setlocale(LC_CTYPE, locale.c_str());
        if (status != Success || property.encoding != Intern("COMPOUND_TEXT"))
            throw std::runtime_error("no COMPOUND_TEXT for " + utf8);
        XSetWMName(display_, window, &property);
        XFree(property.value);
    }

    // WM_NAME as STRING: bytes in Latin-1.
    void SetLatin1WmName(Window window, const std::string& latin1) const {
        XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()),
                        static_cast<int>(latin1.size()));
    }

    // What a window manager puts on each client window it manages.
    void SetWmState(Window window) const {
        const long state[2] = {1 /* NormalState */, None};
        XChangeProperty(display_, window, Intern("WM_STATE"), Intern("WM_STATE"), 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
    }

    // Everything asked so far has reached the server.
    void Sync() const { XSync(display_, False); }

    // Destroys every window this connection made.
    void Clear() const {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i)
                XDestroyWindow(display_, children[i]);
            XFree(children);
        }
        Sync();
    }

private:
    ::Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }

    void Stop() {
        if (display_)
            XCloseDisplay(display_);
        display_ = nullptr;
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (previousDisplay_)
            ::setenv("DISPLAY", previousDisplay_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    pid_t pid_ = -1;
    Display* display_ = nullptr;
    std::string name_;
    std::optional<std::string> previousDisplay_;
};
