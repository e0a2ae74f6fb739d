/*
 * Turns DirectSound result codes into their texts and raises them as EDirectXError, maps each
 * outcome of the sound-output layer onto such a code, and implements the mixer. The mixer keeps
 * the selected card by its identifier and opens it only on demand through EnsureDirectSound, which
 * takes the newest card list first. Whenever the card goes away or is swapped, every channel is
 * suspended before CloseCard and gets CardBack only once a card is open again. m_cardMissing makes
 * the loss logged once, and TryReopen retries at most once a second.
 */
#include "cbDSMixer.h"

#include "AudioLog.h"
#include "PlayLog.h"
#include "cbDSMixerChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSystem.h"

#include <QHash>
#include <algorithm>

QString DirectSoundErrorText(uint32_t code)
{
    using namespace DSResult;
    // Built once on the first call; a code not in the table gives "Unrecognized Error".
    static const QHash<uint32_t, QString> texts = {
        {Ok, "The request completed successfully."},
        {Unsupported, "The function called is not supported at this time."},
        {NoInterface, "The requested COM interface is not available."},
        {Generic, "An undetermined error occurred inside the DirectSound subsystem."},
        {NoAggregation, "The object does not support aggregation."},
        {AccessDenied, "Access is denied."},
        {OutOfMemory, QString::fromUtf8("The DirectSound subsystem could not allocate sufficient "
                                        "memory to complete the caller\u00b4s request.")},
        {InvalidParam, "An invalid parameter was passed to the returning function."},
        {Allocated, "The request failed because resources, such as a priority level, were "
                    "already in use by another caller."},
        {ControlUnavail, "The control (volume, pan, and so forth) requested by the caller is "
                         "not available."},
        {InvalidCall, "This function is not valid for the current state of this object."},
        {PrioLevelNeeded, "The caller does not have the priority level required for the "
                          "function to succeed."},
        {BadFormat, "The specified wave format is not supported."},
        {NoDriver, "No sound driver is available for use."},
        {AlreadyInitialized, "The object is already initialized."},
        {BufferLost, "The buffer memory has been lost and must be restored."},
        {OtherAppHasPrio, "Another application has a higher priority level, preventing this "
                          "call from succeeding."},
        {Uninitialized, "The IDirectSound::Initialize method has not been called or has not "
                        "been called successfully before other methods were called."},
        {BufferTooSmall, "Tried to create a DSBCAPS_CTRLFX buffer shorter than DSBSIZE_FX_MIN "
                         "milliseconds."},
        {DS8Required, "Attempt to use DirectSound 8 functionality on an older DirectSound "
                      "object."},
        {SendLoop, "A circular loop of send effects was detected."},
        {BadSendBufferGuid, "The GUID specified in an audiopath file does not match a valid "
                            "MIXIN buffer."},
        {ObjectNotFound, "The object requested was not found (numerically equal to "
                         "DMUS_E_NOT_FOUND)."},
    };
    return texts.value(code, QStringLiteral("Unrecognized Error"));
}

void CheckDSResult(uint32_t code)
{
    if (code != DSResult::Ok)
        throw EDirectXError(DirectSoundErrorText(code), code);
}

// Each outcome maps to the code of the same name; a value outside the enumerators falls past the
// switch to Generic.
uint32_t SoundResultCode(ESoundResult result)
{
    switch (result) {
    case ESoundResult::Ok:
        return DSResult::Ok;
    case ESoundResult::NoDriver:
        return DSResult::NoDriver;
    case ESoundResult::BufferLost:
        return DSResult::BufferLost;
    case ESoundResult::BadFormat:
        return DSResult::BadFormat;
    case ESoundResult::InvalidParam:
        return DSResult::InvalidParam;
    case ESoundResult::OutOfMemory:
        return DSResult::OutOfMemory;
    case ESoundResult::Generic:
        return DSResult::Generic;
    }
    return DSResult::Generic;
}

// m_output is declared before m_cardId, so it is set first; an empty card list leaves the
// identifier empty.
TcbDSMixer::TcbDSMixer(QObject* parent)
    : QObject(parent), m_output(SoundOutput()), m_cardId(m_output->CardIds().value(0))
{
}

TcbDSMixer::~TcbDSMixer()
{
    ReleaseChannelBuffers();
    CloseCard();
    // Taking first() each time, rather than iterating, lets each deleted channel shrink the list
    // while the loop runs.
    while (!m_channels.isEmpty())
        delete m_channels.first(); // leaves the list itself
}

