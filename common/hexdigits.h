#pragma once

// The digits of a hexadecimal escape or byte: "\u00e7", "\x1b", "0x9f".
inline constexpr char kHexDigits[] = "0123456789abcdef";
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
