// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.
#include "Amp/tarnOneEQ5.h"
#include "Amp/tarnOneExToneControl.h"
#include "Amp/tarnOneExToneSwitch.h"
#include "Amp/tarnOneGraphicEQ5.h"
#include "Amp/tarnOneTonestack.h"

namespace DravikLib {

namespace {

template <class T>
void add(std::map<std::string, IFxFactory*>& table, const char* key)
{
    table.emplace(key, new FxFactory<T>());
}

} // namespace

void fillFactoryTable(std::map<std::string, IFxFactory*>& table)
{
    // One row per key.
    add<tarnOneEQ5>(table, "Amp.EQ5");
    add<tarnOneExToneControl>(table, "Amp.ExToneControl");
    add<tarnOneExToneSwitch>(table, "Amp.ExToneSwitch");
    add<tarnOneGraphicEQ5>(table, "Amp.GraphicEQ5");
    add<tarnOneTonestack>(table, "Amp.Tonestack");
    (void)table;
}

} // namespace DravikLib
