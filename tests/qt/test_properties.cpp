// Properties written and read back through the runtime, and the controls'
// own behaviour under the user's hands.
#include "QtFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <iterator>

namespace zax::test {
namespace {

// ---- Texts ----------------------------------------------------------------------

struct TextCase {
    const char *what;
    Text value;
};

// clang-format off
const TextCase kTexts[] = {
    {"empty", Text{}},
    {"digits", Text::fromUtf8("2026")},
    {"Chinese", Text::fromUtf8("定时关机(或定时休眠)已取消，请重新设定！")},
    {"line break", Text::fromUtf8("我要Lanvo\r\nlanvo.example")},
    {"spaces kept", Text::fromUtf8("  12 时 ")},
    // Bytes that do not survive GBK -> UTF-16 -> GBK must still read back.
    {"raw bytes", Text::fromGbk(std::string("\x80\xff", 2))},
};
// clang-format on

class TextRoundTrip : public ::testing::TestWithParam<std::tuple<std::string_view, TextCase>> {};

// The handler is bound before the write. Its expectation is checked only when the form definition
// lists TextChanged for the control and the new text differs from the old one.
TEST_P(TextRoundTrip, WrittenTextReadsBackExactly) {
    const auto [control, tc] = GetParam();
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    // A handler answers every change, as the field checks do.
    Text seenByHandler = Text::fromUtf8("unset");
    // The handler reads back through the runtime, so it sees the text as stored after the change.
    rt.bind(kMain, control, Event::TextChanged, [&](int) { seenByHandler = rt.text(kMain, control); });
    // Worked out before the write: writing the text a control already holds is not expected to
    // raise a change.
    const bool changes = !(rt.text(kMain, control) == tc.value);
    rt.setText(kMain, control, tc.value);
    EXPECT_EQ(rt.text(kMain, control), tc.value) << tc.what;
    // The inspected state must agree with the read path, not only with rt.text.
    EXPECT_EQ(rt.inspectControl(kMain, control)->text, tc.value) << tc.what;
    const forms::ControlDef *def = forms::findControl(forms::mainWindow(), control);
    const bool raisesChange =
        std::find(def->events.begin(), def->events.end(), Event::TextChanged) != def->events.end();
    if (raisesChange && changes) {
        EXPECT_EQ(seenByHandler, tc.value) << tc.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, TextRoundTrip,
                         ::testing::Combine(::testing::Values(kEditMonth, kEditYear, kStatusLine, kCountdownSecondLabel,
                                                              kCalWeekdayNumber, kRadioDelay, kArmShutdown),
                                            ::testing::ValuesIn(kTexts)),
                         [](const auto &p) {
                             // In Combine the texts vary fastest, so index divided by the six
                             // texts is the control's position. For example, index 13 gives
                             // control2.
                             return "control" + std::to_string(p.index / std::size(kTexts)) + "_" +
                                    testName(std::get<1>(p.param).what);
                         });

// The steps share one field, so each depends on the text the last one left. "7" is written, then
// rewritten unchanged; typing "2" gives "72"; the letter is refused; Backspace returns to "7"; the
// empty write is a change again.
TEST(Properties, EditBoxRaisesTextChangedOnlyWhenItsTextChanges) {
    struct Step {
        const char *what;
        std::function<void(TestRuntime &, QLineEdit &)> act;
        int changes;
    };
    // clang-format off
    const Step steps[] = {
        {"program write of a new text", [](TestRuntime &rt, QLineEdit &) { rt.setText(kMain, kEditHour, Text::fromUtf8("7")); }, 1},
        {"program write of the same text", [](TestRuntime &rt, QLineEdit &) { rt.setText(kMain, kEditHour, Text::fromUtf8("7")); }, 0},
        {"typed digit", [](TestRuntime &, QLineEdit &e) { QTest::keyClicks(&e, "2"); }, 1},
        {"typed letter", [](TestRuntime &, QLineEdit &e) { QTest::keyClicks(&e, "x"); }, 0},
        {"erased by the user", [](TestRuntime &, QLineEdit &e) { QTest::keyClick(&e, Qt::Key_Backspace); }, 1},
        {"program write of the empty text", [](TestRuntime &rt, QLineEdit &) { rt.setText(kMain, kEditHour, Text{}); }, 1},
    };
    // clang-format on
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    // The field must be enabled and focused for the typed keys to reach it.
    rt.setDisabled(kMain, kEditHour, false);
    auto *edit = qobject_cast<QLineEdit *>(rt.controlWidget(kMain, kEditHour));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    int changes = 0;
    rt.bind(kMain, kEditHour, Event::TextChanged, [&](int) { ++changes; });
    for (const Step &step : steps) {
        // The counter is reset per step, so each count covers only that step's action.
        changes = 0;
        step.act(rt, *edit);
        EXPECT_EQ(changes, step.changes) << step.what;
    }
}

// ---- Edit boxes under the user's hands ------------------------------------------

struct Typing {
    const char *what;
    std::string_view field;
    const char *before;
    const char *typed;  // typed key by key
    const char *pasted; // then pasted, unless null
    const char *after;
};

// Each row gives the field, its starting text, keys typed one by one, an optional paste and the
// expected text. "123" in the month stops at "12". The paste "4567" into the delay hours keeps
// "45". "1a" is refused whole, leaving "3". A full "59" refuses any paste.
const Typing kTyping[] = {
    {"digits up to the limit", kEditMonth, "", "123", nullptr, "12"},
    {"letters refused", kEditHour, "", "a1b2", nullptr, "12"},
    {"year takes four", kEditYear, "", "20261", nullptr, "2026"},
    {"punctuation and signs refused", kEditDelayMinutes, "", "-+.,5", nullptr, "5"},
    {"pasted digits", kEditDay, "", "", "27", "27"},
    {"pasted letters refused whole", kEditDay, "3", "", "1a", "3"},
    {"paste cut at the limit", kEditDelayHours, "", "", "4567", "45"},
    {"paste into a full field refused", kEditMinute, "59", "", "1", "59"},
};

class EditBoxInput : public ::testing::TestWithParam<Typing> {};

TEST_P(EditBoxInput, AcceptsOnlyDigitsWithinTheLimit) {
    const Typing &t = GetParam();
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    rt.setDisabled(kMain, t.field, false);
    rt.setText(kMain, t.field, Text::fromUtf8(t.before));
    auto *edit = qobject_cast<QLineEdit *>(rt.controlWidget(kMain, t.field));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    // The cursor moves to the end, so typing and pasting append to the starting text.
    edit->end(false);
    QTest::keyClicks(edit, t.typed);
    if (t.pasted) {
        // This goes through the system clipboard and a Ctrl+V key press, as a user's paste would.
        QApplication::clipboard()->setText(QString::fromUtf8(t.pasted));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(rt.text(kMain, t.field), Text::fromUtf8(t.after)) << t.what;
}

INSTANTIATE_TEST_SUITE_P(Typing, EditBoxInput, ::testing::ValuesIn(kTyping),
                         [](const auto &p) { return testName(p.param.what); });

// The selection always starts at 0. A length past the four characters is clamped, so 9 selects
// "2026". Each write also focuses the field.
TEST(Properties, SelectionLengthSelectsFromTheStartAndFocusesTheField) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    rt.setDisabled(kMain, kEditYear, false);
    rt.setText(kMain, kEditYear, Text::fromUtf8("2026"));
    auto *edit = qobject_cast<QLineEdit *>(rt.controlWidget(kMain, kEditYear));
    for (const auto &[length, selected] : {std::pair{2, "20"}, std::pair{4, "2026"}, std::pair{9, "2026"}}) {
        rt.setSelectionLength(kMain, kEditYear, length);
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(selected)) << length;
        EXPECT_EQ(edit->selectionStart(), 0);
        EXPECT_EQ(rt.windowWidget(kMain)->focusWidget(), edit);
    }
}

// ---- Radio buttons ---------------------------------------------------------------

TEST(Properties, RadioButtonsFormOneGroupAndProgramWritesChangeOnlyTheirButton) {
    enum Act { ClickAbsolute, ClickDelay, WriteAbsolute0, WriteAbsolute1, WriteDelay0, WriteDelay1 };
    // The starting state has Delay checked. A click keeps the group exclusive, while a program
    // write changes only its own button. WriteDelay0 leaves both unchecked, WriteDelay1 after
    // Absolute was checked leaves both checked, and WriteAbsolute0 leaves Delay alone.
    struct Step {
        Act act;
        bool absolute, delay; // Checked afterwards
    };
    // Starts as defined: Delay selected.
    // clang-format off
    const Step steps[] = {
        {ClickAbsolute, true, false}, {ClickAbsolute, true, false}, {ClickDelay, false, true},
        {WriteDelay0, false, false},  {WriteAbsolute1, true, false}, {WriteDelay1, true, true},
        {ClickDelay, false, true},    {WriteAbsolute0, false, true},
    };
    // clang-format on
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    std::vector<std::pair<bool, bool>> seenInClicked;
    for (Name radio : {kRadioAbsolute, kRadioDelay})
        rt.bind(kMain, radio, Event::Clicked, [&](int) {
            // Records both Checked states at the moment Clicked is dispatched.
            seenInClicked.emplace_back(rt.checked(kMain, kRadioAbsolute), rt.checked(kMain, kRadioDelay));
        });
    auto click = [&](Name radio) {
        // Anywhere on the control, not only on its indicator or caption.
        QWidget *w = rt.controlWidget(kMain, radio);
        // Clicks three pixels from the right edge at mid-height, away from the indicator.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 3, w->height() / 2));
    };
    for (const Step &step : steps) {
        seenInClicked.clear();
        switch (step.act) {
        case ClickAbsolute: click(kRadioAbsolute); break;
        case ClickDelay: click(kRadioDelay); break;
        case WriteAbsolute0: rt.setChecked(kMain, kRadioAbsolute, false); break;
        case WriteAbsolute1: rt.setChecked(kMain, kRadioAbsolute, true); break;
        case WriteDelay0: rt.setChecked(kMain, kRadioDelay, false); break;
        case WriteDelay1: rt.setChecked(kMain, kRadioDelay, true); break;
        }
        SCOPED_TRACE(static_cast<int>(&step - steps));
        EXPECT_EQ(rt.checked(kMain, kRadioAbsolute), step.absolute);
        EXPECT_EQ(rt.checked(kMain, kRadioDelay), step.delay);
        // Only the two click acts may raise Clicked; program writes must raise nothing.
        const bool clicked = step.act == ClickAbsolute || step.act == ClickDelay;
        // A click is reported once, after the group has updated Checked.
        if (clicked)
            EXPECT_EQ(seenInClicked, (std::vector{std::pair{step.absolute, step.delay}}));
        else
            EXPECT_TRUE(seenInClicked.empty());
    }
}

// ---- Window visibility -----------------------------------------------------------

TEST(Properties, HidingTheMainWindowMinimisesItWhereThereIsNoTray) {
    // Without a tray, hiding minimises the window and it stays visible. With a tray it is really
    // hidden. In both cases the runtime reports it as not visible, and showing it restores a
    // normal, unminimised window.
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray ? "with a tray" : "without a tray");
        TestRuntime rt;
        rt.trayOverride = tray;
        rt.loadStartupWindow(kMain);
        QWidget *w = rt.windowWidget(kMain);
        rt.setWindowVisible(kMain, false);
        EXPECT_FALSE(rt.visible(kMain));
        EXPECT_EQ(w->isMinimized(), !tray);
        EXPECT_EQ(w->isVisible(), !tray) << "without a tray it stays in the task bar";
        rt.setWindowVisible(kMain, true);
        EXPECT_TRUE(rt.visible(kMain));
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(w->isMinimized());
    }
}

