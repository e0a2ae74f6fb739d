#pragma once
// The player dialog: one player's start mode, template type, sound card, channel and
// title, edited for a row of the settings dialog's card page.
#include "TaggedDialog.h"

#include <QStringList>

class QComboBox;
class QLineEdit;

class TSetCardForm : public TTaggedDialog
{
    Q_OBJECT
public:
    // The lists are filled from the name tables and the cards' names.
    TSetCardForm(const QStringList& cardNames, QWidget* parent);

    QComboBox* RunModeList = nullptr;
    QComboBox* ModuleTypeList = nullptr;
    QComboBox* SoundCardList = nullptr;
    QComboBox* BalanceList = nullptr;
    QLineEdit* spSkinEditTitle = nullptr;
    QAbstractButton* spSkinButtonOk = nullptr;
    QAbstractButton* spSkinButtonExit = nullptr;
};
