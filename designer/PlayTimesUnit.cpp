/*
 * Runs the dialog that asks for a new play count. It filters keys so that only digits and editing
 * keys reach the spin box. Remember stores the value shown on opening, and OkClick sets the save
 * flag only when the value differs from it and the user agrees.
 */
#include "PlayTimesUnit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TPlayTimesForm::TPlayTimesForm(QWidget* parent)
    : TDesignDialog(parent, "TPlayTimesForm", "调整播放次数")
{
    setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("请重新设置播放次数", this));
    spSkinSpinEditPlayTimes = new QSpinBox(this);
    spSkinSpinEditPlayTimes->setObjectName("spSkinSpinEditPlayTimes");
    spSkinSpinEditPlayTimes->setRange(1, 100);
    spSkinSpinEditPlayTimes->setValue(1);
    // Both the inner line edit and the spin box are filtered, so key presses sent to either one
    // are checked.
    spSkinSpinEditPlayTimes->findChild<QLineEdit*>()->installEventFilter(this);
    spSkinSpinEditPlayTimes->installEventFilter(this);
    layout->addWidget(spSkinSpinEditPlayTimes);
    layout->addLayout(ButtonRow());
}

bool TPlayTimesForm::eventFilter(QObject* watched, QEvent* event)
{
    // Typing takes the digits, two at most, and backspace; every other key that types is
    // dropped.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys that type nothing, such as the arrows that step the value, pass through unchanged.
        if (text.isEmpty() || key->key() == Qt::Key_Backspace)
            return TDesignDialog::eventFilter(watched, event);
        if (!(text.size() == 1 && text[0] >= '0' && text[0] <= '9'))
            return true;
        const QLineEdit* edit = spSkinSpinEditPlayTimes->findChild<QLineEdit*>();
        // Typing replaces the selection, so the length that remains is what counts. With "12" and
        // nothing selected, 2 remain and the key is dropped. With "2" selected, 1 remains and the
        // key is taken. 100 can therefore only be reached by stepping.
        if (edit->text().size() - edit->selectedText().size() >= 2)
            return true;
    }
    return TDesignDialog::eventFilter(watched, event);
}

void TPlayTimesForm::Remember()
{
    m_remembered = spSkinSpinEditPlayTimes->value();
}

void TPlayTimesForm::OkClick()
{
    // Saved only when the value differs from the one remembered and the user confirms.
    if (spSkinSpinEditPlayTimes->value() != m_remembered &&
        AskYes("播放次数已经改变，是否要保存？"))
        SetSaveFlag();
    done(Rejected);
}
