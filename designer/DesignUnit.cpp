/*
 * Builds and runs the designer dialog. The constructor lays out the events page, four library
 * pages and the day rules page. It creates the three schedule tables and a query on the data
 * folder, opens the tables and, only if that works, gives each grid a TDataSetModel over them.
 * SetPlayerCount must fill the day page's player list before the first show, because showEvent
 * copies those names to the other player lists and to the rule page. Switching to a library tab
 * refilters TableTimerlib, and every way of closing ends in done, which drops unposted edits and
 * closes the tables.
 */
#include "DesignUnit.h"

#include "DataGrid.h"
#include "DataSetModel.h"
#include "DesignUtils.h"
#include "DesignerLog.h"
#include "EventFields.h"
#include "Folders.h"
#include "MsgBox.h"
#include "Numerals.h"
#include "Query.h"
#include "ScheduleKeys.h"
#include "ScheduleTexts.h"
#include "SchemaVersion.h"
#include "SkinFile.h"
#include "Table.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace
{
const QString Caption = QStringLiteral("Corvanta设计模块");

// The tag is kept as the dynamic property "Tag", which the connected lambdas read back to pick the
// handler's argument. Turning autoDefault off keeps Enter in an edit box from pressing these
// buttons.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int tag = 0)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("Tag", tag);
    b->setAutoDefault(false);
    return b;
}

// Fixed rows of 22 pixels, no row numbers, and the last column takes the spare width.
QTableView* makeGrid(QWidget* parent, const QString& name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(name);
    g->verticalHeader()->setDefaultSectionSize(22);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QComboBox* makeList(QWidget* parent, const char* name, const QStringList& entries = {})
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(entries);
    return c;
}

// Entry 0 is `first`, then one entry per day, so an index of 1 to 31 is the day itself. For 21 the
// text joins digits[2], the ten sign and digits[1]. For 10, 20 and 30 the digit used is digits[0],
// which is empty, so nothing follows the ten sign.
QStringList dayEntries(const QString& first)
{
    static const QStringList digits = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    QStringList list{first};
    for (int d = 1; d <= 31; ++d) {
        QString text = d < 10   ? digits[d]
                       : d < 20 ? "十" + digits[d - 10]
                                : digits[d / 10] + "十" + digits[d % 10];
        list.append(text + "号");
    }
    return list;
}

// Entry 0 is the leading non-month entry, then twelve months, so an index of 1 to 12 is the month
// number.
QStringList monthEntries()
{
    QStringList list{"年库"};
    const QStringList names = {"一", "二", "三", "四", "五",   "六",
                               "七", "八", "九", "十", "十一", "十二"};
    for (const QString& n : names)
        list.append(n + "月");
    return list;
}

// Shown when opening the tables fails for any reason other than a schema version or an unreachable
// server.
QString EngineMessage()
{
    return QStringLiteral("不能打开设计模块,数据目录中的节目表不存在或无法打开!\n") + SetupAdvice();
}

// The schedule lives on a database server that cannot be reached just now.
QString ServerMessage()
{
    return QStringLiteral("不能打开设计模块,节目表数据库服务器无法连接!\n"
                          "请检查网络和数据库服务器后再试。控制台的定时播放不受影响。");
}
} // namespace

