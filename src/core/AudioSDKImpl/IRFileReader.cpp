/*
 * Loads the start of a WAV file's first channel into a buffer whose length depends only on the
 * sample rate. readIRFile works through gates, each of which ends the call with an error: the
 * path, the kind of file, the header, then the reads. Two small owners close the descriptor and
 * the libsndfile handle on each of those exits.
 */
#include "core/AudioSDKImpl/IRFileReader.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 384000.0;
constexpr double kLongestSeconds = 10.0;
constexpr sf_count_t kChunkFrames = 512; // frames per read, of every channel

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

class SoundFile {
public:
    explicit SoundFile(SNDFILE* file) : m_file(file) {}
    ~SoundFile()
    {
        if (m_file != nullptr)
            sf_close(m_file);
    }
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    SNDFILE* get() const { return m_file; }

private:
    SNDFILE* m_file;
};

bool isWav(int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
}

} // namespace

int irLengthForRate(double sampleRate)
{
    // 44100 Hz gives 2048 samples and 48000 Hz gives 2229 (2229.1 truncated). At the lowest
    // accepted rate, 8000 Hz, it is still 371, so readIRFile never builds an empty response.
    return static_cast<int>(sampleRate * 2048.0 / 44100.0);
}

qv::Result<IRFile, IRFileError> readIRFile(const std::filesystem::path& path)
{
    if (path.empty() || !path.is_absolute())
        return qv::ErrorResult(IRFileError::NotFound);
    // The kind is checked before opening, so a device or FIFO is never
    // opened, and again on the open file, so it cannot be swapped between.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return qv::ErrorResult(IRFileError::NotFound);
    if (!S_ISREG(status.st_mode))
        return qv::ErrorResult(IRFileError::LoadingFailure);
    // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the check above.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return qv::ErrorResult(IRFileError::NotFound);
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return qv::ErrorResult(IRFileError::LoadingFailure);

    SF_INFO info{};
    // SF_FALSE leaves closing the descriptor to fd. As fd is declared first, it is destroyed after
    // file, so libsndfile is finished with the descriptor by then.
    const SoundFile file(sf_open_fd(fd.get(), SFM_READ, &info, SF_FALSE));
    if (file.get() == nullptr || !isWav(info.format) || info.channels <= 0 || info.frames <= 0)
        return qv::ErrorResult(IRFileError::LoadingFailure);
    const double rate = info.samplerate;
    // At 44100 Hz, more than 441000 frames refuses the whole file, although only the first 2048
    // would be used.
    if (rate < kLowestRate || rate > kHighestRate || static_cast<double>(info.frames) > rate * kLongestSeconds)
        return qv::ErrorResult(IRFileError::LoadingFailure);

    const int n = irLengthForRate(rate);
    IRFile ir{rate, qv::Buffer<float, qv::SplitChannelsLayout>({1, n})};
    float* out = ir.samples.channel(0);
    // Samples from wanted up to n are not written below, so a short file's tail is whatever the
    // new buffer holds there, and it has to be zero.
    const sf_count_t wanted = std::min<sf_count_t>(n, info.frames);
    std::vector<float> frames(static_cast<size_t>(kChunkFrames * info.channels));
    for (sf_count_t done = 0; done < wanted;) {
        const sf_count_t count = std::min(kChunkFrames, wanted - done);
        // A short read is a read error: the file promised these frames.
        if (sf_readf_float(file.get(), frames.data(), count) != count)
            return qv::ErrorResult(IRFileError::LoadingFailure);
        // Frames are interleaved, so stepping by the channel count picks the first channel:
        // indexes 0, 2, 4 for stereo.
        for (sf_count_t i = 0; i < count; ++i)
            out[done + i] = frames[static_cast<size_t>(i * info.channels)];
        done += count;
    }
    return ir;
}
