#pragma once

#include <string>
#include <vector>

#include "convert/convert_options.h"

// One file of the command line and where its Ogg stream goes.
struct PlannedFile {
    std::string input;   // as given; "-" is standard input
    std::string output;  // the Ogg file's path, or "-" for standard output
};

// The output of each input: beside it, in the output folder, or standard
// output. Two inputs that would write one Ogg file (a.wav and a.aiff, or a
// file named twice) are refused before anything starts: false, with
// `conflict` naming both and their Ogg file.
bool PlanOutputs(const ConvertOptions& options, std::vector<PlannedFile>& plan, std::string* conflict);
