#pragma once
// The main window built offscreen with its playback, clock and transport, on the null
// sound back end, with helpers that make audio files and fill the lists.
#include "ConsoleFixture.h"
#include "MainUnit.h"
#include "Playback.h"
#include "Playlists.h"
#include "ScheduleClock.h"
#include "Transport.h"
#include "cbDSMixerChannel.h"

#include <QFile>
#include <QLabel>
#include <QTreeWidget>
#include <QtEndian>
#include <memory>

class PlaybackFixture : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        form = std::make_unique<TCardMainForm>();
        playback = form->findChild<TPlayback*>();
        clock = form->findChild<TScheduleClock*>();
        transport = form->findChild<TTransport*>();
        lists = form->findChild<TPlaylists*>();
        ASSERT_TRUE(playback && clock && transport && lists);
        for (int p = 0; p < PlayerCount; ++p) {
            TPlayerSlot& slot = form->Slot(p);
            if (!slot.Channel) {
                slot.Mixer = new TcbDSMixer(form.get());
                slot.Channel = new TcbDSMixerChannel(slot.Mixer, form.get());
                slot.Channel->Tag = p;
            }
        }
    }
    void TearDown() override
    {
        form.reset();
        ConsoleFixture::TearDown();
    }

    TcbDSMixerChannel* channel(int player) { return form->Slot(player).Channel; }

    // A silent 8 kHz 8-bit mono WAV file of the given length in the program folder.
    QString audioFile(const QString& name, int milliseconds)
    {
        const QString path = programDir.path() + "/" + name;
        const quint32 samples = quint32(milliseconds) * 8;
        QByteArray wav;
        auto put32 = [&](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            wav.append(b, 4);
        };
        auto put16 = [&](quint16 v) {
            char b[2];
            qToLittleEndian(v, b);
            wav.append(b, 2);
        };
        wav.append("RIFF");
        put32(36 + samples);
        wav.append("WAVEfmt ");
        put32(16);
        put16(1);
        put16(1);
        put32(8000);
        put32(8000);
        put16(1);
        put16(8);
        wav.append("data");
        put32(samples);
        wav.append(QByteArray(int(samples), char(0x80)));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
            ADD_FAILURE() << "cannot write " << qPrintable(path);
        return path;
    }

    // A row of a manual list (0, 1) or the all-call list (2), not saved.
    void addEntry(int list, const QString& path, int mode = 0)
    {
        ASSERT_TRUE(lists->AddFile(list, path, 1, mode));
    }

    // The channel has played its file to the end.
    void endOfFile(int player)
    {
        channel(player)->Stop();
        playback->ChannelEnded(channel(player));
    }

    bool playing(int player) { return channel(player)->State() == TChannelState::Playing; }
    QString repeatText(int player) { return form->Slot(player).Repeat->text(); }

    std::unique_ptr<TCardMainForm> form;
    TPlayback* playback = nullptr;
    TScheduleClock* clock = nullptr;
    TTransport* transport = nullptr;
    TPlaylists* lists = nullptr;
};
