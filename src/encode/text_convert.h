#pragma once

#include <cstddef>
#include <string>

// Texts of the local code page (see LocalCodeset) to UTF-8, for the comment
// tags. `codeset` names the code page; null means the local one.

// Returns a new UTF-8 text (release with std::free), or null after writing
// the reason to the console stream.
char* ToUtf8(const char* text, const char* codeset = nullptr);

// Zero-terminated UTF-16 to a new zero-terminated UTF-8 text (release with
// std::free); null when out of memory, after the console line.
char* Utf16ToUtf8(const char16_t* text);

// `text` cut to at most `maxBytes` bytes, never inside a multibyte character.
std::string CutLocalText(const std::string& text, std::size_t maxBytes,
                         const char* codeset = nullptr);

// Selects the user's default locale for the C library once per process
// (setlocale is not safe to call while other threads use the locale).
void EnsureLocale();