TEST(Properties, ControlVisibilityDisabledIntervalAndColourRoundTrip) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    // The sequence 0, 1, 0 checks each property both ways and back. Disabled gets the opposite of
    // v, and Interval goes 0, 1000, 0.
    for (const int v : {0, 1, 0}) {
        rt.set(kMain, kCancelButton, Prop::Visible, v);
        EXPECT_EQ(rt.get(kMain, kCancelButton, Prop::Visible), v);
        EXPECT_EQ(rt.controlWidget(kMain, kCancelButton)->isHidden(), v == 0);
        rt.set(kMain, kArmShutdown, Prop::Disabled, 1 - v);
        EXPECT_EQ(rt.get(kMain, kArmShutdown, Prop::Disabled), 1 - v);
        EXPECT_EQ(rt.controlWidget(kMain, kArmShutdown)->isEnabled(), v == 1);
        rt.set(kMain, kTimerRestartWatcher, Prop::Interval, 1000 * v);
        EXPECT_EQ(rt.interval(kMain, kTimerRestartWatcher), 1000 * v);
    }
    for (const Rgb color : {Rgb{255, 0, 0}, Rgb{0, 136, 255}}) {
        rt.setTextColor(kMain, kStatusLine, color);
        EXPECT_EQ(rt.textColor(kMain, kStatusLine), color);
        EXPECT_EQ(rt.inspectControl(kMain, kStatusLine)->textColor, color);
    }
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    // Installs itself as an event filter on the widget; the filter goes away when this object is
    // destroyed.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        // Returns false, so the paint still reaches the widget.
        return false;
    }
};

