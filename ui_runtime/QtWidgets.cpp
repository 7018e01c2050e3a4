/*
 * Builds Qt widgets from form definitions and supplies the custom widgets they use. buildWindow
 * makes a FormWindow, then one widget per control through makeControl, and applies geometry,
 * visibility, font, background and text colour. It chains the tab order and finally raises the
 * controls marked as raised. Events a definition lists are wired to the hooks' raise callback with
 * the event and 0. Pictures come from the :/assets/ resources, with an @2x file preferred on
 * high-DPI screens and a grey placeholder when loading fails. controlText and setControlText read
 * and write text by widget type.
 */
#include "ui_runtime/QtWidgets.h"

#include "ui_runtime/GbkCodec.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QValidator>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace zax::qtw {

using forms::ControlDef;
using forms::Event;
using forms::Kind;
using forms::WindowDef;

namespace {

// The dynamic property that holds the text of widgets that are neither edits, buttons, labels nor
// windows.
constexpr const char *kTextProperty = "zaxText";

QString assetPath(std::string_view file) { return QStringLiteral(":/assets/") + utf8ToQString(file); }

// On a high-DPI screen the picture drawn at twice the size ("name@2x.ext"),
// as QIcon picks for icons. Marked with a device pixel ratio of 2 it covers the
// same logical area, so layouts and sizes stay those of the plain picture.
// Where the screen's ratio is not a whole one (1.5) the pictures are drawn
// with SmoothPixmapTransform: scaled without it, they lose whole rows.
bool loadPicture(QPixmap &pixmap, std::string_view file) {
    const QString path = assetPath(file);
    if (qGuiApp->devicePixelRatio() > 1.0) {
        QString twice = path;
        twice.insert(twice.lastIndexOf(u'.'), QStringLiteral("@2x"));
        if (pixmap.load(twice)) {
            pixmap.setDevicePixelRatio(2.0);
            return true;
        }
    }
    // Used on a ratio of 1, or when the @2x file does not load: the plain picture at ratio 1.
    return pixmap.load(path);
}

// The disabled text of an input control: the text colour faded towards its
// background, still readable but plainly not in use.
QColor faded(const QColor &text, const QColor &background) {
    // Each channel keeps 60% of the text and takes 40% of the background, rounded. Black text on
    // white gives 0*0.6 + 255*0.4 + 0.5 = 102.5, so 102.
    constexpr double kKeep = 0.6;
    auto mix = [&](int t, int b) { return static_cast<int>(t * kKeep + b * (1.0 - kKeep) + 0.5); };
    return QColor(mix(text.red(), background.red()), mix(text.green(), background.green()),
                  mix(text.blue(), background.blue()));
}

bool raises(const ControlDef &def, Event e) {
    return std::find(def.events.begin(), def.events.end(), e) != def.events.end();
}

Qt::WindowFlags flagsFor(const WindowDef &def) {
    if (def.frameless)
        return Qt::Window | Qt::FramelessWindowHint;
    // A fixed frame with a title bar and a close button only.
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
}

} // namespace

QPixmap picture(std::string_view file, QSize fallback) {
    QPixmap pixmap;
    if (!file.empty() && loadPicture(pixmap, file))
        return pixmap;
    // A missing or unloadable file gives a grey box of the requested size, or 16 by 16 when that
    // size is invalid or empty.
    QPixmap placeholder(fallback.isValid() && !fallback.isEmpty() ? fallback : QSize(16, 16));
    placeholder.fill(QColor(200, 200, 200));
    return placeholder;
}

QFont fontOf(const forms::Font &font) {
    QFont f(utf8ToQString(font.face));
    f.setPixelSize(font.pixelHeight);
    // The definition's weight is passed unchanged as a QFont::Weight.
    f.setWeight(static_cast<QFont::Weight>(font.weight));
    return f;
}

QColor colorOf(forms::Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }
forms::Rgb rgbOf(const QColor &color) { return forms::Rgb{color.red(), color.green(), color.blue()}; }

// ---- FormWindow ------------------------------------------------------------------

