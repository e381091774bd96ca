// The editor's tests run with a message thread (this one), the fake preset
// library and a temporary home (TemporaryHome.cpp).
#include "ProcessorFakes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
    return RUN_ALL_TESTS();
}
