/*
 * Checks the way from a mailbox of parameter changes and control messages, through a notifying
 * thread, to the scripts a web view receives. Most tests fill the mailbox before starting the
 * thread, so that everything falls into one batch whose text can be foretold. They then wait for a
 * number of scripts and compare them with the expected calls. Parameter values come from the model
 * when the batch is sent, not from the queued change. The remaining tests cover the pace of
 * batches, a thread without a web view, and stopping.
 */
#include "ModelRig.h"
#include "RecordingWebview.h"

#include "support/LogCapture.h"

#include "core/MIDI/Message/MessageNotifyThread.h"
#include "core/QvModel/PresetText.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <thread>

using qv::FxIndex;

namespace {

// A script is one of these prefixes, then its payload, then a closing bracket.
const std::string kPanel = "Native.onNativeNotify('audioProcessor.panelParamChanged',";
const std::string kTriggered = "Native.onNativeNotify('MIDIControlTriggered',";

// The model comes from a base class and so outlives the members, among them the thread that points
// to it.
class NotifyThread : public testing::Test, protected modelrig::ModelRig {
protected:
    NotifyThread() { model.loadPresetFromString(qv::compactJsonLine(preset("Notify", 120.0f))); }
    // Stopping here ends the thread while the mailbox and web view still exist. It also runs for
    // tests that never started the thread or have already stopped it.
    ~NotifyThread() override { thread.stop(); }

    // Waits until the web view holds n scripts (or a few seconds pass).
    std::vector<std::string> scripts(std::size_t n)
    {
        // On a timeout the scripts found so far are returned, so callers check the count before
        // indexing. The loop and the return both call takeScripts, which relies on reading leaving
        // the scripts in place.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (webview.takeScripts().size() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return webview.takeScripts();
    }

    RecordingWebview webview;
    MessageNotifyData data;
    // Declared last because it takes the addresses of the two members above; it is therefore
    // destroyed first.
    MessageNotifyThread thread{&data, &webview, &model};
};

} // namespace

TEST_F(NotifyThread, ABurstOfChangesGivesOneEntryWithTheValueAtSendingTime)
{
    // The amplifier at 0.0.0 and the spring reverb at 0.0.1.
    fxAt({0, 0, 1})->setParameter(0, 0.25f);
    // The ten queued values run from 0 to 0.09, yet the report must say 0.25, the value set on the
    // effect itself.
    for (int i = 0; i < 10; ++i)
        data.updateParam({0, 0, 1}, 0, 0.01f * static_cast<float>(i));
    // The amplifier gets an entry for this change, but its parameter list stays empty.
    data.updateParam({0, 0, 0}, 997, 1.0f);
    thread.startThread();
    const auto sent = scripts(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], kPanel + R"([
   {
      "active" : true,
      "index" : {
         "channel" : 0,
         "group" : 0,
         "index" : 0
      },
      "parameters" : []
   },
   {
      "active" : true,
      "index" : {
         "channel" : 0,
         "group" : 0,
         "index" : 1
      },
      "parameters" : [
         {
            "pid" : 0,
            "value" : 0.25
         }
      ]
   }
]
))");
}

TEST_F(NotifyThread, EffectsAreListedInAddressOrderAndAMissingOneReadsInactiveAndZero)
{
    // The capture starts before the thread does, so the warnings from building the report are
    // caught.
    LogCapture log;
    // The changes are queued out of order on purpose: group 3 comes first, and parameter 1 of the
    // reverb before parameter 0.
    data.updateParam({3, 1, 0}, 2, 0.5f);
    data.updateParam({0, 0, 1}, 1, 0.5f);
    data.updateParam({0, 0, 1}, 0, 0.5f);
    data.updateParam({2, 0, 0}, 4, 0.5f);
    thread.startThread();
    const auto sent = scripts(1);
    ASSERT_EQ(sent.size(), 1u);
    Json::Value report;
    // Cuts off the prefix and the final closing bracket, which leaves the bare JSON array.
    ASSERT_TRUE(Json::Reader().parse(sent[0].substr(kPanel.size(), sent[0].size() - kPanel.size() - 1), report));
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[0]["index"]["index"], 1);
    EXPECT_EQ(report[0]["parameters"][0]["pid"], 0);
    EXPECT_EQ(report[0]["parameters"][1]["pid"], 1);
    EXPECT_EQ(report[1]["index"]["group"], 2);
    EXPECT_EQ(report[2]["index"]["group"], 3);
    EXPECT_EQ(report[2]["index"]["channel"], 1);
    // Entries 1 and 2 are the addresses in groups 2 and 3, where the model has no effect; the
    // queued 0.5 must not show through.
    for (int i : {1, 2}) {
        EXPECT_EQ(report[i]["active"], false);
        EXPECT_EQ(report[i]["parameters"][0]["value"], 0.0);
    }
    EXPECT_EQ(log.startingWith("WARN|sigpath|Effect pointer (fx) is null.").size(), 4u);
}