TDeSignForm::TDeSignForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("TDeSignForm");
    setWindowTitle(Caption);
    // Only a title hint is given, so the title bar has no system buttons. Escape still works: it
    // reaches done through reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // FormCreate 1.
    setFixedSize(800, 600);

    // The default choosers return an empty list or string when the operator cancels.
    ChooseFiles = [this] {
        QFileDialog dialog(this);
        dialog.setObjectName("OpenFileDialog");
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(DesignOpenFilters());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    ChooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("请选择歌曲目录"));
    };
    ChooseCalendar = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("导入节假日日历"), QString(),
                                            QStringLiteral("iCalendar 日历 (*.ics);;所有文件 (*)"));
    };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    spSkinPageControl1 = new QTabWidget(this);
    spSkinPageControl1->setObjectName("spSkinPageControl1");
    outer->addWidget(spSkinPageControl1, 1);

    // The tables are children of the dialog, so they go when the dialog is deleted.
    TableEventLib = new TTable(this);
    TableEventLib->setObjectName("TableEventLib");
    TableFilelib = new TTable(this);
    TableFilelib->setObjectName("TableFilelib");
    TableTimerlib = new TTable(this);
    TableTimerlib->setObjectName("TableTimerlib");

    TabSheetOfEvent = new QWidget;
    TabSheetOfEvent->setObjectName("TabSheetOfEvent");
    spSkinPageControl1->addTab(TabSheetOfEvent, "事件设计");
    BuildEventPage();
    // Page tags 0 to 3 become tabs 1 to 4, because the events page is tab 0.
    // spSkinPageControl1Change turns a tab index back into a page tag with page - 1.
    QWidget** pages[4] = {&TabSheetOfDayLib, &TabSheetOfWeekLib, &TabSheetOfMonthLib,
                          &TabSheetOfYearLib};
    const char* pageNames[4] = {"TabSheetOfDayLib", "TabSheetOfWeekLib", "TabSheetOfMonthLib",
                                "TabSheetOfYearLib"};
    const char* pageTitles[4] = {"日库设计", "周库设计", "月库设计", "年库设计"};
    for (int tag = 0; tag < 4; ++tag) {
        *pages[tag] = new QWidget;
        (*pages[tag])->setObjectName(pageNames[tag]);
        spSkinPageControl1->addTab(*pages[tag], pageTitles[tag]);
        BuildLibraryPage(tag, *pages[tag]);
    }
    // The day rules page is tab 5. The page-change handler recognises it by widget, not by index.
    TabSheetOfDayRules = new QWidget;
    TabSheetOfDayRules->setObjectName("TabSheetOfDayRules");
    spSkinPageControl1->addTab(TabSheetOfDayRules, "节假日");
    BuildDayRulePage();
    spSkinPageControl1->setCurrentIndex(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    spSkinButtonOK = makeButton(this, "spSkinButtonOK", "确定", 1);
    spSkinButtonExit = makeButton(this, "spSkinButtonExit", "取消", 2);
    buttons->addWidget(spSkinButtonOK);
    buttons->addWidget(spSkinButtonExit);
    outer->addLayout(buttons);
    // OK carries tag 1 and Cancel tag 2. spSkinButtonOKClick treats only tag 1 as accepted.
    for (QAbstractButton* b : {spSkinButtonOK, spSkinButtonExit})
        connect(b, &QAbstractButton::clicked, this,
                [this, b] { spSkinButtonOKClick(b->property("Tag").toInt()); });

    // FormCreate 2 to 5.
    m_dataDir = DataDir();
    // Created after m_dataDir is set, since the query is bound to that folder.
    QueryResult = new TQuery(m_dataDir, ScheduleDatabase, this);
    QueryResult->setObjectName("QueryResult");
    // OpenTables must run first: LinkGrids returns early when the tables are closed, and then the
    // grids have no models.
    OpenTables();
    LinkGrids();
    m_okFlag = false;

    // Connected last, so the currentChanged signals from addTab and setCurrentIndex during
    // construction do not reach the handler.
    connect(spSkinPageControl1, &QTabWidget::currentChanged, this,
            &TDeSignForm::spSkinPageControl1Change);
}

TDeSignForm::~TDeSignForm() = default;

// Opens EventLib, FileLib and Timerlib in that order. It then makes FileLib a detail of EventLib,
// matching FileLib's Eventid to EventLib's EventID, so it follows the current event. If any step
// throws, all three tables are closed and m_tablesOpen stays false. stExecuteDesign then deletes
// the form and returns false.
void TDeSignForm::OpenTables()
{
    try {
        TableEventLib->open(m_dataDir, "EventLib.db");
        TableFilelib->open(m_dataDir, "FileLib.db");
        TableTimerlib->open(m_dataDir, "Timerlib.DB");
        TableFilelib->setMasterSource(TableEventLib, "Eventid", "EventID");
        for (TTable* t : {TableEventLib, TableFilelib, TableTimerlib})
            AddScheduleDisplayFields(*t);
        m_tablesOpen = true;
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot open the schedule tables in" << m_dataDir << ":"
                              << e.message();
        for (TTable* t : {TableEventLib, TableFilelib, TableTimerlib})
            t->close();
        m_tablesOpen = false;
        // The box is parented to the console's window, because this dialog is not shown yet. A
        // schema error shows its own message, an unreachable server gets ServerMessage, and any
        // other error gets EngineMessage.
        ShowMessageBox(parentWidget(), "Corvanta", MsgIcon::Warning,
                       dynamic_cast<const ESchemaVersion*>(&e)
                           ? QStringLiteral("不能打开设计模块!\n") + e.message()
                       : dynamic_cast<const EServerUnavailable*>(&e) ? ServerMessage()
                                                                     : EngineMessage());
    }
}

