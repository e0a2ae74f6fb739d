/*
 * Checks a mixer's defaults, its frequency clamping, and how it lists and selects sound cards,
 * then how sound result codes map to exceptions and texts. The first test uses the ManualSound
 * fixture's Mixer. The second needs no fixture: a zero result must pass, and each listed failure
 * must raise an EDirectXError that carries its code and message.
 */
#include "ManualSoundFixture.h"

TEST_F(ManualSound, MixerDefaultsClampsAndCardSelection)
{
    EXPECT_EQ(Mixer->Frequency(), 44100);
    EXPECT_EQ(Mixer->BitsPerSample(), bs16Bit);
    EXPECT_TRUE(Mixer->Stereo());
    EXPECT_EQ(Mixer->Level(), lPriority);
    EXPECT_EQ(Mixer->SpeakerConfig(), 4u);
    EXPECT_FALSE(Mixer->Opened());
    Mixer->Reset();
    EXPECT_FALSE(Mixer->Opened());

    // 50 lies below the accepted range and reads back as 100, and 200000 lies above it and reads
    // back as 100000, so the setter clamps instead of rejecting.
    Mixer->SetFrequency(50);
    EXPECT_EQ(Mixer->Frequency(), 100);
    Mixer->SetFrequency(200000);
    EXPECT_EQ(Mixer->Frequency(), 100000);
    // Once open, the properties show what the card accepted.
    Mixer->EnsureDirectSound();
    EXPECT_EQ(Mixer->Frequency(), 44100);

    EXPECT_EQ(TcbDSMixer::DeviceNames(), (QStringList{"Card A", "Card B"}));
    EXPECT_EQ(TcbDSMixer::DeviceGuids().value(0), QString());
    EXPECT_EQ(Mixer->DeviceCount(), 2);
    EXPECT_EQ(Mixer->DeviceName(1), "Card B");
    EXPECT_THROW(Mixer->DeviceName(2), EKvError);
    // The out-of-range indexes -1 and 2 leave the selection at its initial 0. Only an index below
    // DeviceCount moves it, as SelectDevice(1) then shows.
    for (int index : {-1, 2})
        Mixer->SelectDevice(index);
    EXPECT_EQ(Mixer->DeviceIndex(), 0);
    Mixer->SelectDevice(1);
    EXPECT_EQ(Mixer->DeviceIndex(), 1);
}

TEST(DirectSoundResults, CodesAndTexts)
{
    EXPECT_NO_THROW(CheckDSResult(0));
    struct {
        ESoundResult result;
        uint32_t code;
        const char* text;
    } cases[] = {
        {ESoundResult::NoDriver, 0x88780078, "No sound driver is available for use."},
        {ESoundResult::BufferLost, 0x88780096,
         "The buffer memory has been lost and must be restored."},
        {ESoundResult::BadFormat, 0x88780064, "The specified wave format is not supported."},
        {ESoundResult::InvalidParam, 0x80070057,
         "An invalid parameter was passed to the returning function."},
    };
    for (const auto& c : cases) {
        try {
            CheckSoundResult(c.result);
            // Reached only if CheckSoundResult returns without throwing, which is reported as a
            // failure naming the expected text.
            ADD_FAILURE() << c.text;
        } catch (const EDirectXError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.message().toStdString(), c.text);
        }
    }
    // An unknown code gives a fixed fallback text instead of throwing.
    EXPECT_EQ(DirectSoundErrorText(0x12345678).toStdString(), "Unrecognized Error");
    EXPECT_EQ(DirectSoundErrorText(0x8007000E).toStdString(),
              "The DirectSound subsystem could not allocate sufficient memory to complete the "
              "caller\u00b4s request.");
}
