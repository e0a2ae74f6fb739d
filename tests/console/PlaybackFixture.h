#pragma once
// The console core and its main window built offscreen (playback, clock, transport),
// on the silent sound back end's manual clock, with helpers that make audio files, fill
// the lists and play a channel to the end of its file.
#include "ConsoleCore.h"
#include "ConsoleFixture.h"
#include "MainUnit.h"
#include "Playback.h"
#include "Playlists.h"
#include "ScheduleClock.h"
#include "SoundFiles.h"
#include "Transport.h"
#include "cbDSMixerChannel.h"

#include <QLabel>
#include <QTreeWidget>
#include <memory>

class PlaybackFixture : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        ownCore = std::make_unique<TConsoleCore>(*app);
        core = ownCore.get();
        form = std::make_unique<TCardMainForm>(*core);
        playback = &core->Playback();
        clock = &core->Clock();
        transport = &core->Transport();
        lists = &form->Playlists();
        for (int p = 0; p < PlayerCount; ++p) {
            TcbDSMixerChannel* c = channel(p);
            // Count every end, whoever handles it.
            c->OnEnd = [this, handle = c->OnEnd](TcbDSMixerChannel* ended) {
                ++ends[ended->Tag];
                handle(ended);
            };
        }
    }
    void TearDown() override
    {
        form.reset();
        ownCore.reset();
        ConsoleFixture::TearDown();
    }

    TcbDSMixerChannel* channel(int player) { return core->Channel(player); }

    // A silent 8 kHz 8-bit mono WAV file of the given length in the program folder.
    QString audioFile(const QString& name, int milliseconds)
    {
        return waveFile(name, milliseconds, 8000, 1, 8, {0});
    }
    // A WAV file whose every frame holds the given sample values, one per channel.
    QString waveFile(const QString& name, int milliseconds, quint32 rate, quint16 channels,
                     quint16 bits, const QList<int>& frame)
    {
        const QString path = programDir.path() + "/" + name;
        if (!kvtest::writeWave(path, {rate, channels, bits}, milliseconds,
                               [&](quint32, int c) { return frame.value(c); }))
            ADD_FAILURE() << "cannot write " << qPrintable(path);
        return path;
    }

    // A row of a manual list (0, 1) or the all-call list (2), not saved.
    void addEntry(int list, const QString& path, int mode = 0)
    {
        ASSERT_TRUE(lists->AddFile(list, path, 1, mode));
    }

    // The card plays on, refill by refill, until the player's channel reports the end
    // of its file.
    void endOfFile(int player)
    {
        const int before = ends[player];
        for (int i = 0; i < 400 && ends[player] == before; ++i)
            advance(TcbDSMixerChannel::TimerInterval, player);
        ASSERT_GT(ends[player], before) << "the file never ended";
    }
    // The cards play ms milliseconds, and the player's channel refills.
    void advance(uint32_t ms, int player)
    {
        sound->Advance(ms * 441 / 10);
        channel(player)->Tick();
    }

    bool playing(int player) { return channel(player)->State() == TChannelState::Playing; }
    QString repeatText(int player) { return form->Slot(player).Repeat->text(); }

    std::unique_ptr<TConsoleCore> ownCore;
    std::unique_ptr<TCardMainForm> form;
    TConsoleCore* core = nullptr;
    int ends[PlayerCount] = {};
    TPlayback* playback = nullptr;
    TScheduleClock* clock = nullptr;
    TTransport* transport = nullptr;
    TPlaylists* lists = nullptr;
};
