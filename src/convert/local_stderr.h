#pragma once

#include <string>

// The program's texts are UTF-8. Under a locale of another code page
// (ko_KR.eucKR) they are converted when printed, or they show as garbage.

// The code page of the user's locale, read without making it the process's
// (the command line is read in the "C" locale).
std::string UserCodePage();

// Makes `stderr` a stream that writes to file descriptor 2 in `codePage`.
// UTF-8 characters are converted; bytes that are no UTF-8 (a file name
// typed in the local code page) go out as they are. Nothing changes when
// `codePage` is UTF-8 or the stream cannot be made.
void ConvertStandardError(const std::string& codePage);

// `text` (UTF-8) in `codePage`, in the same way.
std::string InCodePage(const std::string& text, const std::string& codePage);
