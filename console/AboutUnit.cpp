/*
 * Builds the About dialog: a read-only text of centred lines, a version label and an OK button.
 * CreateAboutBox puts the program title, between two blank lines, above the maker's lines. It then
 * lets OemText.ini in the configuration folder replace all of them, title included, when the file
 * has text. ShowAboutBox runs the box modally, destroys it, and then sets the main window's title.
 */
#include "AboutUnit.h"

#include "LegacyText.h"

#include "BuildInfo.h"
#include "CommUtils.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTextOption>

namespace
{
// The maker's details shown when no OemText.ini replaces them.
const QStringList MakerLines = {
    QStringLiteral("版权所有：Kelmarvoxen 开发组"),
    QStringLiteral("主页：暂未提供"),
    QStringLiteral("技术支持：请联系本系统的安装单位"),
    QStringLiteral("联系电话：请见安装单位提供的资料"),
    QStringLiteral("传真：请见安装单位提供的资料"),
};

// A plain text file's lines. Files from older installations are in GB18030; a
// line break at the very end does not start another line.
QStringList readTextLines(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives no lines, as an empty one does.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text = DecodeLegacyText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace("\r\n", "\n");
    // Only one final break is cut: "a\r\nb\r\n" gives a and b, while "a\n\n" gives a and an empty
    // line.
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return {};
    return text.split('\n');
}
} // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("AboutForm");
    setWindowTitle(QStringLiteral("关于对话框"));
    setFixedSize(288, 169);

    spSkinMemoAbout = new QTextEdit(this);
    spSkinMemoAbout->setObjectName("spSkinMemoAbout");
    spSkinMemoAbout->setGeometry(0, 0, 288, 97);
    spSkinMemoAbout->setReadOnly(true);
    spSkinMemoAbout->setAcceptRichText(false);
    spSkinMemoAbout->setLineWrapMode(QTextEdit::NoWrap);
    spSkinMemoAbout->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
    SetLines(MakerLines);

    // The program's version and build day, under the text that OemText.ini may replace.
    LabelVersion = new QLabel(VersionText(), this);
    LabelVersion->setObjectName("LabelVersion");
    LabelVersion->setGeometry(0, 99, 288, 20);
    LabelVersion->setAlignment(Qt::AlignCenter);

    spSkinButton1 = new QPushButton(QStringLiteral("确定"), this);
    spSkinButton1->setObjectName("spSkinButton1");
    spSkinButton1->setGeometry(89, 122, 110, 28);
    // As the default button, it is pressed by Enter, which closes the dialog.
    spSkinButton1->setDefault(true);
    spSkinButton1->setFocus();
    connect(spSkinButton1, &QPushButton::clicked, this, &TAboutForm::spSkinButton1Click);
}

QStringList TAboutForm::Lines() const
{
    const QString text = spSkinMemoAbout->toPlainText();
    // Empty text gives no lines rather than one empty line, so a title inserted into an empty text
    // gives exactly a blank line, the title and a blank line.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

void TAboutForm::SetLines(const QStringList& lines)
{
    spSkinMemoAbout->setPlainText(lines.join('\n'));
}

void TAboutForm::InsertTitle(const QString& title)
{
    SetLines(QStringList{QString(), title, QString()} + Lines());
}

void TAboutForm::LoadOemText(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return;
    const QStringList kept = Lines();
    SetLines(readTextLines(fileName));
    // When the file is empty or unreadable, the earlier lines, title included, are put back.
    if (spSkinMemoAbout->toPlainText().isEmpty())
        SetLines(kept);
}

void TAboutForm::spSkinButton1Click()
{
    accept();
}

std::unique_ptr<TAboutForm> CreateAboutBox(QWidget* mainWindow)
{
    auto box = std::make_unique<TAboutForm>(mainWindow);
    box->InsertTitle(AppTitle);
    box->LoadOemText(ConfigDir() + "OemText.ini");
    return box;
}

void ShowAboutBox(QWidget* mainWindow)
{
    {
        // The inner scope destroys the box before the main window's title is set.
        const auto box = CreateAboutBox(mainWindow);
        box->exec();
    }
    if (mainWindow)
        mainWindow->setWindowTitle(AppTitle);
}
