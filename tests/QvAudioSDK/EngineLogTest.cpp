/*
 * Checks that engine log calls, with their arguments formatted in (a JSON value among them),
 * arrive in the process log as level, category and message.
 */
#include "QvAudioSDK/log/EngineLog.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(EngineLog, LinesReachTheProcessLogUnderTheirCategory)
{
    ::LogCapture process;
    qv::engine::log(qv::engine::LogLevel::Error, qv::engine::category::kSigpath, "group: {} is out of size: {}", 5, 3);
    qv::engine::log(qv::engine::LogLevel::Debug, qv::engine::category::kAudio, "value {}", Json::Value(2));
    EXPECT_TRUE(process.contains("ERROR|sigpath|group: 5 is out of size: 3"));
    EXPECT_TRUE(process.contains("DEBUG|audio|value 2\n"));
}
