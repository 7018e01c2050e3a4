#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

#include <functional>

namespace zax::qtw {

// Transparent labels, hidden storage labels and hyperlink boxes: one line of
// text, no wrap. Text taller than the label is centred by its ink rather
// than its line box, so large digits are not cut.
class CaptionLabel : public QLabel {
    Q_OBJECT
public:
    CaptionLabel(Qt::Alignment horizontal, QWidget *parent);

    // The label handles the left button itself; without it presses fall
    // through to the window (which drags a frameless one).
    void setPressHandler(std::function<void()> onPress);
    // A link: a click opens `target` by itself; `hover` colours the text
    // while the pointer is over it.
    void setLink(QString target, QColor hover, std::function<void(const QString &)> open);
    // Sets the text; where the line only changed towards its end (a clock's
    // seconds), only that end is painted again.
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // Where and in what face a one-line caption is drawn.
    struct Line {
        QFont face;
        int x = 0;
        bool squeezed = false;
    };
    const Line &lineOf(const QString &caption) const;

    Qt::Alignment horizontal_;
    std::function<void()> onPress_;
    QString link_;
    QColor hover_;
    std::function<void(const QString &)> open_;
    bool hovered_ = false;
    // The last line measured, for the caption, face and width it was measured for.
    mutable struct {
        QString caption;
        QFont font;
        int width = -1;
        Line line;
    } measured_;
};

} // namespace zax::qtw
