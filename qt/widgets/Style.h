#pragma once
#include "forms/Forms.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <string_view>

namespace zax::qtw {

// ":/assets/<file>", where the pictures are compiled in.
QString assetPath(std::string_view file);
// Loads a picture of the assets, its twice-as-large drawing on a high-DPI screen.
bool loadPicture(QPixmap &pixmap, std::string_view file);
// Decodes the pictures of a window on another thread, so that it overlaps
// the start of the application (and reads the font configuration there,
// where fontconfig is what Qt uses); loadPicture() then takes them from there.
// Call once, before the application object exists.
void prefetchPictures(const forms::WindowDef &window);
// The disabled text of an input control: the text colour faded towards its
// background, still readable but plainly not in use.
QColor faded(const QColor &text, const QColor &background);

// A picture of the assets (":/assets/<file>"). A missing one becomes a plain
// grey placeholder of `fallback` size, so a window never shows a hole.
QPixmap picture(std::string_view file, QSize fallback);
QFont fontOf(const forms::Font &font);
QColor colorOf(forms::Rgb rgb);
forms::Rgb rgbOf(const QColor &color);

} // namespace zax::qtw