FormWindow::FormWindow(const WindowDef &def) : QWidget(nullptr, flagsFor(def)), def_(def) {
    const QString name = utf8ToQString(def.name);
    setObjectName(name);
    setAccessibleName(name);
    setWindowTitle(utf8ToQString(def.title));
    // The definition's width and height are the outer size. A framed window's client area is that
    // less the assumed frame (3 px on each side, 25 px more on top), so 400x300 becomes 394x269.
    QSize client(def.width, def.height);
    if (!def.frameless)
        client = client.shrunkBy(assumedFrame());
    setFixedSize(client);
    if (def.background) {
        QPalette p = palette();
        p.setColor(QPalette::Window, colorOf(*def.background));
        setPalette(p);
    }
    setAutoFillBackground(true);
    if (!def.backgroundPicture.empty()) {
        QPixmap pixmap;
        if (loadPicture(pixmap, def.backgroundPicture))
            background_ = pixmap;
    }
    if (!def.icon.empty())
        setWindowIcon(QIcon(assetPath(def.icon)));
    move(def.left, def.top);
}

QMargins FormWindow::assumedFrame() { return QMargins(3, 25 + 3, 3, 3); }

// Rebuilt from the client size plus the same assumed frame, not from the frame actually drawn, so
// a window defined as 400x300 reports 400x300.
QRect FormWindow::outerGeometry() const {
    const QPoint topLeft = frameGeometry().topLeft();
    return QRect(topLeft, def_.frameless ? size() : size().grownBy(assumedFrame()));
}

void FormWindow::paintEvent(QPaintEvent *) {
    if (!background_.isNull()) {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size = background_.deviceIndependentSize().toSize();
        // Centred at its logical size: a @2x picture reports half its pixel size here, so it
        // covers the same area as the plain one.
        p.drawPixmap((width() - size.width()) / 2, (height() - size.height()) / 2, background_);
    }
    // painted_ turns true only on the first paint, so onFirstPaint runs once per window.
    if (!std::exchange(painted_, true) && onFirstPaint)
        onFirstPaint();
}

