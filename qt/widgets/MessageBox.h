#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace zax::qtw {

class FormWindow;

// The program's message box: an error icon, a blank title and one OK button,
// on the screen of the window it is opened from (where that one is, or was
// last when hidden), centred there as Qt centres a box on its screen.
class MessageBox : public QMessageBox {
public:
    MessageBox(const QString &text, FormWindow *opener);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<FormWindow> opener_;
};

} // namespace zax::qtw
