#include "SoundSystem.h"

#include "NullSoundOutput.h"
#include "PulseSoundOutput.h"

const QString NoSoundCardName = QStringLiteral("无声卡（静音输出）");

namespace
{
std::shared_ptr<TSoundOutput>& Current()
{
    static std::shared_ptr<TSoundOutput> output;
    return output;
}
} // namespace

std::shared_ptr<TSoundOutput> SoundOutput()
{
    std::shared_ptr<TSoundOutput>& output = Current();
    if (!output) {
        output = TPulseSoundOutput::Connect();
        if (!output)
            output = std::make_shared<TNullSoundOutput>(QStringList{NoSoundCardName},
                                                        TNullSoundOutput::RealTime);
    }
    return output;
}

void SetSoundOutput(std::shared_ptr<TSoundOutput> output)
{
    Current() = std::move(output);
}