void FormWindow::mousePressEvent(QMouseEvent *event) {
    // Only a frameless window is dragged by a left press anywhere on it; framed windows and other
    // buttons go to QWidget.
    if (def_.frameless && event->button() == Qt::LeftButton && windowHandle()) {
        // The window manager moves the window: works on X11 and Wayland alike.
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormWindow::closeEvent(QCloseEvent *event) {
    if (!onCloseRequested) {
        QWidget::closeEvent(event);
        return;
    }
    // The owner destroys the window its own way (ending a pending load).
    event->ignore();
    onCloseRequested();
}

// ---- EditBox --------------------------------------------------------------------

// Judges an edit by what it inserts, so a program-written text never makes
// the user's own digits invalid. An insertion that would pass the limit is
// cut to what fits, as the original platform does with a paste.
class DigitInput : public QValidator {
public:
    explicit DigitInput(EditBox &box) : QValidator(&box), box_(box) {}

    State validate(QString &input, int &pos) const override {
        // Text written by the program passes without any check.
        if (box_.programWrite_)
            return Acceptable;
        // The edit is found as the span between the longest common head and tail of the last
        // accepted text and the new input: "12" to "152" gives head 1, tail 1 and inserted 1 (the
        // "5"). Only inserted characters must be digits, so a deletion passes.
        const QString &before = box_.accepted_;
        const qsizetype common = std::min(before.size(), input.size());
        qsizetype head = 0;
        while (head < common && before[head] == input[head])
            ++head;
        qsizetype tail = 0;
        // Bounded by common - head, so head and tail never overlap in the shorter string.
        while (tail < common - head && before[before.size() - 1 - tail] == input[input.size() - 1 - tail])
            ++tail;
        const qsizetype inserted = input.size() - head - tail;
        for (qsizetype i = head; i < head + inserted; ++i)
            if (input[i] < u'0' || input[i] > u'9')
                return Invalid;
        const int limit = box_.limit_;
        // A limit of 0 means no limit, and only text that grows past the limit is cut. room is
        // what of the insertion fits beside the kept text. With limit 4, a paste of "4567" after
        // "123" gives size 7, inserted 4 and room 1, so the result is "1234" with the caret after
        // it. A room of 0 or less rejects the insertion.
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
        // accepted_ is the baseline against which the next validate finds the insertion.
        accepted_ = text;
        programWrite_ = false;
    });
    setValidator(new DigitInput(*this));
    setFrame(false);
    setAutoFillBackground(true);
    setTextMargins(1, 0, 1, 0);
}

void EditBox::setProgramText(const QString &text) {
    // programWrite_ is set around setText, so any validate that runs in between accepts the text.
    programWrite_ = true;
    setText(text);
    programWrite_ = false;
}

void EditBox::paintEvent(QPaintEvent *event) {
    QLineEdit::paintEvent(event);
    // A thin single-line frame, drawn over the edge of the field.
    QPainter p(this);
    // A grey frame, lighter when disabled. The rectangle is shrunk by 1 so its right and bottom
    // lines fall inside the widget.
    p.setPen(isEnabled() ? QColor(128, 128, 128) : QColor(168, 168, 168));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- RadioButton ----------------------------------------------------------------

void RadioButton::setCheckedAlone(bool checked) {
    const bool exclusive = autoExclusive();
    // Auto-exclusivity is off around setChecked, so one button can be checked or unchecked without
    // Qt touching its siblings; then it is restored.
    setAutoExclusive(false);
    setChecked(checked);
    setAutoExclusive(exclusive);
}

void RadioButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int iw = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, this);
    const int ih = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this);
    // The indicator sits 3 px left of the caption, which starts at kCaptionLeft, never left of 0,
    // and is centred vertically.
    option.rect = QRect(std::max(0, kCaptionLeft - 3 - iw), (height() - ih) / 2, iw, ih);
    style()->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &p, this);

    const QRect captionRect(kCaptionLeft, 0, std::max(0, width() - kCaptionLeft), height());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(captionRect, flags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // The focus frame hugs the drawn text, one pixel wider on each side and clipped to the
        // widget.
        focus.rect = p.boundingRect(captionRect, flags, text()).adjusted(-1, 0, 1, 0) & rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

// Any point of the widget, the caption included, counts as a hit.
bool RadioButton::hitButton(const QPoint &pos) const { return rect().contains(pos); }

// Takes the place of Qt's toggling. Checking unchecks every other RadioButton that is a direct
// child of the same parent, so a group is a parent widget. A click on a checked button leaves it
// checked.
void RadioButton::nextCheckState() {
    if (QWidget *group = parentWidget())
        for (RadioButton *other : group->findChildren<RadioButton *>(Qt::FindDirectChildrenOnly))
            if (other != this)
                other->setCheckedAlone(false);
    setCheckedAlone(true);
}

// ---- PictureButton --------------------------------------------------------------

PictureButton::PictureButton(QPixmap resting, QPixmap highlight, bool takesFocus, QWidget *parent)
    : QAbstractButton(parent), resting_(std::move(resting)), highlight_(std::move(highlight)) {
    // Only a takesFocus button, which makeControl gives the SuperButton kind, gets keyboard focus
    // and so a tab stop.
    setFocusPolicy(takesFocus ? Qt::StrongFocus : Qt::NoFocus);
}

void PictureButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The highlight shows only while the button is enabled and under the mouse, and only if one
    // was given. enterEvent and leaveEvent repaint so that it follows the mouse.
    const bool hot = isEnabled() && underMouse() && !highlight_.isNull();
    p.drawPixmap(rect(), hot ? highlight_ : resting_);
    if (!text().isEmpty()) {
        // A pressed button's caption shifts one pixel down and right.
        const QRect captionRect = isDown() ? rect().translated(1, 1) : rect();
        p.setFont(font());
        style()->drawItemText(&p, captionRect, Qt::AlignCenter | Qt::TextSingleLine, palette(), isEnabled(),
                              text(), foregroundRole());
    }
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void PictureButton::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    update();
}

