// Measures the audio engine on the same 10-minute MP3 and WAV files: the reader's decode
// speed next to the ffmpeg program's, and the CPU that one playing channel costs per
// second of audio (decoding, refill and mixing), on the manual clock of the silent back
// end and, when a sound server answers, in real time on PulseAudio.
#include "cbDSMixerChannel.h"
#include "sound/NullSoundOutput.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

constexpr int Repeats = 3; // the best of three runs, on a machine that is shared

double ThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessCpu()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct TSource {
    QString label;
    QString path;
    QString makeFilter; // lavfi graph for ffmpeg
    QStringList encode; // codec arguments
};

bool Make(const TSource& source)
{
    if (QFileInfo::exists(source.path))
        return true;
    std::printf("making %s ...\n", qPrintable(source.path));
    std::fflush(stdout);
    QStringList args{"-nostdin", "-loglevel", "error", "-y",
                     "-f",       "lavfi",     "-i",    source.makeFilter};
    const QFileInfo target(source.path);
    const QString partial = target.dir().filePath("partial-" + target.fileName());
    args << source.encode << partial;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::printf("ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return QFile::rename(partial, source.path);
}

// Seconds of audio decoded per CPU second by the reader, in the channel's refill blocks.
double ReaderSpeed(const QString& path, double& audioSeconds)
{
    double best = 0;
    for (int run = 0; run < Repeats; ++run) {
        TcbAudioFileReader reader(path);
        const uint32_t block = reader.Format().AvgBytesPerSec * 4 / 10; // 400 ms
        std::vector<uint8_t> buffer(block);
        uint64_t bytes = 0;
        const double start = ThreadCpu();
        while (uint32_t n = reader.Read(buffer.data(), block))
            bytes += n;
        const double cpu = ThreadCpu() - start;
        audioSeconds = double(bytes) / reader.Format().AvgBytesPerSec;
        best = std::max(best, audioSeconds / cpu);
    }
    return best;
}

// The same for `ffmpeg -i FILE -f s16le -`, its output thrown away; all its threads count.
double FfmpegSpeed(const QString& path, double audioSeconds)
{
    double best = 0;
    const QByteArray file = path.toLocal8Bit();
    for (int run = 0; run < Repeats; ++run) {
        const char* argv[] = {"ffmpeg",         "-nostdin", "-loglevel", "error", "-i",
                              file.constData(), "-f",       "s16le",     "-",     nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            return 0;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        best = std::max(best, audioSeconds / cpu);
    }
    return best;
}

// CPU per second of audio of one channel playing the whole file on the manual clock:
// every refill, end check and mix, without waiting for the audio to play.
double ChannelCostManual(const QString& path)
{
    double best = 1e9;
    for (int run = 0; run < Repeats; ++run) {
        auto output =
            std::make_shared<TNullSoundOutput>(QStringList{"bench"}, TNullSoundOutput::Manual);
        SetSoundOutput(output);
        TcbDSMixer mixer;
        auto* channel = new TcbDSMixerChannel(&mixer);
        bool ended = false;
        channel->OnEnd = [&](TcbDSMixerChannel*) { ended = true; };
        channel->Open(path);
        const double audio = channel->Duration() / 1000.0;
        const double start = ThreadCpu();
        channel->Play();
        while (!ended) {
            output->Advance(SoundOutputRate * TcbDSMixerChannel::TimerInterval / 1000);
            channel->Tick();
        }
        best = std::min(best, (ThreadCpu() - start) / audio);
        SetSoundOutput(nullptr);
    }
    return best * 100;
}

void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Process CPU per second in real time on PulseAudio, in % of one core: at rest, with an
// open idle card, then with one channel playing on it. Returns false without a server.
bool ChannelCostPulse(const QString& path, double& rest, double& idle, double& playing)
{
    auto output = TPulseSoundOutput::Connect();
    if (!output)
        return false;
    SetSoundOutput(output);
    {
        double start = ProcessCpu();
        Wait(5000);
        rest = (ProcessCpu() - start) / 5.0 * 100;
        TcbDSMixer mixer;
        auto* channel = new TcbDSMixerChannel(&mixer);
        mixer.EnsureDirectSound();
        Wait(1000);
        start = ProcessCpu();
        Wait(5000);
        idle = (ProcessCpu() - start) / 5.0 * 100;
        channel->Open(path);
        channel->Play();
        Wait(1000);
        start = ProcessCpu();
        Wait(10000);
        playing = (ProcessCpu() - start) / 10.0 * 100;
    }
    SetSoundOutput(nullptr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString data = QCoreApplication::applicationDirPath() + "/audio_bench_data";
    QDir().mkpath(data);
    // Ten minutes of two tones over pink noise, a different tone on each side.
    const QString music = "aevalsrc=0.3*sin(2*PI*440*t)+0.05*sin(2*PI*3520*t)|"
                          "0.3*sin(2*PI*554*t)+0.05*sin(2*PI*2217*t):s=44100:d=600[t];"
                          "anoisesrc=c=pink:a=0.15:r=44100:d=600,pan=stereo|c0=c0|c1=c0[n];"
                          "[t][n]amix=inputs=2:normalize=0";
    const std::vector<TSource> sources = {
        {"MP3 128 kb/s", data + "/ten_minutes.mp3", music, {"-c:a", "libmp3lame", "-b:a", "128k"}},
        {"WAV 16-bit", data + "/ten_minutes.wav", music, {"-c:a", "pcm_s16le"}},
    };
    // Played at another rate than the card's, so that the resampler runs too.
    const TSource resampled{"MP3 48 kHz",
                            data + "/ten_minutes_48k.mp3",
                            music,
                            {"-ar", "48000", "-c:a", "libmp3lame", "-b:a", "128k"}};
    for (const TSource& source : {sources[0], sources[1], resampled}) {
        if (!Make(source))
            return 1;
    }
    // "pulse": only the real-time figure.
    const bool pulseOnly = app.arguments().contains("pulse");
    if (pulseOnly) {
        double rest = 0, idle = 0, playing = 0;
        if (ChannelCostPulse(sources[0].path, rest, idle, playing))
            std::printf("PulseAudio: at rest %.3f %%, idle card %.3f %%, playing %.3f %%\n", rest,
                        idle, playing);
        return 0;
    }

    std::printf("\nreader decode speed (seconds of audio per CPU second, best of %d)\n", Repeats);
    double oursCpu = 0, ffmpegCpu = 0;
    for (const TSource& source : sources) {
        double audio = 0;
        const double ours = ReaderSpeed(source.path, audio);
        const double ffmpeg = FfmpegSpeed(source.path, audio);
        std::printf("  %-14s %6.0f s of audio: reader %8.0f x   ffmpeg -f s16le %8.0f x\n",
                    qPrintable(source.label), audio, ours, ffmpeg);
        oursCpu += audio / ours;
        ffmpegCpu += audio / ffmpeg;
    }

    std::printf("\none playing channel, CPU per second of audio (%% of one core)\n");
    for (const TSource& source : {sources[0], sources[1], resampled})
        std::printf("  %-14s manual clock, decode + refill + mix: %.3f %%\n",
                    qPrintable(source.label), ChannelCostManual(source.path));
    double rest = 0, idle = 0, playing = 0;
    if (ChannelCostPulse(sources[0].path, rest, idle, playing))
        std::printf("  %-14s PulseAudio, real time, whole process: at rest %.3f %%, card open and "
                    "idle %.3f %%, one channel playing on it %.3f %%\n",
                    qPrintable(sources[0].label), rest, idle, playing);
    else
        std::printf("  PulseAudio: no server answers, real-time figure skipped\n");

    std::printf("\ndecode speed vs ffmpeg: %.2f\n", ffmpegCpu / oursCpu);
    return 0;
}
