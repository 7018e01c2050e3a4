#pragma once
#include "values/Text.h"

#include <string>
#include <string_view>

namespace zax::w32 {

// The program keeps GBK; the W functions take UTF-16. Converted here only,
// at the runtime's edge (code page 936 is GBK).
std::wstring wide(const Text &text);
Text textOf(std::wstring_view wide);
std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8Of(std::wstring_view wide);

} // namespace zax::w32
