/*
 * Checks a lock that its holding thread may take again, that lets readers share and that makes a
 * writer wait for them. Attempts by others run through std::async with a forced launch, because a
 * try on the holding thread would succeed by reentrancy.
 */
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
                    // The helper thread gives back what it took, since the lock counts its holds
                    // per thread.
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
    // Gives the writer time to start and queue up, which the refused read below depends on.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(wrote.load());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.tryEnterRead(); }).get()) << "a waiting writer keeps new readers out";
    // This must come before join, or the writer would wait for ever.
    lock.exitRead();
    writer.join();
    EXPECT_TRUE(wrote.load());
}