void PictureButton::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void PictureButton::keyPressEvent(QKeyEvent *event) {
    // Return and Enter click the button once per press; auto-repeats are ignored.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- CaptionLabel ---------------------------------------------------------------

CaptionLabel::CaptionLabel(Qt::Alignment horizontal, QWidget *parent)
    : QLabel(parent), horizontal_(horizontal) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void CaptionLabel::setPressHandler(std::function<void()> onPress) { onPress_ = std::move(onPress); }

void CaptionLabel::setLink(QString target, QColor hover, std::function<void(const QString &)> open) {
    link_ = std::move(target);
    hover_ = std::move(hover);
    open_ = std::move(open);
    setCursor(Qt::PointingHandCursor);
}

void CaptionLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setFont(font());
    // The hover colour applies only while hovered_ is set (links only) and a valid colour was
    // given.
    p.setPen(hovered_ && hover_.isValid() ? hover_ : palette().color(foregroundRole()));
    const QString caption = text();
    // A caption of several lines is drawn in one go, aligned and centred vertically, without the
    // squeeze or the ink centring below.
    if (caption.contains(u'\n')) {
        p.drawText(rect(), static_cast<int>(horizontal_ | Qt::AlignVCenter), caption);
        return;
    }
    QFont face = font();
    const int overflow = QFontMetrics(face).horizontalAdvance(caption) - width();
    if (overflow > 0 && caption.size() > 1) {
        // A caption a few pixels too wide for its label closes up its letters
        // a little rather than losing the last one.
        const qreal squeeze = std::min<qreal>(1.0, qreal(overflow) / qreal(caption.size() - 1));
        face.setLetterSpacing(QFont::AbsoluteSpacing, -squeeze);
        p.setFont(face);
    }
    const QFontMetrics fm(face);
    // The baseline that centres the font's line box in the label.
    int baseline = (height() - fm.height()) / 2 + fm.ascent();
    if (!caption.isEmpty()) {
        // Where the line box is taller than the label, centre the glyphs
        // themselves: the 96-px countdown digits then fit their 80-px label.
        const QRect ink = fm.tightBoundingRect(caption);
        // The ink box takes over only when centring the line box would cut a glyph off at the top
        // or the bottom.
        if (baseline + ink.top() < 0 || baseline + ink.bottom() >= height())
            baseline = (height() - ink.height()) / 2 - ink.top();
    }
    // Only horizontal centring is handled here; any other alignment draws from x 0.
    const int x = (horizontal_ & Qt::AlignHCenter) ? (width() - fm.horizontalAdvance(caption)) / 2 : 0;
    p.drawText(x, baseline, caption);
}

void CaptionLabel::mousePressEvent(QMouseEvent *event) {
    // A press is taken when there is a press handler or a link. A link alone still accepts the
    // press, so that its release comes to this label.
    if (event->button() == Qt::LeftButton && (onPress_ || !link_.isEmpty())) {
        event->accept();
        if (onPress_)
            onPress_();
        return;
    }
    // Not ours: the window beneath takes it (and drags a frameless window).
    event->ignore();
}

void CaptionLabel::mouseReleaseEvent(QMouseEvent *event) {
    // The link opens on release, and only while the pointer is still over the label.
    if (event->button() == Qt::LeftButton && !link_.isEmpty() && rect().contains(event->position().toPoint())) {
        event->accept();
        if (open_)
            open_(link_);
        return;
    }
    event->ignore();
}

void CaptionLabel::enterEvent(QEnterEvent *event) {
    QLabel::enterEvent(event);
    // Hover matters only for links.
    if (!link_.isEmpty()) {
        hovered_ = true;
        update();
    }
}

void CaptionLabel::leaveEvent(QEvent *event) {
    QLabel::leaveEvent(event);
    if (hovered_) {
        hovered_ = false;
        update();
    }
}

// ---- Canvas and picture box -----------------------------------------------------

Canvas::Canvas(QWidget *parent) : QWidget(parent) {}

