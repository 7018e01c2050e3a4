#include "qt/Fonts.h"

#include "qt/QtWidgets.h"
#include "qt/StartUp.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

#ifdef ZAX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

// Compiled in as a resource of a static library: its registration must be pulled in.
static void registerTranslations() { Q_INIT_RESOURCE(translations); }

namespace zax {

namespace {

// The faces that stand in for a design face where it is missing.
struct StandIn {
    const char *face;
    QStringList families;
};

#ifdef ZAX_HAVE_FONTCONFIG
// Whether fontconfig lists any installed font whose `object` (FC_FAMILY,
// FC_LANG) matches `value`: its own answer, without its aliases.
bool anyFontWith(const char *object, const char *value) {
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, object, reinterpret_cast<const FcChar8 *>(value));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// Whether a font of that family (by any of its names, "宋体" or "SimSun") is
// installed.
bool installed(const char *family) { return anyFontWith(FC_FAMILY, family); }
#endif

} // namespace

void installFonts() {
    const StandIn standIns[] = {
        {"宋体",
         {QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Serif CJK SC"),
          QStringLiteral("Noto Sans CJK SC")}},
        {"Arial", {QStringLiteral("Liberation Sans")}},
    };
#ifdef ZAX_HAVE_FONTCONFIG
    // fontconfig does not share a configuration still being read: asked now,
    // it would read it all a second time.
    StartUp::awaitFontConfiguration();
    // The stand-ins are asked for by name: Qt looks a missing face up, and
    // sorts fontconfig's whole font list for it, each time it loads a font.
    for (const StandIn &s : standIns)
        if (!installed(s.face))
            qtw::setStandIns(s.face, s.families);
#else
    for (const StandIn &s : standIns)
        QFont::insertSubstitutions(QString::fromUtf8(s.face), s.families);
#endif
    QFont ui;
    ui.setFamilies(qtw::familiesFor("宋体"));
    ui.setPixelSize(12);
    QApplication::setFont(ui);
}

namespace {

bool chineseFaceInstalled() {
#ifdef ZAX_HAVE_FONTCONFIG
    return anyFontWith(FC_LANG, "zh-cn");
#else
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
#endif
}

} // namespace

void warnWithoutChineseFace() {
    if (chineseFaceInstalled())
        return;
    std::fputs(
        "zax: 没有能显示中文的字体，窗口中的文字会显示为方框；请安装一种，例如 fonts-noto-cjk。No installed font "
        "covers Chinese: the window's texts show as boxes. Install one, for example fonts-noto-cjk.\n",
        stderr);
    std::fflush(stderr);
}

void installLanguage() {
    registerTranslations();
    // Lives as long as the application: Qt keeps only a pointer to it.
    static QTranslator qtStrings;
    if (qtStrings.load(QStringLiteral(":/translations/qtbase_zh_CN.qm")))
        QCoreApplication::installTranslator(&qtStrings);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

} // namespace zax
