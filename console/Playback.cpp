/*
 * Starts and advances the players' files. StartFile opens a file on the player's mixer channel and
 * fills its labels. EndOfFile decides what follows a finished file: the all-call handler for the
 * broadcast lead, a replay while the play count lasts, the next event file in timed mode, or the
 * manual list's next entry, same entry or a stop by the entry's mode. Manual steps get a row from
 * the playlists' StepRow and play it through StepManualList. The code reads and writes the shared
 * PlayerInfo, AllCallFlags and AllCallLead, and the form's slot widgets.
 */
#include "Playback.h"

#include "CommUtils.h"
#include "LEDMeter.h"
#include "MainUnit.h"
#include "Playlists.h"
#include "cbDSMixerChannel.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>

namespace
{

bool ValidPlayer(int player)
{
    return player >= 0 && player < PlayerCount;
}

QString CountText(int count)
{
    // Two digits at least, so a count of 3 shows as "03".
    return QString::asprintf("播放次数:%.2d", count);
}

} // namespace

TPlayback::TPlayback(TCardMainForm& form, TPlaylists& lists)
    : QObject(&form), m_form(form), m_lists(lists)
{
    setObjectName("Playback");
}

void TPlayback::StartFile(int player, const QString& path)
{
    if (!ValidPlayer(player) || !QFileInfo(path).isFile())
        return;
    TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = m_form.Slot(player);

    // Timed mode keeps the count set by PlayNextEventFile. Otherwise, or when that count is 0, the
    // file plays once.
    if (!info.TimedRunning || info.PlayCount < 1)
        info.PlayCount = 1;
    slot.Repeat->setText(CountText(info.PlayCount));
    QString caption = ShownFileName(path);
    if (!info.Event.EventName.isEmpty())
        caption = "[" + info.Event.EventName + "] " + caption;
    slot.FileName->setText(caption);

    TcbDSMixerChannel* channel = slot.Channel;
    // With no channel only the labels change.
    if (!channel)
        return;
    try {
        // A file already open is stopped and its mixer reset before the new one is opened.
        if (!channel->FileName().isEmpty()) {
            channel->Stop();
            if (slot.Mixer)
                slot.Mixer->Reset();
        }
        channel->Open(QString());
        channel->Open(path);
        channel->SetPan(PanValue(info.PanType));
        if (!info.Event.EventName.isEmpty())
            slot.Volume->setValue(qBound(0, int(info.Event.Volume), 100) * 50 - 5000);
        // A player taking part in an all-call is opened but not started here. It gets the
        // broadcast bar's volume instead of its own.
        if (!AllCallFlags[player]) {
            channel->Play();
            channel->SetVolume(slot.Volume->value());
        } else {
            channel->SetVolume(m_form.ScrollBarCommVolume->value());
        }
        const QString length = MinSecText(channel->Duration());
        slot.TimeLen->setText(length);
        // The broadcast's lead also shows its file length on the all-call page.
        if (player == AllCallLead)
            m_form.LabelCommTimeLen->setText(length);
    } catch (...) {
        // An unreadable file leaves the player silent until the next action or event.
    }
}

void TPlayback::PlayNextEventFile(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerInformation& info = PlayerInfo[player];
    if (info.FileList.isEmpty())
        return;
    const TEventFileEntry first = info.FileList.first();
    // Only the low byte of PlayTimes is used as the count.
    info.PlayCount = uint8_t(first.PlayTimes & 0xFF);
    StartFile(player, first.Path);
    // The entry is copied before the list is reordered by the event's play mode: 2 rotates, 1
    // takes a shuffle step, 0 drops the played entry.
    switch (info.Event.PlayMode) {
    case 2:
        EventFileRotate(info);
        break;
    case 1:
        EventFileShuffleStep(info);
        break;
    case 0:
        EventFileDrop(info, 0);
        break;
    default:
        break;
    }
}

void TPlayback::ChannelEnded(TcbDSMixerChannel* channel)
{
    if (channel)
        EndOfFile(channel->Tag);
}

