#pragma once
#include <QRadioButton>

namespace zax::qtw {

// Radio button whose caption starts right of its indicator, where the edit
// boxes lying over it expect the caption's digits. The layout counts 16 px
// for indicator and spacing; one more keeps the first placeholder digit, whose
// ink starts at its very first pixel in the CJK mono face, wholly under its
// field. The whole control is clickable, as on the original platform.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    static constexpr int kCaptionLeft = 16 + 1;
    using QRadioButton::QRadioButton;

    // A program write changes this button only: the group's exclusivity is
    // set aside for it, so a write of false really clears the button.
    void setCheckedAlone(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    // A click selects this button and clears every other of its window,
    // whatever program writes left checked before.
    void nextCheckState() override;
};

} // namespace zax::qtw
