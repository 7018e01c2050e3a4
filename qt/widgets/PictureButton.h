#pragma once
#include <QAbstractButton>
#include <QPixmap>

namespace zax::qtw {

// Super buttons (a picture with the caption over it, takes focus, shown
// with a dotted frame while it has it) and graphic buttons (pictures only,
// no focus). The highlight picture shows while the pointer is over an
// enabled button.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(QPixmap resting, QPixmap highlight, bool takesFocus, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPixmap resting_;
    QPixmap highlight_;
};

} // namespace zax::qtw
