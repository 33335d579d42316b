#pragma once

#include <string>
#include <vector>

#include "encode/encode_job.h"

// What the command line asks for: the tags and quality shared by all
// files, how to run the jobs, and the files in the order given.
struct ConvertOptions {
    EncodeJobRequest common;  // inputPath unused
    std::vector<std::string> files;  // "-" is standard input
    int jobs = 0;             // at most this many files at once; 0: one per online processor
    bool verbose = false;     // the full reports of each file, even with several jobs
    std::string outputDir;    // empty: beside each input; "-": standard output
    std::string outputFile;   // the one input's Ogg file (-o NAME.ogg); then outputDir is empty
    bool noClobber = false;   // skip a file whose Ogg file exists
    bool quiet = false;       // no progress or statistics: failures only
    bool help = false;
    bool version = false;
};

enum class ParseResult { Ok, UsageError };

// Parses argv; on a usage error writes the reason to standard error.
ParseResult ParseConvertOptions(int argc, char** argv, ConvertOptions& options);

// The usage error line and the pointer to --help, on standard error.
void ReportUsageError(const std::string& reason);

extern const char* const ConvertHelpText;
extern const char* const ConvertVersionText;
