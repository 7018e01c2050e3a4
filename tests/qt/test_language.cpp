// Qt's own strings in the program's language.
#include "qt/Fonts.h"
#include "qt/QtRuntime.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

namespace zax::test {
namespace {

// Checks that Qt's built-in texts appear in Chinese once installLanguage() has run. Non-separator
// menu entries are joined with '|' into one string, so a single contains() call searches them all.
QString actionTexts(QMenu &menu) {
    QStringList texts;
    for (QAction *a : menu.actions())
        if (!a->isSeparator())
            texts << a->text();
    return texts.join(QLatin1Char('|'));
}

TEST(Language, QtsOwnStringsAreChinese) {
    installLanguage();
    QMessageBox box(QMessageBox::Critical, QStringLiteral(" "), QStringLiteral("x"), QMessageBox::Ok);
    // A standard button gets its text from Qt's translations, so this shows the translation is
    // active.
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));

    // The context menu of the entry fields: undo, cut, copy, paste, select all...
    QLineEdit field;
    // createStandardContextMenu() hands the new menu to the caller, and the unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QString texts = actionTexts(*menu);
    for (const char *english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        EXPECT_FALSE(texts.contains(QLatin1String(english))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("复制"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("粘贴"))) << texts.toStdString();
}

} // namespace
} // namespace zax::test
