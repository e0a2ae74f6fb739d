#pragma once
// A modal dialog whose outcome is the Tag of the button pressed last: OK exactly when
// that button had Tag 1. Closing the window any other way gives cancel.
#include <QDialog>

class QAbstractButton;
class QBoxLayout;

class TTaggedDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

    // A push button with its caption, object name and Tag, whose click goes to
    // ButtonClick.
    QAbstractButton* AddTagButton(const QString& name, const QString& caption, int tag);
    // The row of "确定" (spSkinButtonOk, Tag 1) and "取消" (spSkinButtonExit, Tag 0), at
    // the right, to put at the bottom of the dialog's layout.
    QBoxLayout* OkCancelRow(QAbstractButton*& ok, QAbstractButton*& exit);

public slots:
    void done(int result) override;

protected:
    // The shared click handler: records whether the sender's Tag is 1, lets Accept
    // decide for Tag 1, and closes.
    void ButtonClick(QAbstractButton* button);
    // Runs for a button with Tag 1 before the dialog closes; false keeps it open.
    virtual bool Accept() { return true; }

private:
    bool m_ok = false;
};
