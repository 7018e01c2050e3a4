#include "values/Text.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace zax {

namespace {

#ifdef _WIN32
std::string convert(std::string_view in, unsigned fromCp, unsigned toCp) {
    if (in.empty())
        return {};
    int wlen = MultiByteToWideChar(fromCp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wlen), L'\0');
    MultiByteToWideChar(fromCp, 0, in.data(), static_cast<int>(in.size()), wide.data(), wlen);
    int len = WideCharToMultiByte(toCp, 0, wide.data(), wlen, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(len), '\0');
    WideCharToMultiByte(toCp, 0, wide.data(), wlen, out.data(), len, nullptr, nullptr);
    return out;
}
#else
// One conversion descriptor per direction and thread, opened on first use:
// the clock converts texts every second.
class Descriptor {
public:
    Descriptor(const char *from, const char *to) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Descriptor() { iconv_close(cd_); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    // Back in the initial shift state, ready for a new text.
    iconv_t fresh() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

bool ascii(std::string_view in) {
    for (char c : in)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// One iconv pass; unconvertible input is replaced by '?' rather than
// dropped, so a bad byte never hides the rest of a text.
std::string convert(std::string_view in, Descriptor &descriptor) {
    // ASCII reads the same in GBK and UTF-8 (digits, most of what changes).
    if (ascii(in))
        return std::string(in);
    iconv_t cd = descriptor.fresh();
    std::string out;
    out.resize(in.size() * 2 + 8);
    char *inPtr = const_cast<char *>(in.data());
    size_t inLeft = in.size();
    char *outPtr = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            size_t used = out.size() - outLeft;
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        } else {
            // EILSEQ or EINVAL: skip one input byte, emit a placeholder.
            ++inPtr;
            --inLeft;
            if (outLeft == 0) {
                size_t used = out.size() - outLeft;
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
            }
            *outPtr++ = '?';
            --outLeft;
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}
#endif

} // namespace

std::string utf8ToGbk(std::string_view utf8) {
#ifdef _WIN32
    return convert(utf8, CP_UTF8, 936);
#else
    thread_local Descriptor toGbk("UTF-8", "GBK");
    return convert(utf8, toGbk);
#endif
}

std::string gbkToUtf8(std::string_view gbk) {
#ifdef _WIN32
    return convert(gbk, 936, CP_UTF8);
#else
    thread_local Descriptor toUtf8("GBK", "UTF-8");
    return convert(gbk, toUtf8);
#endif
}

Text Text::fromUtf8(std::string_view utf8) { return fromGbk(utf8ToGbk(utf8)); }

std::string Text::toUtf8() const { return gbkToUtf8(bytes_); }

} // namespace zax
