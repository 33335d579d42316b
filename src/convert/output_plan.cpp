/*
 * Decides each input's output path and refuses a batch in which two inputs map to the same Ogg
 * file. Outputs are compared by FileKey, a canonical absolute spelling, in a map from that key to
 * the index of the first input that claimed it.
 */
#include "convert/output_plan.h"

#include <filesystem>
#include <map>

namespace {

// One spelling per file: "a.ogg", "./a.ogg" and a path through a link to
// the same folder all count as one.
std::string FileKey(const std::string& path)
{
    std::error_code error;
    // weakly_canonical resolves links only through the part of the path that exists, so an output
    // not yet written still gets a key. On an error the path is only made absolute and normalised.
    std::filesystem::path key = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error)
        key = std::filesystem::absolute(path, error).lexically_normal();
    return key.string();
}

}  // namespace

bool PlanOutputs(const ConvertOptions& options, std::vector<PlannedFile>& plan, std::string* conflict)
{
    plan.clear();
    std::map<std::string, std::size_t> byOutput;
    for (const std::string& input : options.files) {
        const bool toStdout = options.outputDir == "-";
        PlannedFile file{input, toStdout                     ? options.outputDir
                                : !options.outputFile.empty() ? options.outputFile
                                                              : OggPathFor(input)};
        // With an output folder, only the file name of the chosen output is kept, so in/a.wav with
        // folder out gives out/a.ogg.
        if (!toStdout && !options.outputDir.empty()) {
            const std::string name = std::filesystem::path(file.output).filename().string();
            file.output = (std::filesystem::path(options.outputDir) / name).string();
        }
        // Standard output is exempt, so several inputs may all write to "-".
        if (file.output != "-") {
            const auto [at, added] = byOutput.emplace(FileKey(file.output), plan.size());
            if (!added) {
                // Appended piece by piece: GCC 12 warns wrongly about a chain of + here.
                std::string text = "두 파일이 같은 Ogg 파일을 쓰게 됩니다: \"";
                text.append(plan[at->second].input).append("\", \"").append(input);
                text.append("\" -> \"").append(file.output).append("\". 아무것도 변환하지 않았습니다.");
                *conflict = std::move(text);
                return false;
            }
        }
        plan.push_back(std::move(file));
    }
    return true;
}
