/*
 * Builds the About text once and opens the addresses behind the main window's calendar and link
 * controls. The text is put together in UTF-8 from the line table and the site addresses in
 * forms/Links.h. It is converted to `Text` on first use and then drawn on the About canvas.
 */
#include "popups/AboutWindow.h"

#include "forms/Links.h"
#include "forms/Names.h"

#include <string>
#include <string_view>

namespace zax {

namespace {

using namespace names;

// The site list shows addresses the way people type them: no scheme.
constexpr std::string_view withoutScheme(std::string_view address) {
    constexpr std::string_view scheme = "http://";
    return address.starts_with(scheme) ? address.substr(scheme.size()) : address;
}
static_assert(withoutScheme(links::kLanvoHome) == links::kLanvoHost);

std::string buildAboutUtf8() {
    const std::string_view lines[] = {
        "欢迎您使用《ZAX定时关机》软件",
        "",
        "版本：3.0 个人版",
        "",
        "功能：1.定时关机",
        "      2.定时重启",
        "      3.定时休眠",
        "      4.快速关机",
        "      5.快速重启",
        "      6.注销",
        "",
        "用法：选好定时或延时，再按定时关机、定时重启或定时休眠；",
        "窗口随即藏入托盘，左键单击托盘图标可再显示窗口。",
        "",
        "如需特别功能可以联系作者！",
    };
    std::string out;
    for (std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    // The last line carries no line break of its own.
    out += "Lanvo：";
    out += links::kLanvoHost;
    out += ";小工具之家：";
    out += withoutScheme(links::kSecondSiteHome);
    out += ";软件之家：";
    out += withoutScheme(links::kThirdSiteHome);
    return out;
}

} // namespace

const Text &aboutText() {
    // A function-local static, so it is built on the first call and reused for the rest of the
    // run. The 15 table lines each end in CR-LF, and the site line follows without one, which
    // makes 16 lines.
    static const Text text = Text::fromUtf8(buildAboutUtf8());
    return text;
}

void onAboutClicked(UiRuntime &rt) { rt.loadWindow(kAbout); }

void onAboutCanvasDrawing(UiRuntime &rt) { rt.drawText(kAbout, kAboutCanvas, aboutText()); }

void onCalendarPressed(UiRuntime &rt) {
    static const Text page = Text::fromUtf8(links::kCalendarPage);
    rt.openUrl(page);
}

void onLinkButtonClicked(UiRuntime &rt) {
    static const Text home = Text::fromUtf8(links::kLanvoHome);
    rt.openUrl(home);
}

} // namespace zax
