/*
 * Checks that a MIDI port takes its ALSA client's name when that client has a single port in the
 * asked direction, and otherwise keeps the name JUCE gave it.
 */
#include "core/Javo/AlsaPortNames.h"

#include <gtest/gtest.h>

TEST(AlsaPortNames, APortIsNamedAfterItsClientWhenTheClientOffersOnlyItInThatDirection)
{
    // Client 24 is the controller (one port both ways); client 28 a box
    // with two inputs and one output; client 14 the kernel's through port.
    const std::vector<javo::AlsaSequencerPort> listing{
        {14, 0, "Midi Through", true, true},
        {24, 0, "Quorvane Javo", true, true},
        {28, 0, "Twin Box", true, true},
        {28, 1, "Twin Box", true, false},
        {28, 2, "Twin Box", false, false},
    };
    // An identifier is client-port, so "28-1" is port 1 of client 28. "40-0" matches no listed
    // client and "not-an-id" is no such pair; both keep their names.
    const std::vector<MidiPortInfo> juceInputs{
        {"Midi Through Port-0", "14-0"}, {"Quorvane Javo MIDI 1", "24-0"}, {"Twin Box MIDI 1", "28-0"},
        {"Twin Box MIDI 2", "28-1"},     {"Unlisted", "40-0"},             {"Odd", "not-an-id"},
    };
    const auto inputs = javo::nameBySequencerClient(juceInputs, listing, true);
    const std::vector<std::string> inputNames{"Midi Through",    "Quorvane Javo", "Twin Box MIDI 1",
                                              "Twin Box MIDI 2", "Unlisted",      "Odd"};
    ASSERT_EQ(inputs.size(), inputNames.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].name, inputNames[i]) << i;
        EXPECT_EQ(inputs[i].identifier, juceInputs[i].identifier) << i;
    }

    // Asked for outputs, client 28 has only port 0, so the number is dropped here though its
    // inputs kept theirs.
    const auto outputs = javo::nameBySequencerClient({{"Twin Box MIDI 1", "28-0"}, {"Quorvane Javo MIDI 1", "24-0"}},
                                                     listing, false);
    EXPECT_EQ(outputs[0].name, "Twin Box");
    EXPECT_EQ(outputs[1].name, "Quorvane Javo");
}
