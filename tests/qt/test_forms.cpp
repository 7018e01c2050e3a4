// Every window as the runtime builds it from the form tables, read back from
// the widgets themselves.
#include "QtFixture.h"

#include "qt/QtWidgets.h"

#include <QAccessible>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <array>
#include <string>

namespace zax::test {
namespace {

using forms::ControlDef;
using forms::Kind;
using forms::WindowDef;

class EveryWindow : public ::testing::TestWithParam<const WindowDef *> {};

std::string windowName(const ::testing::TestParamInfo<const WindowDef *> &info) {
    return "window" + std::to_string(info.index);
}

bool takesFocus(Kind kind) { return kind == Kind::EditBox || kind == Kind::RadioButton || kind == Kind::SuperButton; }

TEST_P(EveryWindow, ControlsMatchTheirDefinition) {
    const WindowDef &def = *GetParam();
    TestRuntime rt;
    withWindow(rt, def.name, [&] {
        for (const ControlDef &c : def.controls) {
            SCOPED_TRACE(std::string(def.name) + " / " + std::string(c.name));
            const std::optional<ControlSnapshot> s = rt.inspectControl(def.name, c.name);
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(s->kind, c.kind);
            EXPECT_EQ(s->interval, c.interval);
            EXPECT_EQ(s->text, Text::fromUtf8(c.text));
            if (c.kind == Kind::Timer) {
                EXPECT_FALSE(s->visible);
                EXPECT_EQ(rt.controlWidget(def.name, c.name), nullptr);
                continue;
            }
            EXPECT_EQ((std::array{s->left, s->top, s->width, s->height}),
                      (std::array{c.left, c.top, c.width, c.height}));
            EXPECT_EQ(s->visible, c.visible);
            EXPECT_EQ(s->disabled, c.disabled);
            EXPECT_EQ(s->checked, c.checked);
            EXPECT_EQ(s->textColor, c.textColor);
            EXPECT_EQ(s->background, c.background);
            EXPECT_EQ(s->maxLength, c.maxLength);

            const QWidget *w = rt.controlWidget(def.name, c.name);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->objectName(), utf8ToQString(c.name));
            // A screen reader hears what the control shows, or what it is for;
            // the design name never.
            QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
            ASSERT_NE(spoken, nullptr);
            EXPECT_EQ(spoken->text(QAccessible::Name), utf8ToQString(c.spoken.empty() ? c.text : c.spoken));
            EXPECT_NE(spoken->text(QAccessible::Name), utf8ToQString(c.name));
            EXPECT_EQ(static_cast<bool>(w->focusPolicy() & Qt::TabFocus), takesFocus(c.kind));
            const QFontInfo font(w->font());
            EXPECT_EQ(font.pixelSize(), c.font ? c.font->pixelHeight : 12);
            EXPECT_EQ(w->font().weight(), c.font ? c.font->weight : QFont::Normal);
        }
    });
}

TEST_P(EveryWindow, WindowMatchesItsDefinition) {
    const WindowDef &def = *GetParam();
    TestRuntime rt;
    withWindow(rt, def.name, [&] {
        const std::optional<WindowSnapshot> s = rt.inspectWindow(def.name);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->title, Text::fromUtf8(def.title));
        EXPECT_EQ((std::array{s->width, s->height}), (std::array{def.width, def.height}));
        EXPECT_EQ(s->frameless, def.frameless);
        EXPECT_TRUE(s->visible);
        EXPECT_TRUE(rt.visible(def.name));

        const QWidget *w = rt.windowWidget(def.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), utf8ToQString(def.name));
        // Announced by its title, or by what it is where it has none.
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w));
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), utf8ToQString(def.spoken.empty() ? def.title : def.spoken));
        EXPECT_FALSE(spoken->text(QAccessible::Name).isEmpty());
        // One that demands attention is read whole as it opens, as a message box is.
        EXPECT_EQ(spoken->role() == QAccessible::AlertMessage, def.alert);
        // The frame, where there is one, is part of the designed outer size.
        const QSize client =
            QSize(def.width, def.height).shrunkBy(def.frameless ? QMargins() : qtw::FormWindow::assumedFrame());
        EXPECT_EQ(w->size(), client);
        // A modal window stays in front of the start-up window; the frameless
        // ones stay on top of everything. The start-up window is an ordinary
        // top-level window that shows in the task bar.
        EXPECT_EQ(w->isModal(), def.name != kMain);
        EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint), def.frameless && def.name != kMain);
        EXPECT_EQ(w->windowType(), Qt::Window);
        // The start-up window takes its icon once it has painted.
        if (def.name == kMain)
            static_cast<void>(QTest::qWaitFor([w] { return !w->windowIcon().isNull(); }, 2000));
        EXPECT_EQ(w->windowIcon().isNull(), def.icon.empty());
    });
}

