// Where the update records the year of the registration file it installed: the invoicing
// system's own key (32-bit view), read back by /update /yearly.
#pragma once

namespace autoreg {

inline constexpr const char* kYearKey = "SOFTWARE\\Tesmirel\\Vantrelis\\";
inline constexpr const char* kYearValue = "regyccb";

}  // namespace autoreg
