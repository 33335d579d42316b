// parlando-convert: the encode job's steps for each file named on the command line.
#include <cstdio>

#include "convert/convert_options.h"
#include "convert/stderr_prompt.h"
#include "encode/encode_job.h"

int main(int argc, char** argv)
{
    ConvertOptions options;
    if (ParseConvertOptions(argc, argv, options) != ParseResult::Ok)
        return 2;
    if (options.help) {
        std::fputs(ConvertHelpText, stdout);
        return 0;
    }
    StderrPrompt prompt;
    int failed = 0;
    for (const std::string& file : options.files) {
        EncodeJobRequest request = options.common;
        request.inputPath = file;
        if (RunEncodeJob(request, prompt) != 0)
            ++failed;
    }
    return failed ? 1 : 0;
}