// The widget on top at a point is the one declared last there, unless one
// declared earlier is raised above the rest.
TEST_P(EveryWindow, StackingFollowsTheDefinition) {
    const WindowDef &def = *GetParam();
    TestRuntime rt;
    withWindow(rt, def.name, [&] {
        QWidget *window = rt.windowWidget(def.name);
        for (const ControlDef &c : def.controls) {
            if (c.kind == Kind::Timer || !c.visible)
                continue;
            const QPoint centre(c.left + c.width / 2, c.top + c.height / 2);
            const ControlDef *expected = nullptr;
            for (const ControlDef &other : def.controls) {
                if (other.kind == Kind::Timer || !other.visible ||
                    !QRect(other.left, other.top, other.width, other.height).contains(centre))
                    continue;
                if (!expected || other.raised || !expected->raised)
                    expected = &other;
            }
            SCOPED_TRACE(std::string(c.name));
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(window->childAt(centre), rt.controlWidget(def.name, expected->name))
                << "expected " << expected->name << " on top";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryWindow, ::testing::ValuesIn(forms::allWindows()), windowName);

TEST(MainWindow, TabOrderIsDefinitionOrderOfFocusableControls) {
    TestRuntime rt;
    withWindow(rt, kMain, [&] {
        std::vector<QWidget *> expected;
        for (const ControlDef &c : forms::mainWindow().controls)
            if (takesFocus(c.kind))
                expected.push_back(rt.controlWidget(kMain, c.name));
        ASSERT_FALSE(expected.empty());
        std::vector<QWidget *> chain{expected.front()};
        for (QWidget *w = expected.front()->nextInFocusChain(); w != expected.front(); w = w->nextInFocusChain())
            if (std::find(expected.begin(), expected.end(), w) != expected.end())
                chain.push_back(w);
        EXPECT_EQ(chain, expected);
    });
}

// The edit boxes lie over the number placeholders of the radio captions:
// each field over a caption covers exactly one run of digits, and every run
// lies under a field.
TEST(MainWindow, CaptionPlaceholdersLieUnderTheirFields) {
    TestRuntime rt;
    withWindow(rt, kMain, [&] {
        const WindowDef &def = forms::mainWindow();
        for (const ControlDef &radio : def.controls) {
            if (radio.kind != Kind::RadioButton)
                continue;
            SCOPED_TRACE(std::string(radio.name));
            const QString caption = utf8ToQString(radio.text);
            const QFontMetrics fm(rt.controlWidget(kMain, radio.name)->font());
            const int origin = radio.left + qtw::RadioButton::kCaptionLeft;
            std::vector<std::pair<int, int>> runs; // x from, x to, in window coordinates
            for (qsizetype start = 0; start < caption.size();) {
                qsizetype end = start;
                while (end < caption.size() && caption[end].isDigit())
                    ++end;
                if (end == start) {
                    ++start;
                    continue;
                }
                runs.emplace_back(origin + fm.horizontalAdvance(caption.left(start)),
                                  origin + fm.horizontalAdvance(caption.left(end)));
                start = end;
            }
            auto inside = [](const ControlDef &field, std::pair<int, int> run) {
                return field.left <= run.first && run.second <= field.left + field.width;
            };
            std::vector<const ControlDef *> fields;
            for (const ControlDef &c : def.controls)
                if (c.kind == Kind::EditBox && c.top < radio.top + radio.height && radio.top < c.top + c.height)
                    fields.push_back(&c);
            ASSERT_FALSE(fields.empty());
            for (const ControlDef *field : fields)
                EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [&](auto run) { return inside(*field, run); }), 1)
                    << field->name << " should cover exactly one placeholder";
            for (auto run : runs)
                EXPECT_TRUE(std::any_of(fields.begin(), fields.end(), [&](auto *f) { return inside(*f, run); }))
                    << "digits at " << run.first << ".." << run.second << " lie under no field";
        }
    });
}

} // namespace
} // namespace zax::test
