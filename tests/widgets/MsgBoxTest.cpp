/*
 * Checks that ShowMessageBox shows buttons with Chinese texts and returns the answer of the button
 * pressed. PressWhenShown must be called before ShowMessageBox: its zero-delay timer only fires
 * once the modal box runs its own event loop.
 */
#include "MsgBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// Presses the button of the open message box whose text is `press`; collects the texts.
void PressWhenShown(const QString& press, QStringList& texts)
{
    // A zero timeout fires on the next pass of an event loop, which here is the modal box's loop.
    QTimer::singleShot(0, [press, &texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Inside the lambda, a failed ASSERT only returns from the lambda; it does not end the
        // test.
        ASSERT_TRUE(box);
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == press)
                button->click();
    });
}
} // namespace

TEST(MessageBox, ChineseButtonsAnswerAsPressed)
{
    struct Case {
        MsgButtons buttons;
        QString press;
        MsgAnswer answer;
    };
    const Case cases[] = {{MsgButtons::YesNo, "是(&Y)", MsgAnswer::Yes},
                          {MsgButtons::YesNo, "否(&N)", MsgAnswer::No},
                          {MsgButtons::Ok, "确定", MsgAnswer::Ok}};
    for (const Case& c : cases) {
        QStringList texts;
        PressWhenShown(c.press, texts);
        EXPECT_EQ(ShowMessageBox(nullptr, "标题", MsgIcon::Question, "问题", c.buttons), c.answer)
            << qPrintable(c.press);
        // The texts are gathered from every button, so this also fails if the pressed text was
        // never shown.
        EXPECT_TRUE(texts.contains(c.press)) << qPrintable(texts.join(','));
    }
}
