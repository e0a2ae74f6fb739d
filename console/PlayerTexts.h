#pragma once
// The texts the main window shows of the core's state: the core keeps names and numbers,
// the window turns them into its labels' texts.
#include <QString>

struct TBroadcastState;
struct TPlayerState;

// LabelFileName: "[event] file" while a file of an event sounds, the file's shown name
// for any other file, the program's title while idle.
QString PlayerCaption(const TPlayerState& state);
// LabelRepeat: "播放次数:%.2d".
QString RepeatText(int count);
// LabelCommFileName: the broadcast's file's shown name (as the players show theirs), the
// program's title while there is none.
QString BroadcastCaption(const TBroadcastState& broadcast);
