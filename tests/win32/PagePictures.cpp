// Draws the three pages of the Windows program as Wine shows them and saves
// them as PNG pictures: win-backup.png, win-restore.png, win-about.png in
// the folder given. Run under Wine's X11 driver (cmake/win-pictures.sh
// gives it a private X server and 120 dpi); the pixels are read back from
// the screen, as they were drawn.
// A suffix, when given, goes before ".png" (win-backup-192.png).
// Usage: corvane-win-pictures.exe FOLDER [SUFFIX]

#include "WindowDriver.h"

#include <cstdio>
#include <gdiplus.h>
#include <thread>

namespace {

// GDI+'s PNG encoder.
const CLSID kPngEncoder = {
    0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

bool SaveClientArea(HWND window, const std::wstring& path) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    Gdiplus::GpBitmap* image = nullptr;
    bool saved =
        Gdiplus::DllExports::GdipCreateBitmapFromHBITMAP(bitmap, nullptr, &image) == Gdiplus::Ok;
    if (saved) {
        saved = Gdiplus::DllExports::GdipSaveImageToFile(image, path.c_str(), &kPngEncoder,
                                                         nullptr) == Gdiplus::Ok;
        Gdiplus::DllExports::GdipDisposeImage(image);
    }
    DeleteObject(bitmap);
    return saved;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2 && argc != 3) {
        std::fputs("usage: corvane-win-pictures FOLDER [SUFFIX]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    Gdiplus::GdiplusStartupInput startup;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartup(&token, &startup, nullptr);

    driver::Program program(driver::BuildProgramFolder());
    SetForegroundWindow(program.window());
    const std::wstring suffix = argc == 3 ? argv[2] : L"";
    const wchar_t* names[] = {L"win-backup", L"win-restore", L"win-about"};
    int failures = 0;
    for (int page = 0; page < 3; ++page) {
        program.ShowPage(page);
        RedrawWindow(program.window(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::wstring path = (folder / (names[page] + suffix + L".png")).wstring();
        if (!SaveClientArea(program.window(), path)) {
            std::fprintf(stderr, "could not save %ls\n", path.c_str());
            ++failures;
        }
    }
    program.CloseLater();
    program.WaitForExit();
    Gdiplus::GdiplusShutdown(token);
    return failures == 0 ? 0 : 1;
}
