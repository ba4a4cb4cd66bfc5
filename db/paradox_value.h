// One field of a Paradox record, decoded. Numbers are stored big-endian with the sign bit
// flipped so that all-zero bytes mean NULL; text is in the table's code page.
#pragma once

#include <cstdint>
#include <string>

#include "db/paradox_header.h"

namespace autoreg {

class BlobFile;

// p points at the field's f.size bytes inside a record.
bool ParadoxIsNull(const ParadoxField& f, const uint8_t* p);

// The value as text ("" for NULL). Alpha and memo text is decoded from codePage; numbers in
// plain decimal (floating values with up to 15 significant digits); Logical as True/False;
// Date as YYYY-MM-DD, Time as HH:MM:SS, Timestamp as both (".mmm" added when the
// milliseconds are not zero); BCD with its stored decimals; Bytes and binary BLOBs in hex.
// Memo and BLOB values too long for the record come from blobs, the table's .MB file.
// Throws ParadoxFormatError for a value no writer could have stored (a day 0, a BCD digit
// above 9), and for a BLOB value that cannot be read from the .MB file (or blobs is null).
std::string ParadoxText(const ParadoxField& f, const uint8_t* p, unsigned codePage,
                        BlobFile* blobs = nullptr);

// How many bytes the value's text is stored in, without reading them: the text's bytes for
// Alpha, the length its reference gives for memo and BLOB kinds (which may lie in the .MB
// file), the field's width for the rest; 0 for NULL. A caller that needs only short values
// refuses longer ones before anything is read or decoded.
uint64_t ParadoxStoredLength(const ParadoxField& f, const uint8_t* p);

// The value as a 32-bit integer. Short, Long and Autoincrement give their value, Number,
// Currency and BCD their value rounded half to even; all of them give 0 for NULL. Every
// other type is converted from its text, which must be a whole number. Throws ConvertError
// "'<text>' is not a valid integer value" otherwise.
int32_t ParadoxInteger(const ParadoxField& f, const uint8_t* p, unsigned codePage,
                       BlobFile* blobs = nullptr);

// Text to integer: optional leading blanks, an optional sign, decimal digits, in range.
int32_t TextToInteger(const std::string& text);

// Day number (1 = 1 January of year 1, proleptic Gregorian) to its calendar date.
void ParadoxDayToDate(int64_t day, int* year, int* month, int* dayOfMonth);

}  // namespace autoreg
