// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.
#include "Amp/tarnOneEQ5.h"
#include "Amp/tarnOneExToneControl.h"
#include "Amp/tarnOneExToneSwitch.h"
#include "Amp/tarnOneGraphicEQ5.h"
#include "Amp/tarnOneLoFiAmp.h"
#include "Amp/tarnOnePoweramp.h"
#include "Amp/tarnOneTonestack.h"

namespace DravikLib {

namespace {

template <class T>
void add(const char* key)
{
    addFactory(key, std::make_unique<FxFactory<T>>());
}

} // namespace

void fillFactoryTable()
{
    // One row per key.
    add<tarnOneEQ5>("Amp.EQ5");
    add<tarnOneExToneControl>("Amp.ExToneControl");
    add<tarnOneExToneSwitch>("Amp.ExToneSwitch");
    add<tarnOneGraphicEQ5>("Amp.GraphicEQ5");
    add<tarnOnePoweramp>("Amp.Poweramp");
    add<tarnOneLoFiAmp>("Amp.RetroSonicSampler");
    add<tarnOneTonestack>("Amp.Tonestack");
}

} // namespace DravikLib
