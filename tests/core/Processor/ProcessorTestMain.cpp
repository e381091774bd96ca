// The processor's tests run with a message thread (this one), the fake
// preset library and the developer switch that scans the output for
// non-finite samples.
#include "ProcessorFakes.h"

#include "core/ProductConstant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    std::filesystem::create_directories(product_constant::docPath());
    std::ofstream(product_constant::docPath() / "debug.json") << R"({"DEBUG_DEV_SETTINGS_ENABLE": true})";
    qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
    return RUN_ALL_TESTS();
}
