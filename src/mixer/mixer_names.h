#pragma once

#include <cstdint>

// The platform's constant names of mixer control and line types, for the
// library's trace messages. Constant strings; nothing is allocated.
const char* ControlTypeName(std::uint32_t controlType);
const char* LineTypeName(std::uint32_t componentType);
