// UTF-8 <-> UTF-16 at the Win32 boundary. Windows only.
#pragma once

#ifndef _WIN32
#error "wide.h is for Windows code"
#endif

#include <string>
#include <string_view>

namespace autoreg {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace autoreg
