#pragma once

#include <string>
#include <vector>

// What the engine is started with: the files of the "data" folder beside the executable and
// the command-line arguments. Every other engine setting keeps its default.
struct ProjectSettings
{
    std::wstring assetsFolder;
    std::wstring icuDataFile;
    std::wstring applicationModule;
    // Empty: the module's default entry.
    std::string entryPoint;
    std::vector<std::string> entryArguments;
};

// The settings for the data folder `dataFolder` ("<folder of the executable>\data").
ProjectSettings buildProjectSettings(const std::wstring &dataFolder);

// "<folder of the running executable>\data".
std::wstring dataFolderBesideExecutable();