// The clock rewrites its labels every second, mostly unchanged: only a real
// change may cost a repaint.
TEST(Properties, RewritingTheSameTextOrColourRepaintsNothing) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    QWidget *label = rt.controlWidget(kMain, kCalDay);
    // Pending paints are flushed before counting, so only the writes below are measured.
    QCoreApplication::processEvents();
    PaintCounter counter(label);
    const Text day = Text::fromUtf8("13");
    for (int second = 0; second < 3; ++second) {
        rt.setText(kMain, kCalDay, day);
        rt.setTextColor(kMain, kCalDay, Rgb{255, 0, 0});
        QCoreApplication::processEvents();
        // The first pass may cost one repaint; the identical rewrites in later passes must add
        // none.
        EXPECT_EQ(counter.paints, 1) << "second " << second;
    }
    rt.setText(kMain, kCalDay, Text::fromUtf8("14"));
    QCoreApplication::processEvents();
    // A real text change costs exactly one more paint.
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(rt.text(kMain, kCalDay), Text::fromUtf8("14"));
}

TEST(Properties, TooltipBreaksLinesAtCrLf) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    rt.attachTooltip(kMain, kLinkButton, Text::fromUtf8("我要Lanvo\r\nlanvo.example"), true, false);
    // CR LF in the given text becomes a single LF in the Qt tooltip.
    EXPECT_EQ(rt.controlWidget(kMain, kLinkButton)->toolTip(), QStringLiteral("我要Lanvo\nlanvo.example"));
}

