#pragma once
#include "forms/Forms.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <string_view>

namespace zax::qtw {

// ":/assets/<file>", where the icons are compiled in.
QString assetPath(std::string_view file);
// Loads a picture of the assets (compiled in already decoded, under
// ":/pictures/<file>"), its twice-as-large drawing on a high-DPI screen.
bool loadPicture(QPixmap &pixmap, std::string_view file);
// The compiled-in pixels of one picture file ("close.jpg", "close@2x.jpg");
// a null image if there is none.
QImage bakedPicture(const QString &file);
// The disabled text of an input control: the text colour faded towards its
// background, still readable but plainly not in use.
QColor faded(const QColor &text, const QColor &background);

// Smooth scaling for a picture drawn at other than its own pixels (on a
// screen of ratio 1.5, or in a place of another size), and only then: set
// always, it sends even a plain copy down Qt's slow path, which splits a
// large picture over threads it starts for the purpose.
void smoothIfScaled(QPainter &painter, const QPixmap &pixmap, const QSizeF &place);
// A picture of the assets, as loadPicture. A missing one becomes a plain
// grey placeholder of `fallback` size, so a window never shows a hole.
QPixmap picture(std::string_view file, QSize fallback);
// The families a design face is asked for by: the installed faces set to
// stand in for it, or else the face itself.
void setStandIns(std::string_view face, const QStringList &families);
QStringList familiesFor(std::string_view face);
QFont fontOf(const forms::Font &font);
QColor colorOf(forms::Rgb rgb);
forms::Rgb rgbOf(const QColor &color);

} // namespace zax::qtw