void Canvas::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // painter_ is set only while onDraw runs inside this paint, so a drawText outside a paint
    // draws nothing and returns false.
    painter_ = &p;
    if (onDraw)
        onDraw();
    painter_ = nullptr;
}

bool Canvas::drawText(const QString &text) {
    if (!painter_)
        return false;
    QString normalized = text;
    // "\r\n" and then any lone "\r" become "\n", so every kind of line break splits alike.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalized.split(u'\n');
    painter_->setFont(font());
    painter_->setPen(palette().color(foregroundRole()));
    // Lines as close as the font allows, but all of them inside the canvas.
    const QFontMetrics fm = fontMetrics();
    const int lineCount = static_cast<int>(lines.size());
    // split always yields at least one line, so lineCount is never 0. The step is the font's line
    // spacing, shrunk to the height shared among the lines but never below the font's pixel size.
    // With a 12-px font and 15-px spacing, 3 lines in 60 px step by 15, and 4 lines in 40 px by
    // 12, not 10.
    const int step = std::max(QFontInfo(font()).pixelSize(), std::min(fm.lineSpacing(), height() / lineCount));
    for (int i = 0; i < lineCount; ++i)
        painter_->drawText(QRect(0, i * step, width(), step), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                           lines[i]);
    return true;
}

PictureBox::PictureBox(QPixmap pixmap, QWidget *parent) : QWidget(parent), pixmap_(std::move(pixmap)) {}

void PictureBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn at its own size from the top left, not scaled to the widget.
    p.drawPixmap(0, 0, pixmap_);
}

// ---- Generic building -----------------------------------------------------------

namespace {

QWidget *makeControl(const ControlDef &c, QWidget *parent, const Hooks &hooks) {
    const QString caption = utf8ToQString(c.text);
    const QSize size(c.width, c.height);
    // raiser(e) makes a callback that raises e with 0 through this control's hooks.
    auto raiser = [raise = hooks.raise](Event e) { return [raise, e] { raise(e, 0); }; };
    switch (c.kind) {
    case Kind::EditBox: {
        auto *edit = new EditBox(c.maxLength, parent);
        // Only Center alignment is honoured; any other value is left-aligned.
        edit->setAlignment(c.align == forms::Align::Center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // The initial text goes in as a program write.
        edit->setProgramText(caption);
        if (raises(c, Event::TextChanged))
            QObject::connect(edit, &QLineEdit::textChanged, edit, raiser(Event::TextChanged));
        return edit;
    }
    case Kind::RadioButton: {
        auto *radio = new RadioButton(caption, parent);
        radio->setCheckedAlone(c.checked);
        if (raises(c, Event::Clicked))
            QObject::connect(radio, &QAbstractButton::clicked, radio, raiser(Event::Clicked));
        return radio;
    }
    case Kind::SuperButton:
    case Kind::GraphicButton: {
        // Both kinds share PictureButton; only a SuperButton takes focus and shows its caption. An
        // empty highlight name gives a null pixmap, so no highlight shows, rather than a
        // placeholder.
        const bool super = c.kind == Kind::SuperButton;
        auto *button = new PictureButton(picture(c.picture, size),
                                         c.highlightPicture.empty() ? QPixmap() : picture(c.highlightPicture, size),
                                         super, parent);
        if (super)
            button->setText(caption);
        if (raises(c, Event::Clicked))
            QObject::connect(button, &QAbstractButton::clicked, button, raiser(Event::Clicked));
        return button;
    }
    case Kind::TransparentLabel:
    case Kind::Label:
    case Kind::HyperlinkBox: {
        auto *label = new CaptionLabel(c.align == forms::Align::Center ? Qt::AlignHCenter : Qt::AlignLeft, parent);
        label->setText(caption);
        if (raises(c, Event::LeftButtonDown))
            label->setPressHandler(raiser(Event::LeftButtonDown));
        // A hyperlink box turns dark red while hovered and opens c.link through hooks.openLink.
        if (c.kind == Kind::HyperlinkBox)
            label->setLink(utf8ToQString(c.link), QColor(128, 0, 0), hooks.openLink);
        return label;
    }
    case Kind::Canvas: {
        auto *canvas = new Canvas(parent);
        if (raises(c, Event::Drawing))
            canvas->onDraw = raiser(Event::Drawing);
        return canvas;
    }
    case Kind::PictureBox:
        return new PictureBox(picture(c.picture, size), parent);
    case Kind::Timer:
        return nullptr;
    }
    return nullptr;
}

} // namespace

FormWindow *buildWindow(const WindowDef &def, std::vector<QWidget *> &controls,
                        const std::function<Hooks(std::size_t index)> &hooksFor) {
    auto *window = new FormWindow(def);
    // controls is indexed like def.controls.
    controls.assign(def.controls.size(), nullptr);
    QWidget *previousTabStop = nullptr;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDef &c = def.controls[i];
        QWidget *w = makeControl(c, window, hooksFor(i));
        // A control with no widget (a timer) keeps nullptr in its slot.
        if (!w)
            continue;
        controls[i] = w;
        const QString name = utf8ToQString(c.name);
        w->setObjectName(name);
        w->setAccessibleName(name);
        w->setGeometry(c.left, c.top, c.width, c.height);
        w->setHidden(!c.visible);
        w->setEnabled(!c.disabled);
        if (c.font)
            w->setFont(fontOf(*c.font));
        // The background first: a faded disabled text is mixed from it.
        if (c.background) {
            QPalette p = w->palette();
            p.setColor(w->backgroundRole(), colorOf(*c.background));
            w->setPalette(p);
            w->setAutoFillBackground(true);
        }
        if (c.textColor)
            setTextColor(w, colorOf(*c.textColor));
        // The tab order follows definition order among the widgets that take tab focus.
        if (w->focusPolicy() & Qt::TabFocus) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, w);
            previousTabStop = w;
        }
    }
    // Raised only once all the controls exist, so a raised control also ends above the siblings
    // built after it.
    for (std::size_t i = 0; i < def.controls.size(); ++i)
        if (def.controls[i].raised && controls[i])
            controls[i]->raise();
    return window;
}

