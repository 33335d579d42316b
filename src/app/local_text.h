#pragma once

#include <QString>

#include <cstddef>
#include <string>

// `text` in the local code page named `codeset` (an iconv name such as
// "UTF-8" or "CP949"), cut to at most `maxBytes` bytes without splitting a
// character. Characters the code page lacks become '?'. An unknown codeset
// gives the UTF-8 bytes.
std::string ToCodePage(const QString& text, const std::string& codeset, std::size_t maxBytes);
