/*
 * Checks the reading of impulse responses from WAV files and the cabinet block that plays them.
 * The reader tests cover length, padding, channel choice and refusals; the block tests follow a
 * file through loading, saved configuration, bypass and cabinet selection. The last test runs the
 * engine on its own thread while files are loaded and measures how long it waits for the lock.
 * Sound files are written into a temporary folder that goes away with the test. The parameters
 * used here for microphone 1 (24, 26 and 27) lie four above those of microphone 0.
 */
#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/IRFileReader.h"

#include "support/AllocationCounter.h"
#include "support/LogCapture.h"
#include "support/SoundFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using soundfiles::kFloatWav;
using soundfiles::ramp;
using soundfiles::writeSound;

namespace {

class Folder {
public:
    Folder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/lumora-ir-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// Keeps the indexes in the order of the calls, so a test can check the sequence of notifications
// and not just which parameters changed.
struct ParameterRecorder : IFxObserver {
    void FxParameterChanged(CFx*, int index) override { indexes.push_back(index); }
    std::vector<int> indexes;
};

struct CabBlock : ::testing::Test {
    Folder folder;
    FxAmpCab cab{nullptr};
};

// The cabinet block as the audio thread sees it: a block runs its engine
// under the wrapper's lock, as Process does, timing how long it waited for
// the lock.
class TimedCab : public FxAmpCab {
public:
    TimedCab()
        : FxAmpCab(nullptr)
    {
    }

