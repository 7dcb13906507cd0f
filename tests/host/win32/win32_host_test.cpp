// The Windows host under Wine, over the stand-in engine: the window's geometry at the
// monitor's DPI, shown on the first frame, the view filling it and focused, the title bar's
// theme, the arguments, closing and the window class, and the program itself: its exit codes,
// its message, and its resources read back from the executable.

#include "command_line.h"
#include "engine_stand_in.h"
#include "main_window.h"
#include "title_bar_theme.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Handles the thread's messages until `done` holds; false when `bound` ms pass first.
bool pumpUntil(const std::function<bool()> &done, DWORD bound = 10000)
{
    // The condition is tested before any message is handled, so one that already holds returns at
    // once and leaves the queue as it was.
    const ULONGLONG end = GetTickCount64() + bound;
    while (!done()) {
        if (GetTickCount64() > end)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps until a message arrives, but 10 ms at most, so that a condition that changes
        // without a message is still noticed and the loop does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND child)
{
    RECT rect = windowRect(child);
    // A RECT is passed as two POINTs, left-top and right-bottom, hence the count of 2.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

RECT clientRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

std::string text(const RECT &rect)
{
    // Written as position then size, so that a failed comparison is readable: {12, 12, 1612, 912}
    // gives "12,12 1600x900".
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " "
        + std::to_string(rect.right - rect.left) + "x" + std::to_string(rect.bottom - rect.top);
}

// The stand-in engine's setting for the time of a test.
class StandInSetting
{
public:
    explicit StandInSetting(const char *value)
    {
        SetEnvironmentVariableA("FISCADESK_STAND_IN", value);
    }
    // Removes the variable instead of putting back an earlier value, so two of these must not be
    // nested.
    ~StandInSetting() { SetEnvironmentVariableA("FISCADESK_STAND_IN", nullptr); }
};

// A main window opened as the program opens it.
std::unique_ptr<MainWindow> openMainWindow()
{
    auto window = std::make_unique<MainWindow>(ProjectSettings{});
    // A failed opening is reported without stopping, and the window is still returned; the tests
    // then go on with whatever handle it has.
    EXPECT_TRUE(window->Open(L"fiscadesk", {10, 10}, {1280, 720}));
    return window;
}

TEST(MainWindowGeometry, IsTheLogicalSizeAtTheMonitorsScaleAndShowsOnTheFirstFrame)
{
    UINT dpi = 0;
    UINT unused = 0;
    // The DPI is taken at the point where openMainWindow puts the window, so both speak of the
    // same monitor.
    ASSERT_EQ(GetDpiForMonitor(MonitorFromPoint({10, 10}, MONITOR_DEFAULTTONEAREST),
                               MDT_EFFECTIVE_DPI, &dpi, &unused),
              S_OK);
    // A run that sets up a screen of a given DPI names it here; otherwise whatever DPI the screen
    // has is used, provided there is a case for it.
    if (const char *expected = std::getenv("FISCADESK_EXPECTED_DPI"))
        ASSERT_EQ(dpi, UINT(std::atoi(expected))) << "the screen's DPI was not set";
    struct Case
    {
        UINT dpi;
        RECT window;
    };
    // Origin and size are scaled separately. At 120 DPI the factor is 1.25: 10 becomes 12,
    // 1280x720 becomes 1600x900, so the right edge is 12 + 1600 = 1612 and the bottom 12 + 900 =
    // 912.
    const Case cases[] = {{96, {10, 10, 1290, 730}},
                          {120, {12, 12, 1612, 912}}, // 12.5 truncated
                          {144, {15, 15, 1935, 1095}}};
    const auto found = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case &c) { return c.dpi == dpi; });
    ASSERT_NE(found, std::end(cases)) << "no case for " << dpi << " DPI";

    // The delay leaves time to look at the window while it is still hidden. Frames come only from
    // handled messages, and none are pumped before the visibility check.
    StandInSetting slowFirstFrame("frame-delay=300");
    const auto window = openMainWindow();
    const HWND handle = window->GetHandle();
    EXPECT_EQ(text(windowRect(handle)), text(found->window));
    EXPECT_FALSE(IsWindowVisible(handle)) << "shown before the first frame";
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(handle) != FALSE; }));

    // The view fills the client area, now and after a resize.
    const HWND view = standIn::viewWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), handle);
    EXPECT_EQ(text(childRect(view)), text(clientRect(handle)));
    // The size messages are sent during this call, so the view must already have followed when it
    // returns; nothing is pumped in between.
    SetWindowPos(handle, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(text(childRect(view)), text(clientRect(handle)));

    // Moved to a monitor of another scale: the rectangle the system suggests.
    RECT suggested{100, 80, 100 + 1600, 80 + 900};
    // The new DPI is in both halves of wparam and the rectangle is passed by pointer. It differs
    // from the current one in position and size, so ignoring the message would show.
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(text(windowRect(handle)), text(suggested));
    EXPECT_EQ(text(childRect(view)), text(clientRect(handle)));

    // Activated: the view has the keyboard focus.
    SetFocus(handle);
    // The focus was first given to the main window itself, so finding it on the view afterwards is
    // the work of this message.
    SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), view);
}

