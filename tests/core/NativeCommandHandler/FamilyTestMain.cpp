// The command families' tests run with a message thread (this one), a
// temporary home, the processor's in-memory preset library and the amp
// presets of the source tree as the amp catalogue.
#include "ProcessorFakes.h"
#include "ProductFixtures.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    productfixture::prepare();
    qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
    return RUN_ALL_TESTS();
}
