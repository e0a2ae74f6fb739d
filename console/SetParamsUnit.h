#pragma once
// The settings dialog "参数设置": the players' cards, start modes, templates, channels
// and titles, the system parameters and the folder-watch settings. The rows and
// controls are the only working copy: nothing reaches the settings, the player records
// or the configuration file before OK, except that a CloseTime that is not a time of
// day becomes "00:00:00" when the dialog opens.
#include "TaggedDialog.h"

#include <QTime>
#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
struct TConsoleSettings;
struct TSoundCardList;

// A shutdown time "h:m[:s]" (one or two digits each) as a time of day.
bool ParseCloseTime(const QString& text, QTime& time);

class TSetParamsForm : public TTaggedDialog
{
    Q_OBJECT
public:
    // Builds the pages and fills them from the settings, the card list, the "DirWatch"
    // section and the start-up entry. OK stores into `settings`.
    TSetParamsForm(TConsoleSettings& settings, const TSoundCardList& cards, QWidget* parent);

    // "属性修改" and a double click on the card list: the player dialog for the
    // selected row.
    void ModifyCard();
    // "路径设置" and a double click on the folder list: the folder browser for the
    // selected row.
    void SetWatchedFolder();

    // The folder browser; tests replace it. Gives the chosen folder, empty for none.
    static std::function<QString(QWidget* parent, const QString& caption)> BrowseFolder;

    QTabWidget* spSkinPageControl1 = nullptr;
    QTreeWidget* ListViewSetCard = nullptr;
    QAbstractButton* spSkinButtonModify = nullptr;
    QCheckBox* CheckBoxClosePC = nullptr;
    QSpinBox* spSkinSpinEditHH = nullptr;
    QSpinBox* spSkinSpinEditMM = nullptr;
    QSpinBox* spSkinSpinEditSS = nullptr;
    QCheckBox* CheckBoxAutoRun = nullptr;
    QCheckBox* CheckBoxShowLogo = nullptr;
    QCheckBox* CheckBoxMinimize = nullptr;
    QCheckBox* CheckBoxSysKey = nullptr;
    QLineEdit* EditAudioType = nullptr;
    QCheckBox* CheckBoxRunDirWatch = nullptr;
    QTreeWidget* ListViewdir = nullptr;
    QAbstractButton* ButtonDirSet = nullptr;
    QAbstractButton* spSkinButtonOk = nullptr;
    QAbstractButton* spSkinButtonExit = nullptr;

protected:
    // OK: the rows and boxes become the settings, the start-up entry is made or
    // removed, and the settings with "DirWatch" are written in one write of the file.
    // A refused write is reported and keeps the dialog open with nothing changed.
    bool Accept() override;

private:
    QWidget* BuildCardPage();
    QWidget* BuildSystemPage();
    QWidget* BuildWatchPage();
    void FillCardRows();
    void FillWatchRows();
    void FillSystemPage();
    void UpdateSpinEdits();

    TConsoleSettings& m_settings;
    const TSoundCardList& m_cards;
};
