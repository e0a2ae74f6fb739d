/*
 * Builds the settings dialog, which has three tabs: cards, system and folder watch. The Build
 * functions create the widgets first, and the Fill functions then copy in the settings, the card
 * list, the "DirWatch" section and whether the start-up entry exists. ModifyCard and
 * SetWatchedFolder change only the list rows. Accept reads the rows and boxes back into copies of
 * the settings, writes them with the watch settings, and only then sets the start-up entry and
 * replaces the stored settings. Settings appear as names from the name tables and are turned back
 * into numbers by their position in those tables.
 */
#include "SetParamsUnit.h"

#include "CommUtils.h"
#include "ConfigFile.h"
#include "ConsoleApp.h"
#include "ConsoleLog.h"
#include "Folders.h"
#include "IniFile.h"
#include "MsgBox.h"
#include "SetCardUnit.h"
#include "SystemIntegration.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace
{
// Columns of the card list.
enum { ColPlayer, ColCard, ColStart, ColTemplate, ColPan, ColTitle };
// Columns of the folder list.
enum { ColWatchPlayer, ColWatchPath };

// A text turned back into a value by its place in a name table; 0 when it is not there.
int positionIn(const QStringList& table, const QString& text)
{
    // indexOf gives -1 for a missing text, and qMax turns that into 0. So "x" not found in
    // PanNames gives 0, and a text at place 2 gives 2.
    return qMax(0, int(table.indexOf(text)));
}

QTreeWidget* makeList(QWidget* parent, const char* name, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Edits go through the player dialog and the folder browser, not through cell editing.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemsExpandable(false);
    return list;
}

// A row's card, with its whole name as the tooltip.
void setCardCell(QTreeWidgetItem* row, const QString& card)
{
    row->setText(ColCard, card);
    // The tooltip is set together with the text so the whole name stays readable when the column
    // cuts it short.
    row->setToolTip(ColCard, card);
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QSpinBox* makeSpin(QWidget* parent, const char* name, int max)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // The range sets each field's limit: 23 for hours and 59 for minutes and seconds. Any value
    // taken from the three boxes is therefore a valid time of day.
    spin->setRange(0, max);
    spin->setSingleStep(1);
    return spin;
}

// A page's push button that is never the dialog's default (Enter means OK).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QLabel* makeNote(QWidget* parent, const QString& text)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    return note;
}
} // namespace

std::function<QString(QWidget*, const QString&)> TSetParamsForm::BrowseFolder =
    [](QWidget* parent, const QString& caption) {
        // getExistingDirectory gives an empty string when the operator cancels. SetWatchedFolder
        // takes an empty result to mean no change.
        return QFileDialog::getExistingDirectory(parent, caption);
    };

bool ParseCloseTime(const QString& text, QTime& time)
{
    // The expression is built once. It accepts one or two digits per field, an optional seconds
    // field and spaces around the text.
    static const QRegularExpression form(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)");
    const auto match = form.match(text);
    if (!match.hasMatch())
        return false;
    const QTime parsed(match.captured(1).toInt(), match.captured(2).toInt(),
                       match.captured(3).isEmpty() ? 0 : match.captured(3).toInt());
    // The pattern lets through values such as "24:00" or "7:75". QTime rejects these, so the
    // result is false and time is left as it was.
    if (!parsed.isValid())
        return false;
    time = parsed;
    return true;
}

