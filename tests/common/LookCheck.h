#pragma once
// How a window looks as its operator sees it: the shipped skins, the captions a window
// cuts short, and (with KV_SCREENSHOT_DIR set) a picture of it for a person to look at.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace kvtest
{
// The skin files of the built program folder, by name.
inline QStringList shippedSkins()
{
    QStringList files;
    for (const QFileInfo& f :
         QDir(KV_BIN_DIR "/Skins").entryInfoList({"*.skn"}, QDir::Files, QDir::Name))
        files.append(f.filePath());
    return files;
}

// Captions of the visible labels and buttons under `w` that are narrower than their
// text, and the visible lists narrower than their entries.
inline QStringList clipped(QWidget* w)
{
    QStringList cut;
    // A label's caption: its text's own width within the label's frame (a size hint
    // asks for more room than the text takes).
    for (QLabel* label : w->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(w) || label->wordWrap() || label->textFormat() == Qt::RichText)
            continue;
        const QMargins margins = label->contentsMargins();
        const int room = label->width() - margins.left() - margins.right() - 2 * label->margin();
        if (room < label->fontMetrics().horizontalAdvance(label->text()))
            cut.append(label->text());
    }
    for (QAbstractButton* button : w->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(w) && !button->text().isEmpty() &&
            (button->width() < button->sizeHint().width() ||
             button->height() < button->sizeHint().height()))
            cut.append(button->text());
    for (QComboBox* list : w->findChildren<QComboBox*>())
        if (list->isVisibleTo(w) && list->width() < list->minimumSizeHint().width())
            cut.append(list->objectName());
    return cut;
}

// Saves a picture of the window as KV_SCREENSHOT_DIR/name.png when that is set.
inline void saveShot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        w->grab().save(dir + "/" + name + ".png");
    }
}
} // namespace kvtest