// Tried from the most specific kind to the least. The property fallback gives an empty string when
// it was never set.
QString controlText(const QWidget *widget) {
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (widget->isWindow())
        return widget->windowTitle();
    return widget->property(kTextProperty).toString();
}

void setControlText(QWidget *widget, const QString &text) {
    // EditBox is tried before QLineEdit so that its text goes in as a program write.
    if (auto *edit = qobject_cast<EditBox *>(widget))
        edit->setProgramText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        line->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->setText(text);
        button->update();
    } else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (widget->isWindow())
        widget->setWindowTitle(text);
    else
        widget->setProperty(kTextProperty, text);
}

QColor textColor(const QWidget *widget) { return widget->palette().color(QPalette::Active, widget->foregroundRole()); }

std::optional<QColor> ownTextColor(const QWidget *widget) {
    // Only a colour set in this widget's own palette counts.
    if (!widget->palette().isBrushSet(QPalette::Active, widget->foregroundRole()))
        return std::nullopt;
    return textColor(widget);
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette p = widget->palette();
    const QPalette::ColorRole role = widget->foregroundRole();
    // Active and Inactive get the colour as given, so it does not change with window focus.
    p.setColor(QPalette::Active, role, color);
    p.setColor(QPalette::Inactive, role, color);
    // Controls that take input show plainly when they are not in use.
    const bool input = widget->focusPolicy() != Qt::NoFocus;
    p.setColor(QPalette::Disabled, role,
               input ? faded(color, p.color(QPalette::Active, widget->backgroundRole())) : color);
    widget->setPalette(p);
}

std::optional<QColor> ownBackground(const QWidget *widget) {
    // Without auto-fill the palette's background is not painted, so no background of its own is
    // reported.
    if (!widget->autoFillBackground())
        return std::nullopt;
    return widget->palette().color(QPalette::Active, widget->backgroundRole());
}

} // namespace zax::qtw
