// What screen readers and keyboard users are given: the windows that demand
// attention read whole as they open, news told where a screen reader listens,
// and the focus shown from the start.
#include "QtFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>

namespace zax::test {
namespace {

QString descriptionOf(QWidget *widget) {
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    return spoken ? spoken->text(QAccessible::Description) : QStringLiteral("<none>");
}

TEST(ScreenReader, AlertsAreDescribedByTheTextsTheyShow) {
    struct Case {
        Name window;
        const char *description;
    };
    // clang-format off
    const Case cases[] = {
        {kCountdown, "10"},
        {kHibernateNotice, "请注意使用电脑时间！ 为了您的健康，休息一下吧！ 正在进入休眠状态，请稍后......"},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.window));
        TestRuntime rt;
        withWindow(rt, c.window, [&] {
            QWidget *window = rt.windowWidget(c.window);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::AlertMessage);
            EXPECT_EQ(descriptionOf(window), QString::fromUtf8(c.description));
        });
    }
}

TEST(ScreenReader, NewsIsToldOnTheWindowAndOnTheControlWithTheFocus) {
    TestRuntime rt;
    withWindow(rt, kCountdown, [&] {
        QWidget *window = rt.windowWidget(kCountdown);
        QWidget *cancel = rt.controlWidget(kCountdown, kCountdownCancel);
        QWidget *now = rt.controlWidget(kCountdown, kCountdownNow);
        ASSERT_TRUE(QTest::qWaitFor([cancel] { return cancel->hasFocus(); }, 2000))
            << "opens with the focus on 取消关机";

        rt.announce(kCountdown, Text::fromUtf8("5"));
        EXPECT_EQ(descriptionOf(window), "5");
        EXPECT_EQ(descriptionOf(cancel), "5");
        EXPECT_EQ(descriptionOf(now), "");

        // The next news goes where the focus is now, and only there.
        now->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(now->hasFocus());
        rt.announce(kCountdown, Text::fromUtf8("3"));
        EXPECT_EQ(descriptionOf(window), "3");
        EXPECT_EQ(descriptionOf(now), "3");
        EXPECT_EQ(descriptionOf(cancel), "");

        // Back on a control later, old news is not heard there again.
        cancel->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(descriptionOf(now), "3") << "kept while screen readers may still read it";
        now->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(now->hasFocus());
        EXPECT_EQ(descriptionOf(now), "");
        EXPECT_EQ(descriptionOf(window), "3");
    });
    // Of a window that is not open: nothing, and no harm.
    rt.announce(kCountdown, Text::fromUtf8("2"));
}

// Dark pixels on the line where the focus frame is drawn, 3 px inside the button.
int darkOnTheFrameLine(QWidget *button) {
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int y = static_cast<int>(3 * ratio);
    int dark = 0;
    for (int x = static_cast<int>(4 * ratio); x < image.width() - static_cast<int>(4 * ratio); ++x)
        if (qGray(image.pixel(x, y)) < 80)
            ++dark;
    return dark;
}

TEST(ScreenReader, TheFocusIsShownFromTheMomentTheCountdownOpens) {
    TestRuntime rt;
    withWindow(rt, kCountdown, [&] {
        QWidget *cancel = rt.controlWidget(kCountdown, kCountdownCancel);
        QWidget *now = rt.controlWidget(kCountdown, kCountdownNow);
        ASSERT_TRUE(QTest::qWaitFor([cancel] { return cancel->hasFocus(); }, 2000));
        // No key pressed yet: still the frame shows on 取消关机, and only there.
        EXPECT_GT(darkOnTheFrameLine(cancel), 10);
        EXPECT_EQ(darkOnTheFrameLine(now), 0);
        now->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(darkOnTheFrameLine(cancel), 0);
        EXPECT_GT(darkOnTheFrameLine(now), 10);
    });
}

} // namespace
} // namespace zax::test
