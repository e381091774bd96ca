// The family "OAuth" over a sign-in service of its own, with the fake
// account API and the test launcher as browser.
#include "FamilyRig.h"

#include "Login/LoginRig.h"

#include "core/NativeCommandHandler/OAuthNativeCommandHandler.h"

#include <gtest/gtest.h>

namespace {

using login_test::CallbackEvent;

TEST(OAuthFamily, StartsReopensQueriesAndResetsTheSignIn)
{
    // The order matters: the sign-in rig needs the address of the API, and the handler keeps a
    // plain pointer to the service. Destruction runs in reverse, so the handler goes first.
    login_test::FakeAccountApi api;
    login_test::LoginRig login(api.url());
    FamilyRig rig;
    rig.add<OAuthNativeCommandHandler>("OAuth", login.service.get());

    EXPECT_EQ(rig.run("OAuth.IsLoginProcessRunning"), Json::Value(false));
    // With no sign-in running this must open nothing; a page opened here would upset the count of
    // one below.
    EXPECT_EQ(rig.run("OAuth.OpenBrowserAgain"), Json::Value());
    EXPECT_EQ(rig.run("OAuth.Start"), Json::Value());
    // The browser is opened independently of the reply to Start, so the test waits for both the
    // event and the address.
    ASSERT_TRUE(login.first.waitForEvents(1));
    ASSERT_TRUE(login_test::waitUntil([&] { return login.browserUrls().size() == 1; }));
    EXPECT_EQ(rig.run("OAuth.IsLoginProcessRunning"), Json::Value(true));

    // Kept so that its state can still be compared after Reset has put a new attempt in its place.
    const auto attempt = login.attempt();
    EXPECT_EQ(rig.run("OAuth.OpenBrowserAgain"), Json::Value());
    ASSERT_EQ(login.browserUrls().size(), 2u);
    EXPECT_EQ(login.browserUrls()[1], login.browserUrls()[0]);

    EXPECT_EQ(rig.run("OAuth.Reset"), Json::Value());
    EXPECT_EQ(rig.run("OAuth.IsLoginProcessRunning"), Json::Value(false));
    EXPECT_NE(login.attempt()->state(), attempt->state());
    // Neither reopening the browser nor the reset may add an event.
    EXPECT_EQ(login.first.events(), std::vector<CallbackEvent>{CallbackEvent::oneInstanceStartTheProcess});
}

} // namespace