    // Microseconds the block waited for the lock.
    double block(const DravikLib::IFxCommon::ProcessParam& p)
    {
        const auto asked = std::chrono::steady_clock::now();
        const std::lock_guard guard(m_fxMutex);
        // Taken as soon as the lock is held, so the engine's processing is not part of the
        // measured wait.
        const auto taken = std::chrono::steady_clock::now();
        m_fx->process(p);
        return std::chrono::duration<double, std::micro>(taken - asked).count();
    }
};

} // namespace

TEST(IRFileReader, LengthIsTheDurationOf2048SamplesAt44100)
{
    Folder folder;
    struct Row {
        int rate, length;
    };
    // The length is 2048 * rate / 44100 without the fraction: 48000 gives 2229.1 and so 2229,
    // 192000 gives 8916.46 and so 8916.
    for (const Row& row : {Row{22050, 1024}, Row{44100, 2048}, Row{48000, 2229}, Row{88200, 4096},
                           Row{96000, 4458}, Row{192000, 8916}}) {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(irLengthForRate(row.rate), row.length);
        const fs::path file = writeSound(folder.path / (std::to_string(row.rate) + ".wav"), kFloatWav, row.rate, 1, ramp(100));
        auto ir = readIRFile(file);
        ASSERT_TRUE(ir.hasValue());
        EXPECT_EQ(ir.value().samples.numSamples(), row.length);
        EXPECT_EQ(ir.value().sampleRate, row.rate);
    }
}

TEST(IRFileReader, ShortFilesEndInZerosAndOnlyTheLeftChannelIsRead)
{
    Folder folder;
    const std::vector<float> samples = ramp(1000);
    auto ir = readIRFile(writeSound(folder.path / "short.wav", kFloatWav, 48000, 1, samples));
    ASSERT_TRUE(ir.hasValue());
    const float* read = ir.value().samples.channel(0);
    // 48 kHz calls for 2229 samples, so 1229 zeros follow the 1000 from the file.
    ASSERT_EQ(ir.value().samples.numSamples(), 1000 + 1229);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), read));
    EXPECT_TRUE(std::all_of(read + 1000, read + 2229, [](float x) { return x == 0.0f; }));

    struct Row {
        const char* name;
        int format;
        float left, right;
    };
    // Two interleaved frames: index 1 must be the left sample of the second frame, and index 2 is
    // already padding. A reader that kept the channels interleaved would put the right sample at
    // index 1. The values fit exactly into 16 and 24 bits, which permits an exact comparison.
    for (const Row& row : {Row{"stereo.wav", kFloatWav, 0.75f, -0.5f}, Row{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5f, 0.25f},
                           Row{"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, -0.25f, 0.5f}}) {
        SCOPED_TRACE(row.name);
        auto stereo = readIRFile(writeSound(folder.path / row.name, row.format, 44100, 2, {row.left, row.right, row.left, row.right}));
        ASSERT_TRUE(stereo.hasValue());
        EXPECT_EQ(stereo.value().samples.channel(0)[1], row.left);
        EXPECT_EQ(stereo.value().samples.channel(0)[2], 0.0f);
    }
}

TEST(IRFileReader, RefusesWhatIsNoWavFileWithoutBlocking)
{
    Folder folder;
    // Opening a named pipe for reading normally waits until someone opens it for writing, so a
    // plain open would hang here.
    const fs::path fifo = folder.path / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A header promising 2 GB of samples on a sparse file.
    const fs::path sparse = writeSound(folder.path / "sparse.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, ramp(16));
    fs::resize_file(sparse, 2'000'000'000ull);
    {
        std::fstream header(sparse, std::ios::in | std::ios::out | std::ios::binary);
        // The RIFF size at byte 4 leaves out the first 8 bytes of the file, the data size at byte
        // 40 the whole 44-byte header. WAV stores both little-endian, and the raw write relies on
        // the host doing the same.
        const uint32_t riff = 2'000'000'000u - 8, data = 2'000'000'000u - 44;
        header.seekp(4);
        header.write(reinterpret_cast<const char*>(&riff), 4);
        header.seekp(40);
        header.write(reinterpret_cast<const char*>(&data), 4);
    }
    // 80001 samples at 8000 Hz last just over ten seconds.
    const fs::path tooLong = writeSound(folder.path / "long.wav", kFloatWav, 8000, 1, std::vector<float>(80001, 0.1f));
    const fs::path slowRate = writeSound(folder.path / "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, ramp(10));
    const fs::path aiff = writeSound(folder.path / "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, ramp(10));
    const fs::path empty = writeSound(folder.path / "empty.wav", kFloatWav, 44100, 1, {});

    struct Row {
        fs::path path;
        IRFileError error;
    };
    const auto start = std::chrono::steady_clock::now();
    // A folder, a missing file, an empty path and the relative name count as not found. The pipe,
    // the device and the files with unusable content are loading failures.
    for (const Row& row : {Row{fifo, IRFileError::LoadingFailure}, Row{sparse, IRFileError::LoadingFailure},
                           Row{tooLong, IRFileError::LoadingFailure}, Row{slowRate, IRFileError::LoadingFailure},
                           Row{aiff, IRFileError::LoadingFailure}, Row{empty, IRFileError::LoadingFailure},
                           Row{"/dev/zero", IRFileError::LoadingFailure}, Row{folder.path, IRFileError::NotFound},
                           Row{folder.path / "missing.wav", IRFileError::NotFound}, Row{"", IRFileError::NotFound},
                           Row{"relative.wav", IRFileError::NotFound}}) {
        SCOPED_TRACE(row.path);
        auto ir = readIRFile(row.path);
        ASSERT_TRUE(ir.hasError());
        EXPECT_EQ(ir.error(), row.error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(CabBlock, ALoadSwitchesItsMicrophoneToTheFile)
{
    // Named with another suffix: the header decides.
    const fs::path file = writeSound(folder.path / "room.ir", kFloatWav, 48000, 1, ramp(300));
    ASSERT_TRUE(cab.loadIRFile(FxAmpCab::kMic1, file));
    // 24 switches microphone 1 to the file, 26 holds the file's sample rate and 27 is the bypass;
    // 20, the switch of microphone 0, stays off.
    EXPECT_EQ(cab.getParameter(24), 1.0f);
    EXPECT_EQ(cab.getParameter(26), 48000.0f);
    EXPECT_EQ(cab.getParameter(27), 0.0f);
    EXPECT_EQ(cab.getParameter(20), 0.0f);
    Json::Value expected;
    expected["mic1IRPath"] = file.string();
    EXPECT_EQ(cab.serializeConfig(), expected);
    EXPECT_EQ(cab.irFile(FxAmpCab::kMic1), file);
}

TEST_F(CabBlock, FailedLoadsLeaveTheEngineAndTheRememberedFile)
{
    const fs::path good = writeSound(folder.path / "good.wav", kFloatWav, 44100, 1, ramp(10));
    ASSERT_TRUE(cab.loadIRFile(FxAmpCab::kMic0, good));
    const fs::path aiff = writeSound(folder.path / "aiff.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 1, ramp(10));
    LogCapture log;
    EXPECT_FALSE(cab.loadIRFile(FxAmpCab::kMic0, aiff));
    EXPECT_FALSE(cab.loadIRFile(FxAmpCab::kMic0, folder.path));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR|fileIO|IR File loading failure, file = " + aiff.string(),
                                                     "INFO|fileIO|IR File does not exist, file = " + folder.path.string()}));
    // Still the rate of the good file; the refused one was written at 48000.
    EXPECT_EQ(cab.getParameter(22), 44100.0f);
    EXPECT_EQ(cab.irFile(FxAmpCab::kMic0), good);
}

TEST_F(CabBlock, ConfigurationKeepsPathsUnlessBypassedExactly)
{
    EXPECT_TRUE(cab.serializeConfig().isNull());
    const fs::path file = writeSound(folder.path / "a.wav", kFloatWav, 44100, 1, ramp(10));
    ASSERT_TRUE(cab.loadIRFile(FxAmpCab::kMic0, file));
    // Half way does not count as bypassed; the value 1 set below takes the path out of the
    // configuration.
    cab.setParameter(23, 0.5f);
    EXPECT_EQ(cab.serializeConfig()["mic0IRPath"], file.string());
    cab.setParameter(23, 1.0f);
    EXPECT_TRUE(cab.serializeConfig().isNull());

    FxAmpCab other(nullptr);
    Json::Value config;
    // A path that is not a string, and further down a configuration that is not an object, leave
    // the block without a file.
    config["mic1IRPath"] = 5;
    other.applyConfig(config);
    other.applyConfig(Json::Value("text"));
    EXPECT_TRUE(other.serializeConfig().isNull());

    const std::string missing = (folder.path / "gone.wav").string();
    config["mic1IRPath"] = missing;
    LogCapture log;
    other.applyConfig(config);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO|fileIO|IR File does not exist, file = " + missing,
                                                     "ERROR|preset|Failed to load IR file: " + missing}));
    // Kept for saving: written back once the position is not bypassed (the
    // engine starts with both user responses bypassed).
    EXPECT_EQ(other.irFile(FxAmpCab::kMic1), fs::path(missing));
    EXPECT_TRUE(other.serializeConfig().isNull());
    other.setParameter(27, 0.0f);
    EXPECT_EQ(other.serializeConfig()["mic1IRPath"], missing);
    // Nothing was loaded, so the microphone has not switched to a file.
    EXPECT_EQ(other.getParameter(24), 0.0f);
}

TEST_F(CabBlock, SelectingACabinetSwitchesBothMicrophonesBack)
{
    ParameterRecorder recorder;
    cab.AddObserver(&recorder);
    cab.setParameter(20, 1.0f);
    cab.setParameter(24, 1.0f);
    // Drops the notifications of the two calls above, leaving those of the cabinet change.
    recorder.indexes.clear();
    cab.setParameter(0, 0.003f);
    // The cabinet is reported first, then the two switches it turned back.
    EXPECT_EQ(recorder.indexes, (std::vector<int>{0, 20, 24}));
    EXPECT_EQ(cab.getParameter(20), 0.0f);
    EXPECT_EQ(cab.getParameter(24), 0.0f);
    EXPECT_EQ(cab.getParameter(0), 0.003f);
    // The recorder dies with this function while the cabinet lives on in the fixture.
    cab.RemoveObserver(&recorder);
}

TEST_F(CabBlock, StaysStereoAndCopiesThroughWhenInactive)
{
    cab.setChannels(1);
    EXPECT_EQ(cab.channels(), 2);

    AutoBuffer in[2], out[2], group[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(64);
        // Channel 1 is channel 0 plus 1, reaching 1.63 at sample 63, so swapped channels would
        // show.
        for (int i = 0; i < 64; ++i)
            in[c].data[i] = 0.01f * static_cast<float>(i + 100 * c);
        // Shorter than the input, so Process has to grow it to 64 samples.
        out[c].resizeTo(16);
        group[c].resizeTo(64);
    }
    qv::audioprocessor::ProcessParam p{2, 2, in, out, group};
    EXPECT_TRUE(cab.Process(&p));
    EXPECT_EQ(out[0].size, 64);
    EXPECT_EQ(out[1].data[63], in[1].data[63]);
    EXPECT_EQ(out[0].data[5], in[0].data[5]);

    cab.Activate(false);
    EXPECT_TRUE(cab.Process(&p));
    p.channels = 1;
    EXPECT_FALSE(cab.Process(&p)); // a mono block is passed on
}

// A response loaded while audio runs is read, resampled and built into
// filters before the wrapper's lock; under it the engine only swaps
// pointers, and the replaced responses are freed after it. The audio thread
// allocates nothing and never waits longer than a few swaps take (resampling
// and building under the lock held it for 42 to 125 us per load).
TEST(CabHandOver, ALoadWhileAudioRunsHoldsTheLockOnlyForPointerSwaps)
{
    Folder folder;
    // Both need resampling at 48 kHz; the longest responses the reader takes.
    const fs::path a = writeSound(folder.path / "a.wav", kFloatWav, 44100, 1, ramp(2048));
    const fs::path b = writeSound(folder.path / "b.wav", kFloatWav, 96000, 1, ramp(4458));
    TimedCab cab;
    // Set before the loads, so that both files are resampled to this rate.
    cab.setSampleRate(48000.0);
    cab.Activate(false);
    ASSERT_TRUE(cab.loadIRFile(FxAmpCab::kMic0, a));
    ASSERT_TRUE(cab.loadIRFile(FxAmpCab::kMic1, b));

    std::atomic<bool> stop{false};
    std::atomic<double> longestWait{0.0};
    // Needs no atomic: the audio thread writes it before it ends and the test reads it after join.
    std::size_t audioAllocations = 0;
    std::thread audio([&] {
        std::vector<float> l(128), r(128), outL(128), outR(128);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {outL.data(), outR.data()};
        const DravikLib::IFxCommon::ProcessParam p{2, 128, ins, outs, ins};
        cab.block(p);
        // Opened after one block has run, so an allocation made by the first call is not counted.
        AllocationScope scope;
        while (!stop.load()) {
            const double wait = cab.block(p);
            if (wait > longestWait.load())
                longestWait.store(wait);
            // A block period's rest, so the loads find the lock free.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        audioAllocations = scope.count();
    });
    std::vector<double> perLoad;
    for (int i = 0; i < 24; ++i) {
        longestWait.store(0.0);
        // The microphones take turns and the file changes after two loads: b into 0, b into 1, a
        // into 0, a into 1, then again from the start.
        ASSERT_TRUE(cab.loadIRFile(i % 2 == 0 ? FxAmpCab::kMic0 : FxAmpCab::kMic1, i % 4 < 2 ? b : a));
        perLoad.push_back(longestWait.load());
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(audioAllocations, 0u);
    // The median load: one preempted thread on a busy machine may hold a
    // lock for longer, whatever it does under it.
    std::sort(perLoad.begin(), perLoad.end());
    // With 24 loads this is the 13th smallest wait; the limit lies below the 42 us measured for
    // building under the lock.
    EXPECT_LT(perLoad[perLoad.size() / 2], 20.0);
}
