#pragma once
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The windows and the menu as data. Both runtimes build from these tables,
// so what the real program shows and what the tests drive cannot drift.
namespace zax::forms {

enum class Kind {
    EditBox,
    RadioButton,
    SuperButton,
    GraphicButton,
    TransparentLabel,
    Label,
    Timer,
    Canvas,
    PictureBox,
    HyperlinkBox,
};

enum class Event {
    Created,
    Clicked,
    TextChanged,
    Tick,
    TrayEvent,
    LeftButtonDown,
    Drawing,
    Selected,
};

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb &, const Rgb &) = default;
};

struct Font {
    std::string_view face;
    int pixelHeight = 12;
    int weight = 400;
};

enum class Align { Left, Center };

struct ControlDef {
    std::string_view name;
    Kind kind;
    int left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool disabled = false;
    bool checked = false;
    std::string_view text;         // UTF-8; converted to GBK when created
    std::optional<Rgb> textColor;  // none: the platform's default
    std::optional<Rgb> background; // none: transparent / default
    std::optional<Font> font;      // none: the default UI font
    int maxLength = 0;             // edit boxes; 0 = no limit
    int interval = 0;              // timers
    Align align = Align::Left;
    std::string_view picture;          // resting picture (asset file name)
    std::string_view highlightPicture; // while the pointer is over it
    bool raised = false;               // stacked above the controls declared after it
    std::span<const Event> events;     // events the program handles
    std::string_view link;             // hyperlink boxes: what a click opens
    // What a screen reader announces where the control shows no text of its
    // own (fields by their caption, picture buttons by their purpose); empty:
    // the text it shows.
    std::string_view spoken;
};

struct WindowDef {
    std::string_view name;
    std::string_view title;
    int width = 0, height = 0;
    int left = 50, top = 50;
    bool frameless = true;
    std::optional<Rgb> background;
    std::string_view backgroundPicture;
    std::string_view icon;
    std::span<const ControlDef> controls;
    std::span<const Event> events;
    std::string_view spoken; // for a window without a title; empty: the title
    // Demands attention as it opens: a screen reader reads it whole, as it
    // reads a message box, with the texts it shows as its description.
    bool alert = false;
};

// Every menu item by a stable id; the table gives their order, so an item
// inserted into it renumbers nothing.
enum class MenuId {
    TrayMenu,        // top level: the tray menu
    ShowForShutdown, // "定时关机"
    ShowForHibernate,
    ShutdownNow,
    RestartNow,
    LogOff,
    HibernateNow,
    Cancel,
    Exit,
    Help,
    Minimize,
    StartMinimized,
    SecondClickMenu, // top level: the second-click menu
    SecondClickItem,
};

struct MenuItemDef {
    MenuId id;
    int level; // 0 top-level, 1 sub-item of the nearest top-level item above
    std::string_view caption;
    bool shown;
    bool handled; // has a selected handler
};

const WindowDef &mainWindow();
const WindowDef &aboutWindow();
const WindowDef &countdownWindow();
const WindowDef &hibernateNoticeWindow();
std::span<const WindowDef *const> allWindows();
const WindowDef *findWindow(std::string_view name);
const ControlDef *findControl(const WindowDef &w, std::string_view name);

std::span<const MenuItemDef> mainMenu();

// Sub-items of a top-level item that are shown, in order.
std::vector<const MenuItemDef *> shownSubItems(MenuId topLevel);

} // namespace zax::forms
