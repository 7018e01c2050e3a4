#pragma once
#include "values/Text.h"

#include <QString>

#include <string_view>

// Texts cross into Qt here and nowhere else: the program keeps GBK bytes,
// Qt wants UTF-16.
namespace zax {

QString toQString(const Text &text);
Text fromQString(const QString &text);
// Design names and other UTF-8 constants of the form tables.
QString utf8ToQString(std::string_view utf8);

} // namespace zax