// Every grid gets its own model. The four entry grids all sit on TableTimerlib, so one filter on
// that table changes what each of them shows.
void TDeSignForm::LinkGrids()
{
    const QList<TGridColumn> eventColumns = {{"Eventid", "事件ID号"},
                                             {"EventName", "事件名称"},
                                             {"StartTime", "开始时间"},
                                             {"EndTime", "结束时间"}};
    const QList<TGridColumn> entryColumns = {
        {"LibCnName", "事件类型"}, {"EventName", "事件名称"}, {"LibPlayNameCn", "播放器ID号"}};
    if (!m_tablesOpen)
        return;
    LinkGrid(DBGridEventLib, new TDataSetModel(TableEventLib,
                                               {{"EventName", "事件名称"},
                                                {"StartTime", "开始时间"},
                                                {"EndTime", "结束时间"},
                                                {"Volume", "音量百分比"},
                                                {"TimeModeCn", "注释"},
                                                {"Eventid", "事件ID号"}},
                                               this));
    // Column 5 is Eventid, the sixth column listed above. It stays in the model but is hidden from
    // view.
    DBGridEventLib->setColumnHidden(5, true);
    LinkGrid(DBGridFilelib, new TDataSetModel(TableFilelib,
                                              {{"stEventName", "事件名称"},
                                               {"PlayDegree", "播放顺序"},
                                               {"PlayTimes", "播放次数"},
                                               {"AudioFile", "音频文件位置"}},
                                              this));
    for (int tag = 0; tag < 4; ++tag) {
        LinkGrid(EventGrids[tag], new TDataSetModel(TableEventLib, eventColumns, this));
        LinkGrid(EntryGrids[tag], new TDataSetModel(TableTimerlib, entryColumns, this));
    }
    for (QTableView* grid : {DBGridEventLib, DBGridFilelib})
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Set again after ResizeToContents, so the audio file column still fills the rest of the
    // width.
    DBGridFilelib->horizontalHeader()->setStretchLastSection(true);
}

