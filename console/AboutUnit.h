#pragma once
// The about box (Help menu "关于版权"): the application title and the maker's details,
// or the installer's own text from OemText.ini in the configuration folder; under them
// the program's version and build day.
#include <QDialog>
#include <QStringList>
#include <memory>

class QLabel;
class QPushButton;
class QTextEdit;

class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QTextEdit* spSkinMemoAbout;
    QLabel* LabelVersion; // the program's version and build day
    QPushButton* spSkinButton1;

    // The memo's lines; an empty memo has none.
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    // Puts an empty line, the title and an empty line before the memo's first line.
    void InsertTitle(const QString& title);
    // Replaces the memo's lines with those of the file when it exists; a file without
    // lines leaves the memo's text as it was.
    void LoadOemText(const QString& fileName);

private slots:
    void spSkinButton1Click();
};

// The box as ID_HELP_TIPSClick shows it: title inserted, OemText.ini applied.
std::unique_ptr<TAboutForm> CreateAboutBox(QWidget* mainWindow);
// ID_HELP_TIPSClick: shows the about box modally over the main window, then gives the
// main window its caption back.
void ShowAboutBox(QWidget* mainWindow);
