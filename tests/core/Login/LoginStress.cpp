// Start, Reset, browser callbacks (right, wrong and missing states), the
// page's queries, the ten-minute timer and delegates coming and going, all
// at once on one sign-in service (label "stress"; scripts/test also runs it
// under ThreadSanitizer). Every delegate that stays must hear the same
// events, and nothing may hang or crash.
#include "LoginRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using namespace login_test;

TEST(LoginStress, StartResetCallbacksAndTheTimerRace)
{
    // The service, the stub API and the worker threads share these locals by reference, so the
    // threads are joined before the results are read and before the locals go.
    FakeAccountApi api;
    LoginRig rig(api.url());
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    const auto repeat = [&](std::function<void(int)> step) {
        threads.emplace_back([&running, step = std::move(step)] {
            // The flag is read only between steps, so a step under way always finishes, and with
            // it the removal of its temporary delegate.
            for (int i = 0; running.load(); ++i)
                step(i);
        });
    };

    repeat([&](int) {
        rig.service->start();
        std::this_thread::sleep_for(3ms);
    });
    repeat([&](int i) {
        // The pause runs from 5 to 11 ms, so resets drift against the 3 ms starts and hit an
        // attempt at different ages.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 7));
        rig.service->reset();
    });
    for (int caller = 0; caller < 3; ++caller) {
        repeat([&, caller](int i) {
            const auto attempt = rig.attempt();
            // Shifting by the caller keeps the three out of step: at i = 0 caller 0 sends the
            // wrong state, at i = 1 caller 2, at i = 2 caller 1. Every fifth request leaves the
            // state out altogether.
            const std::string state = (i + caller) % 3 == 0 ? "wrong" : attempt->state();
            getCallback(attempt->redirect().port, i % 5 == 0 ? "code=c" : "code=c" + std::to_string(i) + "&state=" + state);
        });
    }
    repeat([&](int i) {
        rig.service->isLoginProcessRunning();
        if (i % 4 == 0)
            rig.service->openBrowserAgain();
        std::this_thread::sleep_for(1ms);
    });
    repeat([&](int i) {
        // Each third step jumps the whole waiting limit at once, which lets attempts expire
        // without a real wait; the other steps add one second.
        rig.clock.advance(i % 3 == 0 ? qv::oauth::LoginService::waitingLimit : std::chrono::seconds(1));
        std::this_thread::sleep_for(4ms);
    });
    repeat([&](int) {
        // The delegate lives on this step's stack, so it must be removed before the step returns.
        RecordingDelegate passing;
        rig.service->addDelegate(&passing);
        std::this_thread::sleep_for(2ms);
        rig.service->removeDelegate(&passing);
    });

    std::this_thread::sleep_for(std::chrono::seconds(3));
    running = false;
    for (auto& thread : threads)
        thread.join();
    // Coming after the joins, this reset cannot be followed by another start, so both lists are
    // read with no worker thread running.
    rig.service->reset();

    auto first = rig.first.received();
    auto second = rig.second.received();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.size(), second.size());
    std::vector<int> firstEvents, secondEvents;
    for (const auto& result : first) {
        // This stops the test before the event is dereferenced below.
        ASSERT_TRUE(result.event);
        EXPECT_EQ(result.token.has_value(), *result.event == CallbackEvent::success);
        // A missing token falls back to the expected one and passes here; the line above already
        // ties a token's presence to success.
        EXPECT_EQ(result.token.value_or(api.accountToken), api.accountToken);
        firstEvents.push_back(static_cast<int>(*result.event));
    }
    for (const auto& result : second)
        secondEvents.push_back(static_cast<int>(*result.event));
    // Sorting compares how often each event was heard and leaves the order of arrival out of it.
    std::sort(firstEvents.begin(), firstEvents.end());
    std::sort(secondEvents.begin(), secondEvents.end());
    EXPECT_EQ(firstEvents, secondEvents);
}

} // namespace
