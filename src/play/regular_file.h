#pragma once

#include <string>

// Opens `path` for reading only if it is a regular file, without ever
// waiting: a named pipe or a device that has taken the name meanwhile is
// not opened (its open could block until a writer comes). The descriptor
// is blocking again when returned; -1 for anything else.
int OpenRegularFile(const std::string& path);
