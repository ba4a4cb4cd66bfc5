// Conversions between UTF-8 (the tool's inside) and Windows code pages (the invoicing
// database's text, the FTP wire). Portable: Win32 on Windows, iconv elsewhere.
#pragma once

#include <string>
#include <string_view>

namespace autoreg {

// Decodes bytes in a Windows code page (936, 1252, 437, ...) into UTF-8. Leniently: a byte
// sequence that is not valid in that page (a lone lead byte at the end, say) becomes a
// replacement character rather than failing, since table data may be cut off mid-character.
// Code page 936 decodes exactly as Windows decodes it on every platform (user-defined areas
// as private-use characters, '?' for a lead byte without its pair).
std::string CodePageToUtf8(unsigned codePage, std::string_view bytes);

// Encodes UTF-8 into a Windows code page; characters the page lacks become "?".
std::string Utf8ToCodePage(unsigned codePage, std::string_view utf8);

// The system's ANSI code page: GetACP() on Windows, 936 elsewhere (our users' systems).
unsigned AnsiCodePage();

}  // namespace autoreg