QStringList TcbDSMixer::DeviceNames()
{
    return SoundOutput()->CardNames();
}

QStringList TcbDSMixer::DeviceGuids()
{
    return SoundOutput()->CardIds();
}

int TcbDSMixer::DeviceCount() const
{
    return int(m_output->CardNames().size());
}

QString TcbDSMixer::DeviceName(int index) const
{
    const QStringList names = m_output->CardNames();
    if (index < 0 || index >= names.size())
        throw EKvError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return names.at(index);
}

void TcbDSMixer::SelectDevice(int index)
{
    // The identifier is kept rather than the index, so the selection still names the same card
    // after the list is reordered.
    if (index >= 0 && index < m_output->CardIds().size())
        m_cardId = m_output->CardIds().at(index);
}

int TcbDSMixer::DeviceIndex() const
{
    // -1 when the selected identifier is no longer in the list.
    return int(m_output->CardIds().indexOf(m_cardId));
}

QString TcbDSMixer::SelectedCardName() const
{
    const int index = DeviceIndex();
    // A card missing from the list is logged by its bare identifier.
    return index >= 0 ? m_output->CardNames().value(index) : m_cardId;
}

TDeviceListNotifier* TcbDSMixer::DeviceListNotifier()
{
    // One notifier, made on the first call, is shared by every mixer.
    static TDeviceListNotifier notifier;
    return &notifier;
}

bool TcbDSMixer::UpdateDeviceList()
{
    // False when the list did not change; then nothing is signalled.
    if (!m_output->UpdateCards())
        return false;
    emit DeviceListNotifier()->DeviceListChanged();
    return true;
}

void TcbDSMixer::ChangeCard(int index)
{
    if (index < 0 || index >= m_output->CardIds().size())
        return;
    // Selecting first makes the CloseCard and EnsureDirectSound below work on the new card.
    SelectDevice(index);
    if (!m_device || m_device->CardId() == m_cardId)
        return; // nothing open (the next opening takes it), or already on it
    qCInfo(kvAudio).noquote() << "player" << Tag + 1 << "moves to the card"
                              << m_output->CardNames().value(index);
    // What plays keeps its place and carries on on the new card.
    for (TcbDSMixerChannel* channel : std::as_const(m_channels))
        channel->SuspendForCard();
    CloseCard();
    const bool waiting = std::any_of(m_channels.begin(), m_channels.end(),
                                     [](TcbDSMixerChannel* c) { return c->WaitingForCard(); });
    // No channel waits: the next channel that asks for the card opens it.
    if (!waiting)
        return;
    // A failed open is handled as a lost card, so TryReopen retries it.
    try {
        EnsureDirectSound();
    } catch (const EDirectXError& e) {
        NoteCardLost(QString::fromUtf8(e.what()));
        return;
    }
    if (m_cardMissing)
        return;
    for (TcbDSMixerChannel* channel : std::as_const(m_channels))
        channel->CardBack();
}

void TcbDSMixer::SetFrequency(int hz)
{
    // For example 200000 becomes 100000, and 50 becomes 100.
    m_frequency = std::clamp(hz, 100, 100000);
}

void TcbDSMixer::ReleaseChannelBuffers()
{
    for (TcbDSMixerChannel* channel : std::as_const(m_channels))
        channel->ReleaseBuffer();
}

void TcbDSMixer::Reset()
{
    ReleaseChannelBuffers();
    // Opening a card connects to the sound server and waits for a stream: the card in use
    // stays open while it is still the one selected and still there.
    if (m_device && (m_device->Lost() || m_device->CardId() != m_cardId))
        CloseCard();
}

void TcbDSMixer::EnsureDirectSound()
{
    // A card that is open and not lost is kept as it is.
    if (m_device) {
        if (!m_device->Lost())
            return;
        // The card went away: every buffer on it is lost, the channels keep their places.
        for (TcbDSMixerChannel* channel : std::as_const(m_channels))
            channel->SuspendForCard();
        CloseCard();
    }
    // A card list that changed (a sound server that came late, a card plugged in) is
    // taken first: its users select their cards in it before this one is opened.
    UpdateDeviceList();
    // On failure CheckSoundResult raises EDirectXError and m_device keeps its earlier value.
    std::shared_ptr<TSoundDevice> device;
    CheckSoundResult(m_output->Open(DeviceIndex(), device));
    m_device = device;
    if (m_level != lNormal) {
        // The card plays one format; take its answer to the request back.
        const TWaveFormat accepted = m_device->PrimaryFormat();
        m_stereo = accepted.Channels == 2;
        // Any depth other than 8 is taken as bs16Bit; a card that answers 24 bits, for example,
        // counts as 16.
        m_bitsPerSample = accepted.BitsPerSample == 8 ? bs8Bit : bs16Bit;
        m_frequency = int(accepted.SamplesPerSec);
    }
    // A successful open while the card was missing ends that state and resumes the waiting
    // channels.
    if (m_cardMissing)
        CardIsBack();
}