void TDeSignForm::BuildEventPage()
{
    QWidget* page = TabSheetOfEvent;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    TEventFields& f = m_fields;
    // BuildEventFields fills m_fields; the lines below copy its widgets into the named members the
    // handlers use.
    QGridLayout* fields = BuildEventFields(page, f);
    spSkinEditEventName = f.Name;
    spSkinSpinEditBegin_H = f.Begin[0];
    spSkinSpinEditBegin_M = f.Begin[1];
    spSkinSpinEditBegin_S = f.Begin[2];
    spSkinSpinEditEnd_H = f.End[0];
    spSkinSpinEditEnd_M = f.End[1];
    spSkinSpinEditEnd_S = f.End[2];
    ComboBoxPlayMode = f.PlayMode;
    SpinEditVolume = f.Volume;
    // New events start at a volume of 100; ClearEditor leaves the volume as it is.
    SpinEditVolume->setValue(100);
    top->addLayout(fields, 0);

    auto* fileBox = new QVBoxLayout;
    fileBox->addWidget(new QLabel("文件列表", page));
    spSkinListBoxPlayFile = new QListWidget(page);
    spSkinListBoxPlayFile->setObjectName("spSkinListBoxPlayFile");
    spSkinListBoxPlayFile->setSelectionMode(QAbstractItemView::SingleSelection);
    fileBox->addWidget(spSkinListBoxPlayFile, 1);
    top->addLayout(fileBox, 1);

    auto* listButtons = new QVBoxLayout;
    spSkinButtonAdd = makeButton(page, "spSkinButtonAdd", "加入歌曲", 1);
    spSkinButtonAddDir = makeButton(page, "spSkinButtonAddDir", "添加目录", 2);
    spSkinButtonDelete = makeButton(page, "spSkinButtonDelete", "删除", 3);
    spSkinButtonClear = makeButton(page, "spSkinButtonClear", "清空", 4);
    listButtons->addSpacing(18);
    // Tags 1 to 4 (add files, add folder, delete, clear) all go to spSkinButtonAddClick, which
    // branches on the tag.
    for (QAbstractButton* b :
         {spSkinButtonAdd, spSkinButtonAddDir, spSkinButtonDelete, spSkinButtonClear}) {
        listButtons->addWidget(b);
        connect(b, &QAbstractButton::clicked, this,
                [this, b] { spSkinButtonAddClick(b->property("Tag").toInt()); });
    }
    listButtons->addStretch(1);
    top->addLayout(listButtons);
    layout->addLayout(top);

    auto* actions = new QHBoxLayout;
    spSkinButtonAddEvent = makeButton(page, "spSkinButtonAddEvent", "添加事件");
    spSkinButtonDeleteEvent = makeButton(page, "spSkinButtonDeleteEvent", "删除事件");
    spSkinButtonModifyEvent = makeButton(page, "spSkinButtonModifyEvent", "修改事件");
    spSkinButtonAddFile = makeButton(page, "spSkinButtonAddFile", "增加歌曲");
    spSkinButtonDeleteFile = makeButton(page, "spSkinButtonDeleteFile", "删除歌曲");
    spSkinButtonAdjustOrder = makeButton(page, "spSkinButtonAdjustOrder", "调整顺序");
    ButtonModifyRepeat = makeButton(page, "ButtonModifyRepeat", "修改播次");
    for (QAbstractButton* b :
         {spSkinButtonAddEvent, spSkinButtonDeleteEvent, spSkinButtonModifyEvent,
          spSkinButtonAddFile, spSkinButtonDeleteFile, spSkinButtonAdjustOrder, ButtonModifyRepeat})
        actions->addWidget(b);
    layout->addLayout(actions);
    connect(spSkinButtonAddEvent, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonAddEventClick);
    connect(spSkinButtonDeleteEvent, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonDeleteEventClick);
    connect(spSkinButtonModifyEvent, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonModifyEventClick);
    connect(spSkinButtonAddFile, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonAddFileClick);
    connect(spSkinButtonDeleteFile, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonDeleteFileClick);
    connect(spSkinButtonAdjustOrder, &QAbstractButton::clicked, this,
            &TDeSignForm::spSkinButtonAdjustOrderClick);
    // The button and a double click on the file grid run the same handler, as a double click on
    // the event grid runs the event edit.
    connect(ButtonModifyRepeat, &QAbstractButton::clicked, this,
            &TDeSignForm::DBGridFilelibDblClick);

    DBGridEventLib = makeGrid(page, "DBGridEventLib");
    DBGridFilelib = makeGrid(page, "DBGridFilelib");
    layout->addWidget(DBGridEventLib, 1);
    layout->addWidget(DBGridFilelib, 1);
    connect(DBGridEventLib, &QTableView::doubleClicked, this,
            &TDeSignForm::spSkinButtonModifyEventClick);
    connect(DBGridFilelib, &QTableView::doubleClicked, this, &TDeSignForm::DBGridFilelibDblClick);
}

