#pragma once

// Tag texts of the local code page to UTF-8, through UTF-16 as the comment
// tags have always been built. The code page conversions themselves are in
// common/text_convert.h.

// Returns a new UTF-8 text (release with std::free), or null after writing
// the reason to the console stream. `codeset` names the text's code page;
// null means the local one.
char* ToUtf8(const char* text, const char* codeset = nullptr);

// Zero-terminated UTF-16 to a new zero-terminated UTF-8 text (release with
// std::free); null when out of memory, after the console line.
char* Utf16ToUtf8(const char16_t* text);
