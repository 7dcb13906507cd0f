/*
 * Builds the engine's file paths by plain concatenation and finds the data folder from the path of
 * the running executable. The entry point and arguments stay empty here; the caller fills in what
 * it needs.
 */
#include "project_settings.h"

#include <windows.h>

ProjectSettings buildProjectSettings(const std::wstring &dataFolder)
{
    ProjectSettings project;
    project.assetsFolder = dataFolder + L"\\bundle";
    project.icuDataFile = dataFolder + L"\\icudtl.dat";
    project.applicationModule = dataFolder + L"\\app.so";
    return project;
}

std::wstring dataFolderBesideExecutable()
{
    // Long paths included: grow the buffer until the whole path fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // On failure the folder is relative, so it depends on the current directory.
        if (length == 0)
            return L"data";
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise 260 grows to 520, then 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"data";
}
