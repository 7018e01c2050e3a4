#include "qt/widgets/EditBox.h"

#include "qt/widgets/Style.h"

#include <QPainter>
#include <QValidator>

#include <algorithm>

namespace zax::qtw {

// Judges an edit by what it inserts, so a program-written text never makes
// the user's own digits invalid. An insertion that would pass the limit is
// cut to what fits, as the original platform does with a paste.
class DigitInput : public QValidator {
public:
    explicit DigitInput(EditBox &box) : QValidator(&box), box_(box) {}

    State validate(QString &input, int &pos) const override {
        if (box_.programWrite_)
            return Acceptable;
        const QString &before = box_.accepted_;
        const qsizetype common = std::min(before.size(), input.size());
        qsizetype head = 0;
        while (head < common && before[head] == input[head])
            ++head;
        qsizetype tail = 0;
        while (tail < common - head && before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype inserted = input.size() - head - tail;
        for (qsizetype i = head; i < head + inserted; ++i)
            if (input[i] < u'0' || input[i] > u'9')
                return Invalid;
        const int limit = box_.limit_;
        if (limit > 0 && input.size() > limit && input.size() > before.size()) {
            const qsizetype room = limit - (input.size() - inserted);
            if (room <= 0)
                return Invalid;
            input.remove(head + room, inserted - room);
            pos = static_cast<int>(head + room);
        }
        return Acceptable;
    }

private:
    EditBox &box_;
};

EditBox::EditBox(int maxLength, QWidget *parent) : QLineEdit(parent), limit_(maxLength) {
    // First connection of all: the validator's reference moves on before any
    // handler sees the change.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        accepted_ = text;
        programWrite_ = false;
    });
    setValidator(new DigitInput(*this));
    setFrame(false);
    setAutoFillBackground(true);
    setTextMargins(1, 0, 1, 0);
}

void EditBox::setProgramText(const QString &text) {
    programWrite_ = true;
    setText(text);
    programWrite_ = false;
}

void EditBox::paintEvent(QPaintEvent *event) {
    QLineEdit::paintEvent(event);
    // A thin single-line frame, drawn over the edge of the field.
    QPainter p(this);
    p.setPen(isEnabled() ? QColor(128, 128, 128) : QColor(168, 168, 168));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace zax::qtw
