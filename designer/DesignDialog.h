#pragma once
// What the designer's three small dialogs share: a dialog border without system buttons,
// a save flag cleared when shown, "确定" that runs the dialog's check, "取消" that closes,
// and a result that is OK only when the flag was set.
#include <QDialog>

class QAbstractButton;
class QBoxLayout;

class TDesignDialog : public QDialog
{
    Q_OBJECT
public:
    TDesignDialog(QWidget* parent, const char* name, const QString& caption);

    bool SaveFlag() const { return m_save; }

    QAbstractButton* spSkinButtonOk = nullptr;
    QAbstractButton* spSkinButtonExit = nullptr;

public slots:
    void done(int result) override;

protected:
    // Called when shown, after the save flag is cleared: remember the values.
    virtual void Remember() = 0;
    // "确定": decides, asking the operator, whether to set the flag and close.
    virtual void OkClick() = 0;
    void SetSaveFlag() { m_save = true; }
    // The row of "确定" and "取消", to put at the bottom of the dialog's layout.
    QBoxLayout* ButtonRow();
    void showEvent(QShowEvent* event) override;
    // A question with Yes and No, titled "Corvanta".
    bool AskYes(const QString& text);

private:
    bool m_save = false;
};
