/*
 * Checks which part of a CaptionLabel a new caption repaints and that no old pixels remain. The
 * fixture shows a fixed-size window holding a left-aligned label and installs a PaintLog that
 * records the rectangle of each paint event. Each step sets a caption and runs pending events,
 * then reads the last logged rectangle. It then compares what the screen shows with a fresh full
 * render of the window.
 */
#include "qt/widgets/CaptionLabel.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace zax::test {
namespace {

// Notes the area of every paint of the label.
class PaintLog : public QObject {
public:
    std::vector<QRect> rects;

protected:
    // Returns false, so the paint still reaches the label: the filter only watches.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            rects.push_back(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

// A window with the clock line's label, as the main window places it.
class CaptionLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.setFixedSize(382, 111);
        QPalette p = window_.palette();
        p.setColor(QPalette::Window, QColor(236, 233, 216));
        window_.setPalette(p);
        // With its own background filled, leftover glyph pixels outside a partial repaint would
        // differ from the fresh render.
        window_.setAutoFillBackground(true);
        label_ = new qtw::CaptionLabel(Qt::AlignLeft, &window_);
        label_->setGeometry(116, 3, 184, 16);
        label_->setCaption(QStringLiteral("现在的时间是：23 时 59 分58秒"));
        label_->installEventFilter(&log_);
        window_.show();
        // The first show paints the whole label, so the log is emptied afterwards, leaving only
        // the paints caused by the test.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        QApplication::processEvents();
        log_.rects.clear();
    }

    void setAndPaint(const QString &caption) {
        label_->setCaption(caption);
        QApplication::processEvents();
    }

    // What the window shows, from its backing store (offscreen platform),
    // against the whole window painted anew.
    void expectShownAsPaintedAnew() {
        // The screen grab reads what is already drawn, while grab() renders the window again, so
        // any difference means a repaint left stale pixels.
        const QImage shown =
            window_.screen()->grabWindow(window_.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage anew = window_.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), anew.size());
        EXPECT_TRUE(shown == anew) << "stale pixels left by a partial repaint";
    }

    QWidget window_;
    qtw::CaptionLabel *label_ = nullptr;
    PaintLog log_;
};

TEST_F(CaptionLabelTest, ANewEndRepaintsOnlyTheEndAndLeavesNothingStale) {
    const struct {
        const char *caption;
        bool wholeLine;
    } steps[] = {
        {"现在的时间是：23 时 59 分59秒", false}, // the seconds
        {"现在的时间是：0 时 0 分0秒", false},    // shorter: the hour and all after it
        {"现在的时间是：0 时 0 分1秒", false},
        {"现在的时间是：10 时 10 分10秒", false}, // longer
        {"另一行", true},                         // nothing in common
        {"", true},
        {"现在的时间是：10 时 10 分10秒", true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.caption);
        log_.rects.clear();
        setAndPaint(QString::fromUtf8(step.caption));
        ASSERT_FALSE(log_.rects.empty());
        const QRect painted = log_.rects.back();
        if (step.wholeLine) {
            EXPECT_EQ(painted.left(), 0);
        } else {
            // A partial repaint skips the unchanged start and runs to the label's right edge: at a
            // width of 184, right() is 183.
            EXPECT_GT(painted.left(), 0);
            EXPECT_EQ(painted.right(), label_->width() - 1);
        }
        EXPECT_EQ(label_->text(), QString::fromUtf8(step.caption));
        expectShownAsPaintedAnew();
    }
}

TEST_F(CaptionLabelTest, ACentredOrSqueezedLineIsRepaintedWhole) {
    auto *centred = new qtw::CaptionLabel(Qt::AlignHCenter, &window_);
    centred->setGeometry(10, 40, 100, 16);
    centred->setCaption(QStringLiteral("12"));
    centred->show();
    PaintLog log;
    centred->installEventFilter(&log);
    QApplication::processEvents();
    log.rects.clear();
    // A centred text shifts as it grows, so even the unchanged "12" moves and the paint must start
    // at 0.
    centred->setCaption(QStringLiteral("123")); // wider: every letter moves
    QApplication::processEvents();
    ASSERT_FALSE(log.rects.empty());
    EXPECT_EQ(log.rects.back().left(), 0);
    expectShownAsPaintedAnew();

    // Too wide for the label: the letters close up, all of them.
    log_.rects.clear();
    // A caption wider than 184 pixels is squeezed, so every letter moves and the whole line is
    // repainted.
    setAndPaint(QStringLiteral("现在的时间是：2026年12月13日 23时59分58秒 and more"));
    ASSERT_FALSE(log_.rects.empty());
    EXPECT_EQ(log_.rects.back().left(), 0);
    expectShownAsPaintedAnew();
}

} // namespace
} // namespace zax::test
