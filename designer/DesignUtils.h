#pragma once
// The designer's pending file list helpers: which files count as audio, and the audio
// files under a folder.
#include <QString>
#include <QStringList>

// The file exists and its extension, with the dot and in upper case, occurs within
// "*.MP3;*.MP2;*.MP1;*.RAW;*.WAV;*.WMA" (so "x.mp" passes); no extension never passes.
bool IsDesignAudioFile(const QString& path);

// Appends to `files` the audio files under `folder`: the folder's own files (hidden ones
// too) in the order the file system lists them, then, depth first, those of each
// subfolder that is not hidden. A folder reached again through a link is not entered
// twice. False, with `files` untouched, when the folder cannot be read.
bool CollectAudioFiles(const QString& folder, QStringList& files);

// The name filters of the designer's open dialog: audio, video, all files.
QStringList DesignOpenFilters();
