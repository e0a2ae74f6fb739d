/*
 * Builds the modal player dialog. It has four lists filled in order from StartModeNames,
 * TemplateTypeNames, the given card names and PanNames, plus a title edit and an OK/Cancel row.
 * Because each list holds its table in order, a list's index is the table position the caller
 * reads and writes.
 */
#include "SetCardUnit.h"

#include "CommUtils.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QAbstractButton>
#include <QLineEdit>

namespace
{
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->addItems(items);
    // The minimum width keeps long card names readable in a closed list.
    list->setMinimumWidth(220);
    return list;
}
} // namespace

TSetCardForm::TSetCardForm(const QStringList& cardNames, QWidget* parent) : TTaggedDialog(parent)
{
    setObjectName("SetCardForm");
    setModal(true);
    RunModeList = makeList(this, "RunModeList", StartModeNames);
    ModuleTypeList = makeList(this, "ModuleTypeList", TemplateTypeNames);
    SoundCardList = makeList(this, "SoundCardList", cardNames);
    BalanceList = makeList(this, "BalanceList", PanNames);
    spSkinEditTitle = new QLineEdit(this);
    spSkinEditTitle->setObjectName("spSkinEditTitle");
    // Titles are capped at 50 characters as they are typed.
    spSkinEditTitle->setMaxLength(50);

    auto* form = new QFormLayout;
    form->addRow("启动方式", RunModeList);
    form->addRow("数据模板", ModuleTypeList);
    form->addRow("声卡选择", SoundCardList);
    form->addRow("声道选择", BalanceList);
    form->addRow("标    题", spSkinEditTitle);

    QBoxLayout* buttons = OkCancelRow(spSkinButtonOk, spSkinButtonExit);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The size is fixed to the layout's size hint once all rows are in, so the dialog cannot be
    // resized.
    setFixedSize(sizeHint());
}
