#pragma once

#include <string>
#include <vector>

// What `parlando` was asked on its command line.
struct AppOptions {
    std::vector<std::string> files;  // in the order given, as given
    bool help = false;
    bool version = false;
};

enum class AppParse { Run, Help, Version, UsageError };

// Parses argv before anything of Qt exists, so that --help and --version
// need no display. Options may stand among the files; "--" ends them. On a
// usage error the reason goes to standard error.
AppParse ParseAppOptions(int argc, char** argv, AppOptions& options);

// The files that can go into the playlist, made absolute against `cwd`: a
// second start hands them to the running window, whose folder may differ.
// Each file that is missing or not a regular file is left out, with a line
// on standard error.
std::vector<std::string> PlaylistFiles(const std::vector<std::string>& files, const std::string& cwd);

// The process's current folder; "." when it cannot be named (it was removed).
std::string CurrentFolder();

extern const char* const AppHelpText;
extern const char* const AppVersionText;