TEST(MainWindow, StartsTheEngineRegistersThePrintingPluginThenAsksForAFrame)
{
    // The record is shared by all tests of the process, so what earlier ones left must go before
    // the window is opened.
    standIn::calls().clear();
    const auto window = openMainWindow();
    const RECT client = clientRect(window->GetHandle());
    // The view is created at the size of the client area, not at the outer 1280x720. The frame
    // callback must be registered before the redraw that triggers it.
    const std::vector<std::string> expected{"start",
                                            "create " + std::to_string(client.right) + "x"
                                                + std::to_string(client.bottom),
                                            "registrar printing",
                                            "register printing",
                                            "next frame",
                                            "redraw"};
    EXPECT_EQ(standIn::calls(), expected);

    // Every message is offered to the engine first; a font change reloads its fonts.
    const int offered = standIn::offeredMessages();
    SendMessageW(window->GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_GT(standIn::offeredMessages(), offered);
    EXPECT_EQ(standIn::calls().back(), "fonts");
}

TEST(MainWindow, ClosedItEndsTheLoopWithZeroAndItsClassGoesWithTheObject)
{
    auto window = openMainWindow();
    // Without it, closing the window would not be expected to post the quit message that ends the
    // loop below.
    window->SetQuitOnClose(true);
    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window->GetHandle()) != FALSE; }));
    EXPECT_TRUE(Win32Window::IsClassRegistered());

    // Drops the opening's calls, so that "release" must be the only thing recorded by the closing.
    standIn::calls().clear();
    PostMessageW(window->GetHandle(), WM_CLOSE, 0, 0);
    MSG message;
    int got = 0;
    // GetMessageW gives 0 for the quit message and -1 for an error. Both end the loop, so the
    // value is checked afterwards to tell them apart.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0)
        DispatchMessageW(&message);
    EXPECT_EQ(got, 0) << "the loop ends on the quit message";
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(standIn::calls(), std::vector<std::string>{"release"});
    EXPECT_EQ(window->GetHandle(), nullptr);

    // The object still lives: so does its class, until the object goes.
    WNDCLASSW info{};
    const HINSTANCE module = GetModuleHandleW(nullptr);
    EXPECT_TRUE(Win32Window::IsClassRegistered());
    EXPECT_TRUE(GetClassInfoW(module, Win32Window::ClassName(), &info));
    // The class is checked on both sides of this line, in the program's own flag and in what
    // Windows reports, so the two cannot drift apart.
    window.reset();
    EXPECT_FALSE(Win32Window::IsClassRegistered());
    EXPECT_FALSE(GetClassInfoW(module, Win32Window::ClassName(), &info));
}

TEST(MainWindow, AnEngineWithoutAViewFailsTheOpeningAndNothingIsShown)
{
    for (const char *setting : {"no-engine", "no-view"}) {
        SCOPED_TRACE(setting);
        StandInSetting failing(setting);
        MainWindow window{ProjectSettings{}};
        EXPECT_FALSE(window.Open(L"fiscadesk", {10, 10}, {1280, 720}));
        // The condition never holds, so this handles messages for 200 ms and gives a late first
        // frame the chance to show the window wrongly.
        pumpUntil([] { return false; }, 200);
        // A null handle and a hidden window are both accepted.
        EXPECT_FALSE(window.GetHandle() && IsWindowVisible(window.GetHandle()));
    }
}

// Records the title bar attribute set on a window.
std::vector<std::pair<DWORD, BOOL>> &setAttributes()
{
    static std::vector<std::pair<DWORD, BOOL>> seen;
    return seen;
}

HRESULT WINAPI recordAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size)
{
    // A value that is not the size of a BOOL is recorded as -1, which matches neither TRUE nor
    // FALSE and so fails the comparison.
    setAttributes().emplace_back(attribute,
                                 size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1);
    return S_OK;
}

