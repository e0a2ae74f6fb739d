#pragma once
// Finding audio files to add to a list: the scan of a folder and its subfolders, and
// the mounted optical discs that the list menu offers to scan.
#include <QString>
#include <QStringList>

// Whether a file name has one of the extensions a folder scan takes (MP3, MP2, MP1, MPG,
// WAV, WMA, in any letter case).
bool IsScannedAudioFile(const QString& fileName);

// Full paths of the audio files in folder and below: a folder's own files first, then
// its subfolders, each in name order. Hidden entries are left out and a folder reached
// twice through links is scanned once. An unreadable folder yields nothing.
QStringList ScanAudioFolder(const QString& folder);

// Mount points of the mounted optical volumes (ISO 9660, UDF).
QStringList OpticalMountPoints();
