// printf-style formatting that appends to a std::string, for the listings and the tail dump
// that collect everything they print before it is written.
#pragma once

#include <string>

namespace tarvolix {

// Appends the text that `format` and the arguments give, however long it is.
void appendFormat(std::string& output, const char* format, ...);

}  // namespace tarvolix