void TPlayback::EndOfFile(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = m_form.Slot(player);

    // During an all-call only the lead's end is acted on, so the handler runs once per broadcast
    // file.
    if (AllCallFlags[player]) {
        if (player != AllCallLead)
            return;
        int mode = 0;
        if (!m_form.CheckBoxRandomComm->isChecked()) {
            const int row = m_lists.Find(AllCallList, AllCallFile);
            // With random off, the finished file's row gives the mode. A file no longer in the
            // all-call list gives 2. With random on the mode stays 0.
            mode = row >= 0 ? m_lists.ModeAt(AllCallList, row) : 2;
        }
        if (AllCallFileEnded)
            AllCallFileEnded(mode);
        return;
    }

    // A count already at 0 (a start that never played) counts as used up.
    if (info.PlayCount > 0)
        --info.PlayCount;
    // Counts left mean a rewind and replay. A count of 3 replays after the first end with 2 left.
    if (info.PlayCount > 0) {
        slot.Repeat->setText(CountText(info.PlayCount));
        if (slot.Channel) {
            try {
                slot.Channel->SetPosition(0);
                slot.Channel->Play();
            } catch (...) {
            }
        }
        return;
    }

    // In timed mode a finished count moves to the event's next file, not the manual list.
    if (info.TimedRunning) {
        PlayNextEventFile(player);
        return;
    }

    int mode = 0;
    if (!slot.Random->isChecked()) {
        const int row = m_lists.Find(player, info.CurrentFile);
        mode = row >= 0 ? m_lists.ModeAt(player, row) : 2;
    }
    // Mode 0 steps to the next row, 1 plays the same row again, and any other mode stops the
    // player.
    switch (mode) {
    case 0:
        NextInManualList(player, false);
        break;
    case 1:
        NextInManualList(player, true);
        break;
    default:
        StopManualPlayback(player);
        break;
    }
}

void TPlayback::NextInManualList(int player, bool repeat)
{
    // Manual stepping does nothing while the player follows its schedule.
    if (!ValidPlayer(player) || PlayerInfo[player].TimedRunning)
        return;
    StepManualList(
        player, m_lists.StepRow(player, repeat ? TPlaylists::TStep::Same : TPlaylists::TStep::Next,
                                m_form.Slot(player).Random->isChecked()));
}

void TPlayback::PreviousInManualList(int player)
{
    if (!ValidPlayer(player) || PlayerInfo[player].TimedRunning)
        return;
    StepManualList(player, m_lists.StepRow(player, TPlaylists::TStep::Previous));
}

void TPlayback::StepManualList(int player, int row)
{
    // A negative row from StepRow means there is nothing to play, and the player stops.
    if (row < 0) {
        StopManualPlayback(player);
        return;
    }
    const QString path = m_lists.PathAt(player, row);
    StartFile(player, path);
    // CurrentFile is what EndOfFile later looks up to find the entry's mode.
    PlayerInfo[player].CurrentFile = path;
    PlayerInfo[player].ManualPlaying = true;
    m_lists.SelectRow(player, row);
}

void TPlayback::ShowIdleTexts(int player)
{
    TPlayerSlot& slot = m_form.Slot(player);
    slot.Duration->setText("00:00");
    slot.TimeLen->setText("00:00");
    slot.Repeat->setText(CountText(0));
    slot.FileName->setText(AppTitle);
}

void TPlayback::ClearMeters(int player)
{
    TPlayerSlot& slot = m_form.Slot(player);
    slot.TrackBarPos->setValue(0);
    slot.VULeft->setPosition(0);
    slot.VURight->setPosition(0);
}

void TPlayback::StopAndResetLabels(int player)
{
    if (!ValidPlayer(player))
        return;
    if (TcbDSMixerChannel* channel = m_form.Slot(player).Channel) {
        try {
            channel->Stop();
        } catch (...) {
        }
    }
    ShowIdleTexts(player);
}

void TPlayback::StopManualPlayback(int player)
{
    StopAndResetLabels(player);
    ClearMeters(player);
    PlayerInfo[player].ManualPlaying = false;
}

// Unlike StopManualPlayback, this also resets the mixer and closes the channel's file by opening
// an empty name.
void TPlayback::StopAndClose(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerSlot& slot = m_form.Slot(player);
    if (slot.Channel) {
        try {
            slot.Channel->Stop();
            if (slot.Mixer)
                slot.Mixer->Reset();
            slot.Channel->Open(QString());
        } catch (...) {
        }
    }
    ShowIdleTexts(player);
    ClearMeters(player);
    PlayerInfo[player].ManualPlaying = false;
}
