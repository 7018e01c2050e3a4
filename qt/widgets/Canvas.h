#pragma once
#include <QPixmap>
#include <QWidget>

#include <functional>

class QPainter;

namespace zax::qtw {

// A canvas raises its drawing event from its own paint; text drawn during
// that event goes onto the canvas with the painter.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget *parent);

    std::function<void()> onDraw;
    // Draws at the top left, line breaks honoured; false outside a paint.
    bool drawText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPainter *painter_ = nullptr;
};

class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(QPixmap pixmap, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap pixmap_;
};

} // namespace zax::qtw
