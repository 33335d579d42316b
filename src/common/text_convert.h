#pragma once

#include <cstddef>
#include <string>

// Texts between the local code page (the 8-bit encoding of the user's locale,
// in which file names and typed tag texts come) and UTF-8. One iconv wrapper
// for the whole program; no Qt.

// Selects the user's default locale for the C library once per process
// (setlocale is not safe to call while other threads use the locale). Call it
// on the main thread before starting workers.
void EnsureLocale();

// The code page to convert with for a locale's codeset (as nl_langinfo
// reports it). EUC-KR becomes CP949, its superset: glibc's EUC-KR converter
// turns CP949's extra syllables into wrong characters without an error. Plain
// ASCII (the "C" locale) becomes UTF-8, so that Hangul typed into the window
// survives. Anything else is returned as it is.
std::string CodePageForCodeset(const std::string& codeset);

// The code page of the user's locale (EnsureLocale, then CodePageForCodeset).
std::string LocalCodeset();

// Converts all of `text` from code page `from` to code page `to`. False on an
// unknown code page or a byte sequence that is invalid or cut short in
// `from`; `*error` is then the errno value (EINVAL, EILSEQ).
bool ConvertText(const std::string& text, const char* from, const char* to, std::string* out, int* error);

// `text` cut to at most `maxBytes` bytes, never inside a character of
// `codeset` (an unknown code page cuts at `maxBytes`).
std::string CutLocalText(const std::string& text, std::size_t maxBytes, const std::string& codeset);

// UTF-8 `utf8` in the code page `codeset`, cut to at most `maxBytes` bytes
// between characters. Characters the code page lacks are transliterated or
// become '?'; an unknown code page gives the UTF-8 bytes.
std::string ToCodePage(const std::string& utf8, const std::string& codeset, std::size_t maxBytes);

// A text of the code page `codeset` as UTF-8 for showing it (a path in a
// message): never fails; bytes that are no character of the code page become
// U+FFFD. An unknown code page is taken for UTF-8.
std::string ToDisplayText(const std::string& text, const std::string& codeset);
