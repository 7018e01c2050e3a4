/*
 * Converts between the program's GBK bytes, UTF-8 and the UTF-16 that the W functions take. Each
 * direction uses the system's code-page conversion in two calls: one measures the output, and the
 * other fills a buffer of exactly that size.
 */
#include "win32/Wide.h"

#include <windows.h>

namespace zax::w32 {

namespace {

constexpr UINT kGbk = 936;

std::wstring toWide(std::string_view bytes, UINT codePage) {
    // Returns at once on empty input, because a zero length makes the measuring call return 0 as a
    // failure.
    if (bytes.empty())
        return {};
    // Flags 0: bytes the code page cannot map are replaced rather than rejected.
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string fromWide(std::wstring_view text, UINT codePage) {
    if (text.empty())
        return {};
    const int n =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::wstring wide(const Text &text) { return toWide(text.gbk(), kGbk); }
Text textOf(std::wstring_view text) { return Text::fromGbk(fromWide(text, kGbk)); }
std::wstring wideFromUtf8(std::string_view utf8) { return toWide(utf8, CP_UTF8); }
std::string utf8Of(std::wstring_view text) { return fromWide(text, CP_UTF8); }

} // namespace zax::w32
