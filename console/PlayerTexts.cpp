/*
 * Builds label texts from the core's state: a shown event's name goes in brackets before the file,
 * and with no file or broadcast the program title is used.
 */
#include "PlayerTexts.h"

#include "CommUtils.h"
#include "ConsoleCore.h"
#include "PlayList.h"

QString PlayerCaption(const TPlayerState& state)
{
    if (!state.HasFile)
        return AppTitle;
    if (state.ShownEvent.isEmpty())
        return state.ShownFile;
    return "[" + state.ShownEvent + "] " + state.ShownFile;
}

QString RepeatText(int count)
{
    return QString::asprintf("播放次数:%.2d", count);
}

QString BroadcastCaption(const TBroadcastState& broadcast)
{
    return broadcast.File.isEmpty() ? AppTitle : ShownFileName(broadcast.File);
}