TSetParamsForm::TSetParamsForm(TConsoleSettings& settings, const TSoundCardList& cards,
                               QWidget* parent)
    : TTaggedDialog(parent), m_settings(settings), m_cards(cards)
{
    setObjectName("SetParamsForm");
    setWindowTitle("参数设置");
    setModal(true);

    spSkinPageControl1 = new QTabWidget(this);
    spSkinPageControl1->setObjectName("spSkinPageControl1");
    spSkinPageControl1->addTab(BuildCardPage(), "声卡属性设置");
    spSkinPageControl1->addTab(BuildSystemPage(), "系统参数设置");
    spSkinPageControl1->addTab(BuildWatchPage(), "目录监视设置");
    // The dialog opens on the second tab, the system page.
    spSkinPageControl1->setCurrentIndex(1);

    QBoxLayout* buttons = OkCancelRow(spSkinButtonOk, spSkinButtonExit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(spSkinPageControl1);
    layout->addLayout(buttons);
    resize(560, 400);

    // The Fill calls come after the pages are built because they write into the widgets that
    // BuildCardPage, BuildWatchPage and BuildSystemPage create.
    FillCardRows();
    FillWatchRows();
    FillSystemPage();
}

QWidget* TSetParamsForm::BuildCardPage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheetCard");
    ListViewSetCard = makeList(page, "ListViewSetCard",
                               {"播放器ID号", "声卡ID号", "启动方式", "定时模板", "声道选择", "标题"});
    // Every column in view at the dialog's width; the title takes what is left.
    // A card's name too long for its column loses its middle (the numeral in front and
    // the end tell cards apart); the whole name is its tooltip.
    for (auto [column, width] :
         {std::pair{ColPlayer, 76}, std::pair{ColCard, 170}, std::pair{ColStart, 64},
          std::pair{ColTemplate, 64}, std::pair{ColPan, 64}})
        ListViewSetCard->setColumnWidth(column, width);
    ListViewSetCard->setTextElideMode(Qt::ElideMiddle);
    ListViewSetCard->header()->setStretchLastSection(true);
    // A double click on a row selects it first, so ModifyCard's check for a selected row passes.
    connect(ListViewSetCard, &QTreeWidget::itemDoubleClicked, this, [this] { ModifyCard(); });
    QPushButton* modify = makeButton(page, "spSkinButtonModify", "属性修改");
    spSkinButtonModify = modify;
    connect(modify, &QPushButton::clicked, this, [this] { ModifyCard(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(ListViewSetCard);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(modify);
    layout->addLayout(row);
    return page;
}

QWidget* TSetParamsForm::BuildSystemPage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheetSystem");

    auto* shutdown = new QGroupBox("关机设置", page);
    shutdown->setObjectName("GroupBoxClose");
    CheckBoxClosePC = makeCheck(shutdown, "CheckBoxClosePC", "是否定时关机");
    spSkinSpinEditHH = makeSpin(shutdown, "spSkinSpinEditHH", 23);
    spSkinSpinEditMM = makeSpin(shutdown, "spSkinSpinEditMM", 59);
    spSkinSpinEditSS = makeSpin(shutdown, "spSkinSpinEditSS", 59);
    auto* time = new QHBoxLayout;
    time->addWidget(CheckBoxClosePC);
    time->addStretch();
    for (auto [spin, unit] : {std::pair{spSkinSpinEditHH, "时"}, std::pair{spSkinSpinEditMM, "分"},
                              std::pair{spSkinSpinEditSS, "秒"}}) {
        time->addWidget(spin);
        time->addWidget(new QLabel(unit, shutdown));
    }
    auto* shutdownLayout = new QVBoxLayout(shutdown);
    shutdownLayout->addLayout(time);
    shutdownLayout->addWidget(makeNote(shutdown, "请设置定时关机时间，手动关机无须设置。"));

    auto* other = new QGroupBox("其它设置", page);
    other->setObjectName("GroupBoxOther");
    CheckBoxAutoRun = makeCheck(other, "CheckBoxAutoRun", "开机自动加载程序");
    CheckBoxShowLogo = makeCheck(other, "CheckBoxShowLogo", "程序运行显示登录对话框");
    CheckBoxMinimize = makeCheck(other, "CheckBoxMinimize", "程序运行后最小化");
    CheckBoxSysKey = makeCheck(other, "CheckBoxSysKey", "屏蔽系统级热键，桌面");
    auto* otherLayout = new QVBoxLayout(other);
    for (QCheckBox* box : {CheckBoxAutoRun, CheckBoxShowLogo, CheckBoxMinimize, CheckBoxSysKey})
        otherLayout->addWidget(box);

    // The spin edits follow "是否定时关机".
    connect(CheckBoxClosePC, &QCheckBox::toggled, this, [this] { UpdateSpinEdits(); });

    // Which data folder the programs use (shown only: the install decides it).
    auto* data = new QGroupBox("数据目录", page);
    data->setObjectName("GroupBoxDataDir");
    // When DataDirProblem gives a non-empty text, it is added on its own line under the folder.
    const QString problem = DataDirProblem();
    QString where =
        DataDirShared()
            ? QStringLiteral("%1（本机安装，%2 组的成员共用）")
                  .arg(QDir::toNativeSeparators(DataDir()), DataGroup)
            : QStringLiteral("%1（程序目录中）").arg(QDir::toNativeSeparators(DataDir()));
    if (!problem.isEmpty())
        where += '\n' + problem;
    auto* dataNote = makeNote(data, where);
    dataNote->setObjectName("LabelDataDir");
    // Making the text selectable lets the operator copy the folder path.
    dataNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* dataLayout = new QVBoxLayout(data);
    dataLayout->addWidget(dataNote);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(shutdown);
    layout->addWidget(other);
    layout->addWidget(data);
    layout->addStretch();
    return page;
}

QWidget* TSetParamsForm::BuildWatchPage()
{
    auto* page = new QWidget;
    page->setObjectName("TabSheetDirWatch");
    // DefaultDirWatchFormat is only the starting text. FillWatchRows replaces it with the stored
    // format.
    EditAudioType = new QLineEdit(DefaultDirWatchFormat, page);
    EditAudioType->setObjectName("EditAudioType");
    CheckBoxRunDirWatch = makeCheck(page, "CheckBoxRunDirWatch", "启动监视托盘");
    ListViewdir = makeList(page, "ListViewdir", {"播放器ID号", "监控路径"});
    ListViewdir->setColumnWidth(ColWatchPlayer, 120);
    connect(ListViewdir, &QTreeWidget::itemDoubleClicked, this, [this] { SetWatchedFolder(); });
    QPushButton* set = makeButton(page, "ButtonDirSet", "路径设置");
    ButtonDirSet = set;
    connect(set, &QPushButton::clicked, this, [this] { SetWatchedFolder(); });

    auto* pattern = new QHBoxLayout;
    pattern->addWidget(new QLabel("监视文件的类型", page));
    pattern->addWidget(EditAudioType, 1);
    pattern->addWidget(CheckBoxRunDirWatch);
    auto* row = new QHBoxLayout;
    row->addWidget(
        makeNote(page, "每个播放器都可以监视一个目录的文件变化，当有音频文件增加或删除时，对应"
                       "的播放器列表，就会进行相应的文件增加或删除操作。"),
        1);
    row->addWidget(set, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(pattern);
    layout->addWidget(ListViewdir);
    layout->addLayout(row);
    return page;
}

void TSetParamsForm::FillCardRows()
{
    for (int p = 0; p < PlayerCount; ++p) {
        const TPlayerSettings& info = m_settings.Players[p];
        auto* row = new QTreeWidgetItem(ListViewSetCard);
        row->setText(ColPlayer, PlayerName(p));
        // The name comes from the place m_cards.Position gives for the player's setting.
        // QStringList::value gives an empty text for a place outside the list. Accept compares
        // against this same text to tell whether the card was changed.
        setCardCell(row, m_cards.Names.value(m_cards.Position(info)));
        // StartModeNames[1] stands for start-up mode and [0] for the other mode. ModifyCard and
        // Accept test against [1] in the same way.
        row->setText(ColStart, StartModeNames.value(info.StartUp ? 1 : 0));
        row->setText(ColTemplate, TemplateTypeNames.value(info.ModuleType));
        row->setText(ColPan, PanNames.value(info.PanType));
        row->setText(ColTitle, info.Title);
    }
    // setCurrentItem also selects the row in single selection mode. "属性修改" therefore works at once
    // on the first player.
    ListViewSetCard->setCurrentItem(ListViewSetCard->topLevelItem(0));
}

void TSetParamsForm::FillWatchRows()
{
    const TDirWatchSettings watch = ReadDirWatch();
    EditAudioType->setText(watch.Format);
    CheckBoxRunDirWatch->setChecked(watch.AutoRun);
    for (int p = 0; p < PlayerCount; ++p) {
        auto* row = new QTreeWidgetItem(ListViewdir);
        // The check box on each row is the on/off switch for watching, and Accept stores it in
        // Flags.
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setText(ColWatchPlayer, PlayerName(p));
        // A stored folder that is empty or no longer exists is shown empty and unticked. Pressing
        // OK then saves it as empty.
        const bool exists = !watch.Dirs[p].isEmpty() && QDir(watch.Dirs[p]).exists();
        row->setText(ColWatchPath, exists ? watch.Dirs[p] : QString());
        row->setCheckState(ColWatchPlayer, exists && watch.Flags[p] ? Qt::Checked : Qt::Unchecked);
    }
    ListViewdir->setCurrentItem(ListViewdir->topLevelItem(0));
}

void TSetParamsForm::FillSystemPage()
{
    QTime close;
    // If CloseTime cannot be read, a message is logged and the spin boxes show 00:00:00.
    if (!ParseCloseTime(m_settings.Params.CloseTime, close)) {
        qCInfo(kvConsole) << "Shutdown time" << m_settings.Params.CloseTime
                          << "is not a time of day; it becomes 00:00:00";
        m_settings.Params.CloseTime = QStringLiteral("00:00:00");
        close = QTime(0, 0);
    }
    CheckBoxClosePC->setChecked(m_settings.Params.CloseFlag);
    // The box shows whether the start-up entry exists now. No stored flag is used for it.
    CheckBoxAutoRun->setChecked(StartupShortcut(ShortcutMode::Exists));
    CheckBoxShowLogo->setChecked(m_settings.Params.LoginFlag);
    CheckBoxMinimize->setChecked(m_settings.Params.MinimizeFlag);
    CheckBoxSysKey->setChecked(m_settings.Params.KaveshFlag);
    spSkinSpinEditHH->setValue(close.hour());
    spSkinSpinEditMM->setValue(close.minute());
    spSkinSpinEditSS->setValue(close.second());
    // Enabling is set here directly because setChecked above only emits toggled when the state
    // actually changes.
    UpdateSpinEdits();
}

void TSetParamsForm::UpdateSpinEdits()
{
    for (QSpinBox* spin : {spSkinSpinEditHH, spSkinSpinEditMM, spSkinSpinEditSS})
        spin->setEnabled(CheckBoxClosePC->isChecked());
}

void TSetParamsForm::ModifyCard()
{
    QTreeWidgetItem* row = ListViewSetCard->currentItem();
    // A row can be current without being selected. In that case nothing opens.
    if (!row || !row->isSelected())
        return;
    TSetCardForm card(m_cards.Names, this);
    card.setWindowTitle(row->text(ColPlayer));
    // The list indexes line up with the name tables because TSetCardForm fills each list from the
    // same table in the same order.
    card.RunModeList->setCurrentIndex(row->text(ColStart) == StartModeNames.value(1) ? 1 : 0);
    card.SoundCardList->setCurrentIndex(m_cards.Names.indexOf(row->text(ColCard)));
    card.ModuleTypeList->setCurrentIndex(positionIn(TemplateTypeNames, row->text(ColTemplate)));
    card.BalanceList->setCurrentIndex(positionIn(PanNames, row->text(ColPan)));
    card.spSkinEditTitle->setText(row->text(ColTitle));
    if (card.exec() != QDialog::Accepted)
        return;
    setCardCell(row, card.SoundCardList->currentText());
    row->setText(ColStart, card.RunModeList->currentText());
    row->setText(ColTemplate, card.ModuleTypeList->currentText());
    row->setText(ColPan, card.BalanceList->currentText());
    // A blank or spaces-only title keeps the row's old title.
    if (!card.spSkinEditTitle->text().trimmed().isEmpty())
        row->setText(ColTitle, card.spSkinEditTitle->text());
}

void TSetParamsForm::SetWatchedFolder()
{
    QTreeWidgetItem* row = ListViewdir->currentItem();
    if (!row || !row->isSelected() || !BrowseFolder)
        return;
    const QString folder = BrowseFolder(this, "请选择音频文件存放的目录:");
    if (folder.isEmpty())
        return;
    row->setText(ColWatchPath, folder);
    // Choosing a folder also turns watching on for that player.
    row->setCheckState(ColWatchPlayer, Qt::Checked);
}

bool TSetParamsForm::Accept()
{
    // The work is done on copies so that a refused write leaves m_settings unchanged. The copies
    // replace m_settings only at the end.
    TParamInfo params = m_settings.Params;
    TPlayerSettingsList players = m_settings.Players;
    for (int p = 0; p < PlayerCount; ++p) {
        const QTreeWidgetItem* row = ListViewSetCard->topLevelItem(p);
        TPlayerSettings& s = players[p];
        // A card left as it was shown keeps its setting: one not plugged in now (shown as
        // the card its setting wraps round to) is the player's again once it is.
        if (row->text(ColCard) != m_cards.Names.value(m_cards.Position(s))) {
            // A card name not in the list gives Device 0. CardId comes from Ids at the same place,
            // with value() giving a default for a place beyond the list.
            s.Device = uint8_t(positionIn(m_cards.Names, row->text(ColCard)));
            s.CardId = m_cards.Ids.value(s.Device);
        }
        s.StartUp = row->text(ColStart) == StartModeNames.value(1);
        s.ModuleType = uint8_t(positionIn(TemplateTypeNames, row->text(ColTemplate)));
        s.PanType = uint8_t(positionIn(PanNames, row->text(ColPan)));
        s.Title = row->text(ColTitle);
    }
    params.CloseFlag = CheckBoxClosePC->isChecked();
    params.LoginFlag = CheckBoxShowLogo->isChecked();
    params.MinimizeFlag = CheckBoxMinimize->isChecked();
    params.KaveshFlag = CheckBoxSysKey->isChecked();
    params.DirWatchAutoRun = CheckBoxRunDirWatch->isChecked();
    // When timed shutdown is off, CloseTime keeps its earlier text, which may be the "00:00:00"
    // set when the dialog opened.
    if (params.CloseFlag)
        params.CloseTime = TimeText(QTime(spSkinSpinEditHH->value(), spSkinSpinEditMM->value(),
                                          spSkinSpinEditSS->value()));

    TDirWatchSettings watch;
    watch.Format = EditAudioType->text();
    watch.AutoRun = CheckBoxRunDirWatch->isChecked();
    for (int p = 0; p < PlayerCount; ++p) {
        const QTreeWidgetItem* row = ListViewdir->topLevelItem(p);
        watch.Dirs[p] = row->text(ColWatchPath);
        watch.Flags[p] = row->checkState(ColWatchPlayer) == Qt::Checked;
    }
    try {
        WriteSettings(params, players, watch);
    } catch (const EIniWriteError& e) {
        qCWarning(kvConsole) << "Settings not saved:" << e.message();
        // The caller gets false, and by then neither m_settings nor the start-up entry has been
        // touched.
        ShowMessageBox(this, windowTitle(), MsgIcon::Warning, e.message());
        return false;
    }
    // The start-up entry only once the settings are stored, so that a refused write
    // changes nothing.
    StartupShortcut(CheckBoxAutoRun->isChecked() ? ShortcutMode::Create : ShortcutMode::Remove);
    m_settings.Params = params;
    m_settings.Players = players;
    return true;
}