// Builds one library page. Every static array is indexed by the page tag (0 day to 3 year). The
// day page gets no day list; the week and month pages get one; the year page gets a month list and
// a day list. Both year lists carry list tag 2, so a change in either refilters with both.
void TDeSignForm::BuildLibraryPage(int tag, QWidget* page)
{
    static const char* players[4] = {"ComboBoxDayPlayer", "ComboBoxWeekPlayer",
                                     "ComboBoxMonthPlayer", "ComboBoxYearPlayer"};
    static const char* eventGrids[4] = {"DBGridDayShowEvent", "DBGrid1", "DBGrid3", "DBGrid5"};
    static const char* entryGrids[4] = {"DBGridShowDayLib", "DBGrid2", "DBGrid4", "DBGrid6"};
    static const char* adds[4] = {"spSkinButtonAddDayLib", "spSkinButton1", "spSkinButton3",
                                  "spSkinButton5"};
    static const char* deletes[4] = {"spSkinButtonDeleteDayLib", "spSkinButton2", "spSkinButton4",
                                     "spSkinButton6"};
    static const char* entryLabels[4] = {"请加事件到日库", "请加事件到星期库", "请加事件到月库",
                                         "请加事件到年库"};

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    auto addDayList = [&](QComboBox*& list, const char* name, const QString& label,
                          const QStringList& entries, int listTag) {
        list = makeList(page, name, entries);
        list->setProperty("Tag", listTag);
        list->setMinimumWidth(110);
        top->addWidget(new QLabel(label, page));
        top->addWidget(list);
        // makeList has already added the entries, so the first entry becoming current does not
        // call the handler; only the operator's later choices do.
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, listTag] { spSkinComboBoxWeekListChange(listTag); });
    };
    if (tag == 1)
        addDayList(spSkinComboBoxWeekList, "spSkinComboBoxWeekList", "星期列表",
                   {"周  库", "星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"},
                   0);
    else if (tag == 2)
        addDayList(spSkinComboBoxMonthList, "spSkinComboBoxMonthList", "日列表", dayEntries("月库"),
                   1);
    else if (tag == 3) {
        addDayList(spSkinComboBoxYearList_M, "spSkinComboBoxYearList_M", "月", monthEntries(), 2);
        addDayList(spSkinComboBoxYearList_D, "spSkinComboBoxYearList_D", "日", dayEntries("月库"),
                   2);
    }
    // The list starts empty. SetPlayerCount fills the day page's list, and showEvent copies it to
    // the other three.
    QComboBox* player = makeList(page, players[tag]);
    player->setMinimumWidth(110);
    (tag == 0   ? ComboBoxDayPlayer
     : tag == 1 ? ComboBoxWeekPlayer
     : tag == 2 ? ComboBoxMonthPlayer
                : ComboBoxYearPlayer) = player;
    top->addWidget(new QLabel("播放器ID号", page));
    top->addWidget(player);
    top->addStretch(1);
    layout->addLayout(top);

    auto addGridRow = [&](QTableView*& grid, const char* gridName, const QString& label,
                          QAbstractButton*& button, const char* buttonName, const QString& text) {
        layout->addWidget(new QLabel(label, page));
        auto* row = new QHBoxLayout;
        grid = makeGrid(page, gridName);
        row->addWidget(grid, 1);
        // Each button carries the page tag, which the lambdas below also capture.
        button = makeButton(page, buttonName, text, tag);
        auto* side = new QVBoxLayout;
        side->addWidget(button);
        side->addStretch(1);
        row->addLayout(side);
        layout->addLayout(row, 1);
    };
    addGridRow(EventGrids[tag], eventGrids[tag], "事件库显示", AddButtons[tag], adds[tag],
               "添  加");
    addGridRow(EntryGrids[tag], entryGrids[tag], entryLabels[tag], DeleteButtons[tag], deletes[tag],
               "删  除");
    connect(AddButtons[tag], &QAbstractButton::clicked, this,
            [this, tag] { spSkinButtonAddDayLibClick(tag); });
    connect(DeleteButtons[tag], &QAbstractButton::clicked, this,
            [this, tag] { spSkinButtonDeleteDayLibClick(tag); });
}

// Clamps the count to between 1 and the number of player numerals. A count of 0 gives one player,
// and a count above the table's size gives as many players as there are numerals. The index of
// each entry is the player number stored in PlayerId.
void TDeSignForm::SetPlayerCount(int count)
{
    ComboBoxDayPlayer->clear();
    for (int i = 0; i < qBound(1, count, int(PlayerNumerals().size())); ++i)
        ComboBoxDayPlayer->addItem(PlayerName(i));
}

// An empty or missing path returns quietly. Only a file that exists but cannot be read is logged.
// A style sheet set on the dialog also reaches its child widgets.
void TDeSignForm::ApplySkin(const QString& skinFile)
{
    QString sheet;
    if (skinFile.isEmpty() || !QFileInfo(skinFile).isFile())
        return;
    if (ReadSkinFile(skinFile, sheet))
        setStyleSheet(sheet);
    else
        qCWarning(kvDesigner) << "Cannot read the skin file" << skinFile;
}

// Tags out of range are clamped, so 7 gives the year list and -1 gives the day list.
QComboBox* TDeSignForm::PlayerList(int tag) const
{
    QComboBox* lists[4] = {ComboBoxDayPlayer, ComboBoxWeekPlayer, ComboBoxMonthPlayer,
                           ComboBoxYearPlayer};
    return lists[qBound(0, tag, 3)];
}

