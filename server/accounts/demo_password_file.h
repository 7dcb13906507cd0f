#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The demo account's password, kept in the data folder so that every start with --demo can
// show it again. A convenience of the demo account alone: no other password is ever stored.
// The file is owner-only and holds one line.
std::filesystem::path demoPasswordFile(const std::filesystem::path &dataFolder);

// The password the file holds; nothing when there is no file or it is empty.
std::optional<std::string> readDemoPassword(const std::filesystem::path &file);

// Replaces the file's content (owner-only, written whole and synced before it takes the old
// one's place).
void writeDemoPassword(const std::filesystem::path &file, const std::string &password);