constexpr wchar_t personalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void setLightTheme(const DWORD *value)
{
    // Null removes the value, which is how a user without a recorded preference is represented.
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme", REG_DWORD, value,
                        sizeof *value);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
}

TEST(TitleBarTheme, FollowsTheUsersPreferenceAndFollowsItAgainWhenTheColoursChange)
{
    const auto original = titleBarTheme::setWindowAttribute;
    // The host calls through this pointer, so the recorder sees what would be set on the title
    // bar. It is put back at the end for the tests that follow.
    titleBarTheme::setWindowAttribute = &recordAttribute;
    const DWORD dark = 0;
    const DWORD light = 1;
    struct Case
    {
        const DWORD *value;
        std::vector<std::pair<DWORD, BOOL>> set;
    };
    // Without a preference no attribute may be set at all. A preference of 0 for light apps sets
    // attribute 20 to TRUE, and 1 sets it to FALSE.
    const Case cases[] = {{nullptr, {}}, {&dark, {{20, TRUE}}}, {&light, {{20, FALSE}}}};
    for (const Case &c : cases) {
        setLightTheme(c.value);
        setAttributes().clear();
        const auto window = openMainWindow();
        // 99 stands for the missing value in the failure message.
        EXPECT_EQ(setAttributes(), c.set) << (c.value ? *c.value : 99);
    }

    // Changed while the window is open: applied again on the colourisation message.
    const auto window = openMainWindow();
    // The window was opened under the light preference left by the last case, so TRUE can only
    // come from reading the preference again.
    setLightTheme(&dark);
    setAttributes().clear();
    SendMessageW(window->GetHandle(), 0x0320 /* WM_DWMCOLORIZATIONCOLORCHANGED */, 0, 0);
    EXPECT_EQ(setAttributes(), (std::vector<std::pair<DWORD, BOOL>>{{20, TRUE}}));

    setLightTheme(nullptr);
    titleBarTheme::setWindowAttribute = original;
}