// Does its setup only on the first show. The names come from ComboBoxDayPlayer, so they depend on
// the player count set beforehand.
void TDeSignForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // FormShow.
    QStringList names;
    for (int i = 0; i < ComboBoxDayPlayer->count(); ++i)
        names.append(ComboBoxDayPlayer->itemText(i));
    for (QComboBox* list : {ComboBoxWeekPlayer, ComboBoxMonthPlayer, ComboBoxYearPlayer}) {
        list->clear();
        list->addItems(names);
    }
    for (int tag = 0; tag < 4; ++tag)
        if (PlayerList(tag)->count() > 0)
            PlayerList(tag)->setCurrentIndex(0);
    ComboBoxRuleDayPlayer->clear();
    // The rule page's list keeps AllPlayers as the data of its first entry and each player's index
    // as the data of the others. Choosing a player therefore does not depend on the entry's text.
    ComboBoxRuleDayPlayer->addItem("全部播放器", AllPlayers);
    for (int i = 0; i < names.size(); ++i)
        ComboBoxRuleDayPlayer->addItem(names[i], i);
    ReadDayRulesAgain();
    ClearEditor();
    // Set last, so page changes during setup do nothing; both checks in spSkinPageControl1Change
    // test this flag.
    m_shown = true;
}

void TDeSignForm::spSkinPageControl1Change(int page)
{
    if (m_shown && spSkinPageControl1->widget(page) == TabSheetOfDayRules)
        ReadDayRulesAgain(); // another designer may have changed them meanwhile
    // Only tabs 1 to 4 are library pages, and page - 1 is their page tag. The filter first shows
    // every entry of the page's type.
    if (!m_shown || !m_tablesOpen || page < 1 || page > 4)
        return;
    const int type = page - 1;
    try {
        TableTimerlib->setFilter({{"EventType", TemplateTypeCode(type)}});
        TableTimerlib->setFiltered(true);
    } catch (const EKvError& e) {
        qCWarning(kvDesigner) << "Cannot show the library entries:" << e.message();
    }
    // Resetting a day list to index 0 signals a change only if it was elsewhere, and then that
    // handler sets the same type-only filter.
    if (type == TemplateWeek)
        spSkinComboBoxWeekList->setCurrentIndex(0);
    else if (type == TemplateMonth)
        spSkinComboBoxMonthList->setCurrentIndex(0);
    else if (type == TemplateYear) {
        spSkinComboBoxYearList_M->setCurrentIndex(0);
        spSkinComboBoxYearList_D->setCurrentIndex(0);
    }
}

// The flag is set before done, because done takes the result from the flag, not from its argument.
void TDeSignForm::spSkinButtonOKClick(int tag)
{
    m_okFlag = tag == 1;
    done(m_okFlag ? Accepted : Rejected);
}

// Every close ends here: OK, Cancel, Escape and reject. Unposted edits are cancelled and the
// tables closed each time, so posted changes stay either way. The result is Accepted only after
// the OK button.
void TDeSignForm::done(int)
{
    // FormCloseQuery: any way of closing but OK is Cancel.
    for (TTable* t : {TableEventLib, TableFilelib, TableTimerlib}) {
        t->cancel();
        t->close();
    }
    QDialog::done(m_okFlag ? Accepted : Rejected);
}

// Refreshes only tables that are open. A failure on one table is logged and does not stop the
// others.
void TDeSignForm::RefreshTables()
{
    for (TTable* t : {TableEventLib, TableFilelib, TableTimerlib}) {
        try {
            if (t->active())
                t->refresh();
        } catch (const EKvError& e) {
            qCWarning(kvDesigner) << "Cannot read" << t->tableName() << "again:" << e.message();
        }
    }
}

void TDeSignForm::Inform(const QString& text)
{
    ShowMessageBox(this, "Corvanta", MsgIcon::Information, text);
}

// True only for Yes; closing the box counts the same as No.
bool TDeSignForm::AskYes(const QString& text)
{
    return ShowMessageBox(this, "Corvanta", MsgIcon::Question, text, MsgButtons::YesNo) ==
           MsgAnswer::Yes;
}
