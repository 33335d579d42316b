#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

// What every benchmark reads from its command line, and how it sums up rounds.

// The number after `name`, or `fallback`; parsed as the fallback's type.
template <typename T>
T ArgOr(int argc, char** argv, const char* name, T fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) {
            if constexpr (std::is_floating_point_v<T>)
                return static_cast<T>(std::atof(argv[i + 1]));
            else
                return static_cast<T>(std::atol(argv[i + 1]));
        }
    return fallback;
}

inline bool HasFlag(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

// The folder named by --dir, else the system's temporary folder.
inline std::string DirArg(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--dir") == 0)
            return argv[i + 1];
    return std::filesystem::temp_directory_path().string();
}

// A new private folder `name`.XXXXXX inside `parent`; empty, with the reason on
// standard error, when it cannot be made.
inline std::string MakeWorkDir(const std::string& parent, const char* name)
{
    std::string dir = parent + "/" + name + ".XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return dir;
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0);
}