// ---- Mouse ------------------------------------------------------------------------

TEST(Mouse, PressAnywhereOnTheCalendarBlockReachesTheLabelAboveIt) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    int presses = 0;
    // Presses are counted on the hotspot's LeftButtonDown, though the pointer lands on the labels
    // drawn above it.
    rt.bind(kMain, kCalendarHotspot, Event::LeftButtonDown, [&](int) { ++presses; });
    // Through the window, so the platform finds the widget under the pointer.
    QWindow *window = rt.windowWidget(kMain)->windowHandle();
    int expected = 0;
    for (Name label : {kCalYearMonth, kCalDay, kCalWeekdayText}) {
        const forms::ControlDef *c = forms::findControl(forms::mainWindow(), label);
        // The form's coordinates are used as window-relative points.
        const QPoint centre(c->left + c->width / 2, c->top + c->height / 2);
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        // The count rises on the press itself, before any release.
        EXPECT_EQ(presses, ++expected) << label << ": the press alone counts";
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
    }
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(30, 40));
    EXPECT_EQ(presses, expected) << "the right button does not count";
}

TEST(Mouse, ButtonsShowTheirHighlightPictureWhileThePointerIsOverThem) {
    TestRuntime rt;
    rt.loadStartupWindow(kMain);
    QWindow *window = rt.windowWidget(kMain)->windowHandle();
    for (const forms::ControlDef &c : forms::mainWindow().controls) {
        if (c.kind != forms::Kind::SuperButton && c.kind != forms::Kind::GraphicButton)
            continue;
        SCOPED_TRACE(std::string(c.name));
        // Made visible and raised, so the pointer at its centre is over this button and not
        // another control.
        rt.setVisible(kMain, c.name, true);
        QWidget *button = rt.controlWidget(kMain, c.name);
        button->raise();
        QTest::mouseMove(window, QPoint(1, 1));
        const QImage resting = button->grab().toImage();
        QTest::mouseMove(window, button->geometry().center());
        ASSERT_TRUE(button->underMouse());
        const QImage hovered = button->grab().toImage();
        // The resting and hovered images must differ exactly when the definition names a highlight
        // picture.
        EXPECT_EQ(resting != hovered, !c.highlightPicture.empty());
    }
}

// ---- Hyperlink boxes --------------------------------------------------------------

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    // Called by name through setUrlHandler, which needs Q_OBJECT and the moc include at the end of
    // the file.
    void open(const QUrl &url) { opened.push_back(url.toString()); }
};

TEST(Properties, HyperlinkBoxOpensItsLinkByItself) {
    UrlCatcher catcher;
    for (const char *scheme : {"http", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    TestRuntime rt;
    std::vector<QString> expected;
    withWindow(rt, kAbout, [&] {
        for (const forms::ControlDef &c : forms::aboutWindow().controls) {
            if (c.kind != forms::Kind::HyperlinkBox)
                continue;
            QTest::mouseClick(rt.controlWidget(kAbout, c.name), Qt::LeftButton);
            expected.push_back(utf8ToQString(c.link));
        }
    });
    // The handlers are removed before the catcher goes out of scope.
    for (const char *scheme : {"http", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Guards against a vacuous pass when the about window has no hyperlink boxes.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(catcher.opened, expected);
}

} // namespace
} // namespace zax::test

#include "test_properties.moc"
