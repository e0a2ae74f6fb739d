// Qt's own dialogs speak Chinese once its translation is installed.
#include "QtTranslations.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <gtest/gtest.h>

TEST(QtTranslations, AFileDialogSpeaksChinese)
{
    // The translations are installed before the dialog is created.
    ASSERT_TRUE(InstallQtTranslations());
    QFileDialog dialog(nullptr, QStringLiteral("添加歌曲"));
    // Without this, a native dialog could be used, and it would have no QDialogButtonBox or QLabel
    // children for findChild to find.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QStringList texts;
    for (const QAbstractButton* button : buttons->buttons())
        texts << button->text();
    // 取消 is the translated Cancel, and 打开(&O) is the translated Open with its O shortcut.
    EXPECT_TRUE(texts.contains(QStringLiteral("取消"))) << qPrintable(texts.join(", "));
    EXPECT_TRUE(texts.contains(QStringLiteral("打开(&O)"))) << qPrintable(texts.join(", "));
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    // The label of the folder drop-down, in Qt's own translation.
    EXPECT_TRUE(labels.contains(QStringLiteral("查找范围："))) << qPrintable(labels.join(", "));
}
