#pragma once

#include <string>
#include <vector>

#include "encode/encode_job.h"

// What the command line asks for: the tags and quality shared by all
// files, and the files in the order given.
struct ConvertOptions {
    EncodeJobRequest common;  // inputPath unused
    std::vector<std::string> files;
    bool help = false;
};

enum class ParseResult { Ok, UsageError };

// Parses argv; on a usage error writes the reason to standard error.
ParseResult ParseConvertOptions(int argc, char** argv, ConvertOptions& options);

extern const char* const ConvertHelpText;
