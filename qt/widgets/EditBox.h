#pragma once
#include <QLineEdit>
#include <QString>

namespace zax::qtw {

// Edit box: digits only, typed or pasted, up to its length limit; program
// writes are taken exactly as given (the logic's own texts are never cut).
class EditBox : public QLineEdit {
    Q_OBJECT
public:
    EditBox(int maxLength, QWidget *parent);

    int limit() const { return limit_; }
    void setProgramText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class DigitInput;
    int limit_;
    QString accepted_;          // the text before the edit under validation
    bool programWrite_ = false; // a program write passes unchecked
};

} // namespace zax::qtw
