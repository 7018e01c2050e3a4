/*
 * Converts between the program's Text and QString by way of UTF-8 in both directions; empty input
 * returns an empty result at once.
 */
#include "qt/GbkCodec.h"

#include <QByteArray>

namespace zax {

QString toQString(const Text &text) {
    if (text.empty())
        return {};
    const std::string utf8 = text.toUtf8();
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Text fromQString(const QString &text) {
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    return Text::fromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// No check for empty input: an empty view gives an empty QString.
QString utf8ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace zax
