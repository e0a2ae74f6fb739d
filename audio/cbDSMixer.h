#pragma once
// TcbDSMixer stands for one sound card: it opens the card on the first demand of one of
// its channels (EnsureDirectSound), on the card selected then, and keeps it open while
// it lives. Reset() releases the channels' buffers (they stop and rewind) and closes the
// card only when another one has been selected or the card went away, so that the next
// use opens the card selected by then; a reset on the same card costs no new connection.
// A card that cannot be opened or goes away (no sound server, the card unplugged) is
// asked for again every second while one of the channels waits for it; the mixer
// signals CardLost and CardRegained, writes both to the as-played log under its Tag
// (the player), and the waiting channels carry on where they were.
// The card list (DeviceNames / DeviceGuids) is the sound output's. It changes when a
// sound server comes after the start or a card is plugged in or out: UpdateDeviceList()
// takes the new list (before a card is opened, and when the console looks), and
// DeviceListChanged on DeviceListNotifier() tells its users at once, so that they
// select their cards in it (ChangeCard) before anything opens a card. Every mixer keeps
// the card it selected by its identifier (DeviceIndex() is its place in the list): indices move when
// cards come and go, and a card taken out is waited for, never replaced by another.
// Every result of the sound-output layer passes through CheckDSResult, which raises
// EDirectXError with DirectSound's code and text for it.
#include "KvError.h"
#include "sound/SoundOutput.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class TcbDSMixerChannel;
class TSoundDevice;

class EDirectXError : public EKvError
{
public:
    using EKvError::EKvError;
    uint32_t ErrorCode() const { return code(); }
};

// DirectSound's result codes, as the layer's outcomes map onto them.
namespace DSResult
{
constexpr uint32_t Ok = 0x00000000;
constexpr uint32_t Unsupported = 0x80004001;
constexpr uint32_t NoInterface = 0x80004002;
constexpr uint32_t Generic = 0x80004005;
constexpr uint32_t NoAggregation = 0x80040110;
constexpr uint32_t AccessDenied = 0x80070005;
constexpr uint32_t OutOfMemory = 0x8007000E;
constexpr uint32_t InvalidParam = 0x80070057;
constexpr uint32_t Allocated = 0x8878000A;
constexpr uint32_t ControlUnavail = 0x8878001E;
constexpr uint32_t InvalidCall = 0x88780032;
constexpr uint32_t PrioLevelNeeded = 0x88780046;
constexpr uint32_t BadFormat = 0x88780064;
constexpr uint32_t NoDriver = 0x88780078;
constexpr uint32_t AlreadyInitialized = 0x88780082;
constexpr uint32_t BufferLost = 0x88780096;
constexpr uint32_t OtherAppHasPrio = 0x887800A0;
constexpr uint32_t Uninitialized = 0x887800AA;
constexpr uint32_t BufferTooSmall = 0x887800B4;
constexpr uint32_t DS8Required = 0x887800BE;
constexpr uint32_t SendLoop = 0x887800C8;
constexpr uint32_t BadSendBufferGuid = 0x887800D2;
constexpr uint32_t ObjectNotFound = 0x88781161;
} // namespace DSResult

QString DirectSoundErrorText(uint32_t code);
// 0 returns; anything else raises EDirectXError with the code and its text.
void CheckDSResult(uint32_t code);
// The code whose meaning matches an outcome of the sound-output layer.
uint32_t SoundResultCode(ESoundResult result);
inline void CheckSoundResult(ESoundResult result)
{
    CheckDSResult(SoundResultCode(result));
}

// Tells the main thread that the card list changed (UpdateDeviceList()).
class TDeviceListNotifier : public QObject
{
    Q_OBJECT
signals:
    void DeviceListChanged();
};

enum TacahBitsPerSample { bs8Bit, bs16Bit };
enum TacahLevel { lNormal, lPriority, lExclusive };

class TcbDSMixer : public QObject
{
    Q_OBJECT
public:
    explicit TcbDSMixer(QObject* parent = nullptr);
    // Releases the buffers and the card, then frees every channel still made on this mixer.
    ~TcbDSMixer() override;

    int Tag = 0;

