#include "QvAudioSDK/util/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

TEST(ReadWriteLock, IsReentrantForTheThreadThatHoldsIt)
{
    qv::ReadWriteLock lock;
    lock.enterWrite();
    lock.enterWrite();
    EXPECT_TRUE(lock.tryEnterRead()) << "a writer may read";
    lock.exitRead();
    lock.exitWrite();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.tryEnterRead(); }).get()) << "still held once";
    lock.exitWrite();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = lock.tryEnterWrite();
                    if (got)
                        lock.exitWrite();
                    return got;
                }).get());

    lock.enterRead();
    lock.enterRead();
    EXPECT_TRUE(lock.tryEnterWrite()) << "the only reader may write";
    lock.exitWrite();
    lock.exitRead();
    lock.exitRead();
}

TEST(ReadWriteLock, ReadersShareAndAWriterWaitsForThem)
{
    qv::ReadWriteLock lock;
    lock.enterRead();
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    const bool got = lock.tryEnterRead();
                    if (got)
                        lock.exitRead();
                    return got;
                }).get());
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        qv::ScopedWriteLock write(lock);
        wrote = true;
    });
    // Once the writer waits, a new reader is kept out. Under load the writer
    // may take a while to get there; a read taken before then is given back.
    const auto tryReadFromAnotherThread = [&] {
        return std::async(std::launch::async, [&] {
                   const bool got = lock.tryEnterRead();
                   if (got)
                       lock.exitRead();
                   return got;
               })
            .get();
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool keptOut = false;
    while (!keptOut && std::chrono::steady_clock::now() < deadline) {
        keptOut = !tryReadFromAnotherThread();
        if (!keptOut)
            std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(keptOut) << "a waiting writer keeps new readers out";
    EXPECT_FALSE(wrote.load());
    lock.exitRead();
    writer.join();
    EXPECT_TRUE(wrote.load());
}