void TcbDSMixer::NoteCardLost(const QString& reason)
{
    // The card is closed only when it reports itself lost; a channel's report alone does not close
    // it.
    if (m_device && m_device->Lost()) {
        // Every buffer on the card is lost with it: the channels keep their places.
        for (TcbDSMixerChannel* channel : std::as_const(m_channels))
            channel->SuspendForCard();
        CloseCard();
    }
    // A card already missing is not logged or signalled again.
    if (m_cardMissing)
        return;
    m_cardMissing = true;
    // Cleared so that the first TryReopen after the loss tries at once instead of waiting a
    // second.
    m_triedOnce = false;
    const QString card = SelectedCardName();
    qCWarning(kvAudio).noquote() << "player" << Tag + 1 << "lost its card" << card << "-"
                                 << reason << "- waiting for it";
    PlayLog::CardLost(Tag, card);
    emit CardLost(reason);
}

void TcbDSMixer::NoteBreaks()
{
    constexpr uint32_t LogEveryMs = 60000;
    if (m_device)
        m_breaks += m_device->TakeBreaks();
    const uint32_t now = m_output->TickCount();
    // The unsigned subtraction still gives the right gap after the tick count wraps. For example,
    // with the last log at 10000 and now 50000, the gap is 40000 < 60000, so nothing is logged.
    // With no log yet, the first break is logged at once.
    if (m_breaks == 0 || (m_breakLoggedAt && now - *m_breakLoggedAt < LogEveryMs))
        return;
    LogBreaks();
}

void TcbDSMixer::CloseCard()
{
    if (!m_device)
        return;
    // Breaks are taken before the device is released; afterwards they could no longer be read.
    m_breaks += m_device->TakeBreaks();
    m_device.reset();
    // No channel's tick looks at a closed card again.
    if (m_breaks > 0)
        LogBreaks();
}

void TcbDSMixer::LogBreaks()
{
    qCWarning(kvAudio).noquote()
        << QString("player %1: the sound broke off on %2: the card played all the audio it "
                   "had before more came (the sound thread was held up; a machine too busy?)%3")
               .arg(Tag + 1)
               .arg(SelectedCardName(),
                    m_breaks > 1 ? QString(" - %1 times since the last report").arg(m_breaks)
                                 : QString());
    m_breaks = 0;
    m_breakLoggedAt = m_output->TickCount();
}

bool TcbDSMixer::TryReopen()
{
    if (!m_cardMissing)
        return m_device != nullptr;
    const uint32_t now = m_output->TickCount();
    // For example, a last try at 5000 and now 5600 gives 600 < 1000, so nothing is tried.
    if (m_triedOnce && now - m_lastTry < 1000)
        return false;
    m_triedOnce = true;
    // Stamped before the availability check, so an unavailable output also waits a second before
    // the next try.
    m_lastTry = now;
    if (!m_output->Available())
        return false;
    try {
        EnsureDirectSound();
    } catch (const EDirectXError&) {
        return false; // still not there: the next try in a second
    }
    // Reached only when EnsureDirectSound succeeded, so the card is open.
    return true;
}

void TcbDSMixer::CardIsBack()
{
    m_cardMissing = false;
    const QString card = SelectedCardName();
    qCInfo(kvAudio).noquote() << "player" << Tag + 1 << "has its card" << card << "again";
    PlayLog::CardRegained(Tag, card);
    emit CardRegained();
    for (TcbDSMixerChannel* channel : std::as_const(m_channels))
        channel->CardBack();
}

TSoundDevice* TcbDSMixer::DirectSound()
{
    // May raise EDirectXError when the card cannot be opened.
    EnsureDirectSound();
    return m_device.get();
}

void TcbDSMixer::AddChannel(TcbDSMixerChannel* channel)
{
    m_channels.append(channel);
}

void TcbDSMixer::RemoveChannel(TcbDSMixerChannel* channel)
{
    // Removes every occurrence of the channel, so a channel that was added twice still leaves no
    // pointer behind.
    m_channels.removeAll(channel);
}