TEST(CommandLine, ArgumentsAreUtf8TextsAndAnInvalidOneIsEmpty)
{
    struct Case
    {
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    // The program's name is not among the arguments. Texts come out as UTF-8: U+00E9 becomes the
    // bytes C3 A9, and U+20AC becomes E2 82 AC. An argument that cannot be converted turns into an
    // empty one but keeps its place, so "next" is still the second.
    const Case cases[] = {
        {L"fiscadesk.exe", {}},
        {L"fiscadesk.exe --verbose data", {"--verbose", "data"}},
        {L"\"C:\\Program Files\\fiscadesk\\fiscadesk.exe\" \"\u00e9t\u00e9 \u00e0\" \u20ac",
         {"\xC3\xA9t\xC3\xA9 \xC3\xA0", "\xE2\x82\xAC"}},
        {L"fiscadesk.exe a\xD800z next", {"", "next"}}, // an unpaired surrogate
        {L"fiscadesk.exe \"\" last", {"", "last"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(argumentsOf(c.commandLine), c.arguments);
}

struct ProgramRun
{
    DWORD exitCode = STILL_ACTIVE;
    std::string standardError;
    bool shown = false;
};

// Passed through EnumWindows: `process` is what to look for, and `window` stays null unless a
// match is found.
struct FindShown
{
    DWORD process;
    HWND window;
};

BOOL CALLBACK findShownWindow(HWND window, LPARAM context)
{
    auto *find = reinterpret_cast<FindShown *>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    // The process alone is not enough, since it can own other top-level windows; the class name
    // picks out the host's main window.
    if (owner == find->process && IsWindowVisible(window)
        && std::wstring(name) == Win32Window::ClassName()) {
        find->window = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// Runs the program beside the tests with the stand-in `setting`; once its window shows, closes
// it as the user does.
ProgramRun runProgram(const char *setting, const wchar_t *arguments = L"")
{
    // The TRUE makes the pipe's handles inheritable, which the child needs to write to it.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    // The pipe is read only after the program has ended, so its buffer of 65536 bytes must hold
    // all the output; a program that wrote more would block.
    CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16);
    // The child must get the write end only.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // The path is quoted because it may contain spaces. The string is a local, writable copy since
    // CreateProcessW may modify the command line it is given.
    std::wstring commandLine =
        std::wstring(L"\"") + FISCADESK_STAND_IN_PROGRAM + L"\" " + arguments;

    ProgramRun run;
    {
        // The child gets a copy of the environment when it is created, so the setting can be
        // removed from this process straight after.
        StandInSetting standIn(setting);
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start the program: " << GetLastError();
            return run;
        }
    }
    // As long as this process held its own write end, the reading below would never come to the
    // end of the pipe.
    CloseHandle(writeEnd);

    const ULONGLONG end = GetTickCount64() + 30000;
    // Each wait lasts 20 ms at most, and between waits the program's window is looked for, for 30
    // seconds in all.
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT && GetTickCount64() < end) {
        FindShown find{process.dwProcessId, nullptr};
        EnumWindows(&findShownWindow, reinterpret_cast<LPARAM>(&find));
        // The window can be found again while it is closing; `shown` keeps the close message to
        // one.
        if (find.window && !run.shown) {
            run.shown = true;
            PostMessageW(find.window, WM_CLOSE, 0, 0);
        }
    }
    // A program still running at the limit is ended, which also closes its write end and lets the
    // reading below finish.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
        TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    char buffer[4096];
    DWORD read = 0;
    // Once the write end is closed and the buffer is empty, ReadFile fails and the loop ends.
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
        run.standardError.append(buffer, read);
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

TEST(Program, ShowsItsWindowAndExitsWithZeroWhenItIsClosedWhateverItsArguments)
{
    const ProgramRun run = runProgram("", L"--unknown \"\u00e9t\u00e9\" \"\"");
    EXPECT_TRUE(run.shown);
    EXPECT_EQ(run.exitCode, 0u);
    // Standard output goes into the same pipe, so this also says that nothing was written there.
    EXPECT_EQ(run.standardError, "");
}

TEST(Program, WithoutAViewItExitsWithOneAndSaysSoWithoutShowingAWindow)
{
    const ProgramRun run = runProgram("no-view");
    EXPECT_FALSE(run.shown);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.standardError.find("Failed to create view controller."), std::string::npos)
        << run.standardError;
}

std::wstring versionString(const std::vector<BYTE> &block, const wchar_t *name)
{
    wchar_t *value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
        return L"(missing)";
    // The length counts the terminating null, which is left out: 8 gives 7 characters. A length of
    // 0 is kept at 0, since subtracting from an unsigned value would wrap round.
    return std::wstring(value, length > 0 ? length - 1 : 0);
}

#pragma pack(push, 2)
// Laid over the resource's bytes. Packed to 2, an entry takes 14 bytes; with default alignment it
// would take 16 and the second entry would be read from the wrong place.
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
struct IconGroup
{
    WORD reserved;
    WORD type;
    WORD count;
    // Only the first entry is declared; the others follow it in the resource, `count` in all.
    IconGroupEntry entries[1];
};
#pragma pack(pop)

TEST(Program, CarriesItsIconVersionBlockAndManifest)
{
    // Mapped as data for its resources; none of the program's code runs.
    const HMODULE program =
        LoadLibraryExW(FISCADESK_STAND_IN_PROGRAM, nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);

    const HRSRC icons = FindResourceW(program, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_NE(icons, nullptr);
    const auto *group = static_cast<const IconGroup *>(LockResource(LoadResource(program, icons)));
    std::vector<int> sizes;
    for (WORD i = 0; i < group->count; ++i) {
        // The width is one byte, so 256 does not fit and is stored as 0.
        sizes.push_back(group->entries[i].width == 0 ? 256 : group->entries[i].width);
        EXPECT_EQ(group->entries[i].bitsPerPixel, 32);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));

    const HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    // A resource has no terminating null, so its length must be given.
    const std::string xml(static_cast<const char *>(LockResource(LoadResource(program, manifest))),
                          SizeofResource(program, manifest));
    for (const char *expected : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected;
    FreeLibrary(program);

    DWORD unused = 0;
    // A size of 0 means that the file has no version information, and leaves the block empty for
    // the check below.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(FISCADESK_STAND_IN_PROGRAM, &unused));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(FISCADESK_STAND_IN_PROGRAM, 0, DWORD(block.size()), block.data()));
    EXPECT_EQ(versionString(block, L"FileVersion"), L"1.0.0+1");
    EXPECT_EQ(versionString(block, L"ProductVersion"), L"1.0.0+1");
    EXPECT_EQ(versionString(block, L"FileDescription"), L"fiscadesk");
    EXPECT_EQ(versionString(block, L"InternalName"), L"fiscadesk");
    EXPECT_EQ(versionString(block, L"ProductName"), L"fiscadesk");
    EXPECT_EQ(versionString(block, L"OriginalFilename"), L"fiscadesk.exe");
}

} // namespace
