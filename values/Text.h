#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zax {

// A text as the program keeps it: GBK bytes. A missing text and the empty
// text are the same value, so there is no separate "null" state.
class Text {
public:
    Text() = default;

    // Wraps bytes that already are GBK.
    static Text fromGbk(std::string bytes) {
        Text t;
        t.bytes_ = std::move(bytes);
        return t;
    }
    // Converts UTF-8 (source literals, platform strings) to GBK. Characters
    // GBK cannot hold become '?', so a conversion never fails.
    static Text fromUtf8(std::string_view utf8);

    std::string toUtf8() const;
    const std::string &gbk() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

    friend bool operator==(const Text &a, const Text &b) { return a.bytes_ == b.bytes_; }

private:
    std::string bytes_;
};

// Converts between the two encodings; exposed for the codec tests.
std::string utf8ToGbk(std::string_view utf8);
std::string gbkToUtf8(std::string_view gbk);

} // namespace zax

// A constant text written as a UTF-8 literal, converted to GBK once.
#define ZAX_TEXT(literal)                                                                                              \
    ([]() -> const ::zax::Text & {                                                                                     \
        static const ::zax::Text converted = ::zax::Text::fromUtf8(literal);                                           \
        return converted;                                                                                              \
    }())