    // The sound cards of the process-wide output: descriptions, and identifiers (sink
    // names; empty for the default output).
    static QStringList DeviceNames();
    static QStringList DeviceGuids();
    int DeviceCount() const;
    // Raises EKvError for an index outside the list.
    QString DeviceName(int index) const;

    // Takes effect at the next opening (after Reset()); an index outside the list is
    // ignored.
    void SelectDevice(int index);
    // The selected card's place in the current list (it follows the card when the list
    // changes); -1 while that card is not in the list (taken out: it is waited for).
    int DeviceIndex() const;
    // Selects a card in a new card list and moves onto it at once: a card that is open
    // and is the one selected stays open and nothing that plays on it is touched; on
    // another card, the channels keep their places and play on from there on the new
    // one (or wait for it, as for a lost card). An index outside the list is ignored.
    void ChangeCard(int index);
    // Takes the sound output's newest card list; when it changed, DeviceListChanged is
    // signalled (its receivers run before this returns) and the result is true.
    bool UpdateDeviceList();
    static TDeviceListNotifier* DeviceListNotifier();

    // Releases every channel's sound buffer; then the card, if it is no longer the one
    // selected or went away.
    void Reset();
    // Opens the selected card unless it is open; a card that went away is opened again.
    void EnsureDirectSound();
    // A channel found the card missing: logged and signalled once, until it is back.
    void NoteCardLost(const QString& reason);
    // While the card is missing: opens it again, at most once a second; when it is
    // back, every waiting channel carries on. True when the card is open.
    bool TryReopen();
    bool CardMissing() const { return m_cardMissing; }
    // Logs the breaks the open card heard since the last look (TSoundDevice::TakeBreaks),
    // at most once a minute, with how many there were since the last line. Those not
    // logged yet when the card is closed are logged then.
    void NoteBreaks();
    TSoundDevice* DirectSound();
    bool Opened() const { return m_device != nullptr; }

    // The primary format requested from the card, and what it accepted once open.
    bool Stereo() const { return m_stereo; }
    void SetStereo(bool stereo) { m_stereo = stereo; }
    int Frequency() const { return m_frequency; }
    void SetFrequency(int hz); // clamped to 100..100000
    TacahBitsPerSample BitsPerSample() const { return m_bitsPerSample; }
    void SetBitsPerSample(TacahBitsPerSample bits) { m_bitsPerSample = bits; }
    TacahLevel Level() const { return m_level; }
    void SetLevel(TacahLevel level) { m_level = level; }
    // Kept for the card; the sound-output layer plays stereo whatever it says.
    uint32_t SpeakerConfig() const { return m_speakerConfig; }
    void SetSpeakerConfig(uint32_t config) { m_speakerConfig = config; }

    const std::shared_ptr<TSoundOutput>& Output() const { return m_output; }
    const QList<TcbDSMixerChannel*>& ChannelList() const { return m_channels; }

signals:
    void CardLost(const QString& reason);
    void CardRegained();

private:
    friend class TcbDSMixerChannel;
    void AddChannel(TcbDSMixerChannel* channel);
    void RemoveChannel(TcbDSMixerChannel* channel);
    void ReleaseChannelBuffers();
    void CardIsBack();
    // Closes the open card, logging the breaks it heard that are not logged yet.
    void CloseCard();
    void LogBreaks();
    // The selected card's name for the log.
    QString SelectedCardName() const;

    std::shared_ptr<TSoundOutput> m_output;
    std::shared_ptr<TSoundDevice> m_device;
    bool m_stereo = true;
    QString m_cardId; // the selected card's identifier
    int m_frequency = 44100;
    uint32_t m_speakerConfig = 4;
    TacahBitsPerSample m_bitsPerSample = bs16Bit;
    TacahLevel m_level = lPriority;
    QList<TcbDSMixerChannel*> m_channels;
    bool m_cardMissing = false;
    bool m_triedOnce = false;
    uint32_t m_lastTry = 0; // the output's tick count
    uint32_t m_breaks = 0;  // taken from the card and not logged yet
    std::optional<uint32_t> m_breakLoggedAt; // the output's tick count
};
