/*
 * Checks the Javo commands' answers and the scripts that device events turn into. The events are
 * raised directly on the family object taken from the editor, and the scripts are read back in
 * call order without running the message loop.
 */
#include "EditorRig.h"

#include "core/NativeCommandHandler/JavoNativeCommandHandler.h"

#include <gtest/gtest.h>

TEST(QvAudioEditor, TheJavoFamilyAnswersAndItsEventsReachThePageAsExactScripts)
{
    EditorRig rig;
    QvAudioEditor& editor = rig.make();
    // A missing key or a family of another type throws here and ends the test.
    auto& family = dynamic_cast<JavoNativeCommandHandler&>(*editor.commandFamilies.at("Javo"));
    EXPECT_EQ(rig.command("Javo.GetConnectState"), "false\n");
    EXPECT_EQ(rig.command("Javo.ForceUseJavoAudioDevice"), "false\n");
    EXPECT_EQ(rig.command("Javo.SetBrightness", "100"), "null\n");

    rig.webview->clear();
    family.onReceiveJavoCommand("inputGain", 42);
    // The quote inside the value must arrive escaped, or it would end the JSON string early.
    family.onReceiveJavoCommand("serialNumber", std::string("JV\"0042"));
    family.onJavoConnectStateChanged(true);
    EXPECT_EQ(rig.webview->scripts(),
              (std::vector<std::string>{
                  "Native.onNativeNotify('Javo.OnDeviceParamsChanged', {\n   \"inputGain\" : 42\n}\n)",
                  "Native.onNativeNotify('Javo.OnDeviceParamsChanged', {\n   \"serialNumber\" : \"JV\\\"0042\"\n}\n)",
                  "Native.onNativeNotify('Javo.OnConnected', {\n   \"connectState\" : true\n}\n)",
              }));
}
