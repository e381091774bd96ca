#pragma once

// The family "Gear": the page browses the gear catalogue and marks
// favourites. "type" is "Amp", "Cab" or "Fx", exactly; ids and property
// names are texts. Nothing here changes what the host saves.
//
//   "GetAmpList"       -                                  {id: {"isFavorite"}}
//   "GetCabList"       -                                  {id: {"dspModule", "isFavorite", "value"}}
//   "GetFxList"        -                                  {id: {"isFavorite"}}
//   "SetGearProperty"  {"type", "id", "property", "value"}  "SUCCESS", "ID_NOT_FOUND",
//                                                         "PROPERTY_NOT_FOUND", "INVALID_VALUE" or
//                                                         "INVALID_PARAMETERS"
//   "GetGearProperty"  {"type", "id", "property"}         {"value"} or {"error"}, or
//                                                         "INVALID_PARAMETERS"
//
// Every command holds the catalogue's lock: a list for its whole walk, a set
// or a read around its one catalogue call (a set's file write included).
#include "core/Gear/GearManager.h"
#include "core/MutexGuarded.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class GearNativeCommandHandler : public NativeCommandHandler {
public:
    // The process-wide catalogue unless another is given (tests).
    explicit GearNativeCommandHandler(qv::MutexGuarded<GearManager>& catalogue = GearManager::instance());

private:
    void setGearProperty(NativeContext& ctx);
    void getGearProperty(NativeContext& ctx);

    qv::MutexGuarded<GearManager>& m_catalogue;
};
