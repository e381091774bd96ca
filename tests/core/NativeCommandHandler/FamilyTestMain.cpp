// The command families' tests run with a message thread (this one), a
// temporary home and the processor's in-memory preset library.
#include "ProcessorFakes.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
    return RUN_ALL_TESTS();
}