TEST_F(NotifyThread, ACycleSendsControlsInOrderThenTheReportThenTheLastChannelSelection)
{
    Json::Value parameter;
    parameter["slot"] = 2;
    // Five messages and one change become four scripts: the two controls in posting order, the
    // report, then chC. The selections chA and chB are overtaken by chC and never sent.
    data.post(QvMessageFactory::createMessage("switch.chA", Json::Value()));
    data.post(QvMessageFactory::createMessage("toggle_fx", parameter));
    data.post(QvMessageFactory::createMessage("switch.chB", Json::Value()));
    data.post(QvMessageFactory::createMessage("", Json::Value()));
    data.post(QvMessageFactory::createMessage("switch.chC", Json::Value()));
    data.updateParam({0, 0, 1}, 0, 0.5f);
    thread.startThread();
    const auto sent = scripts(4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0], kTriggered + "{ behavior: 'toggle_fx', param: {\n   \"slot\" : 2\n}\n })");
    EXPECT_EQ(sent[1], kTriggered + "{})");
    // Only the prefix is compared, as the report's content is covered by the tests above.
    EXPECT_EQ(sent[2].rfind(kPanel, 0), 0u);
    EXPECT_EQ(sent[3], kTriggered + "{ behavior: 'switch.chC'})");
}

TEST_F(NotifyThread, MessagesMadeByTheFactoryCarryTheirKindAndText)
{
    Json::Value parameter;
    parameter["preset_id"] = "P";
    // Every row gets the same parameter, but only the control message shows it; a channel
    // selection and an empty name leave it out of their text.
    const struct {
        const char* name;
        QvMessage::Type type;
        const char* text;
    } table[] = {
        {"switch.ch1", QvMessage::kChannelSelect, "{ behavior: 'switch.ch1'}"},
        {"preset.goto", QvMessage::kControl, "{ behavior: 'preset.goto', param: {\n   \"preset_id\" : \"P\"\n}\n }"},
        {"", QvMessage::kEmpty, "{}"},
    };
    for (const auto& row : table) {
        const auto message = QvMessageFactory::createMessage(row.name, parameter);
        EXPECT_EQ(message->type(), row.type) << row.name;
        EXPECT_EQ(message->getData(), row.text) << row.name;
    }
    // A null parameter is the styled "null" with its line break.
    EXPECT_EQ(QvMessageFactory::createMessage("preset.preset+", Json::Value())->getData(),
              "{ behavior: 'preset.preset+', param: null\n }");
}

TEST_F(NotifyThread, BatchesLeaveAtMostOnceEvery70Milliseconds)
{
    // A change every 3 ms gives more than twenty in a 70 ms pause, so a batch is always due when
    // the pause ends and the gaps measure the pause itself.
    thread.startThread();
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        int i = 0;
        while (producing) {
            data.updateParam({0, 0, 1}, 0, static_cast<float>(i++ % 10) / 10.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    scripts(5);
    producing = false;
    // The join comes before the ASSERT below, which may return early; destroying a thread that is
    // still joinable would end the program.
    producer.join();
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        // The notifying thread is still running and may add a time, so the list is copied under
        // the web view's lock.
        std::lock_guard guard(webview.lock);
        times = webview.scriptTimes;
    }
    ASSERT_GE(times.size(), 5u);
    // The bound is 69,000 microseconds, one millisecond under the nominal pause, to allow for the
    // timestamps being taken slightly apart from the wait.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(times[i] - times[i - 1]).count(), 69000)
            << "batch " << i;
}

TEST_F(NotifyThread, WithoutAWebViewTheMailboxIsStillEmptied)
{
    // The fixture's own thread is not started here, so only this one can empty the mailbox.
    MessageNotifyThread silent{&data, nullptr, &model};
    data.post(QvMessageFactory::createMessage("toggle_fx", Json::Value()));
    data.updateParam({0, 0, 1}, 0, 0.5f);
    silent.startThread();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Both queues are looked at under one hold of the mailbox lock, so the answer describes a
    // single moment.
    auto pending = [&] {
        const juce::ScopedLock guard(data.lock);
        return !data.messages.empty() || !data.paramChanges.empty();
    };
    // The deadline turns a mailbox that is never emptied into a failed expectation instead of a
    // hang.
    while (pending() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(pending());
    silent.stop();
}

TEST_F(NotifyThread, StoppingReturnsPromptlyWhetherIdleOrBetweenBatches)
{
    thread.startThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // idle on the wake condition
    auto started = std::chrono::steady_clock::now();
    thread.stop();
    EXPECT_FALSE(thread.isThreadRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));

    // In the 70 ms pause after a batch; work queued meanwhile is dropped.
    MessageNotifyThread busy{&data, &webview, &model};
    // The first thread has stopped without being given work, so the web view is still empty and
    // the counts below belong to this thread.
    busy.startThread();
    data.updateParam({0, 0, 1}, 0, 0.5f);
    // Waiting for the first script places the next change after that batch has left.
    scripts(1);
    data.updateParam({0, 0, 1}, 0, 0.6f);
    started = std::chrono::steady_clock::now();
    busy.stop();
    EXPECT_FALSE(busy.isThreadRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    // 100 ms is longer than the pause between batches, so a late second batch would have shown up
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(webview.takeScripts().size(), 1u);
}
