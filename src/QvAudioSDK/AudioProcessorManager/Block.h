/*
 * Gives the models one interface for a chain block's power, parameters, selection and raw data,
 * without tying them to the effect behind it.
 */
#pragma once

// What the application models hold of a chain block.
#include <string>

namespace qv::tarn {

class IBlock {
public:
    virtual ~IBlock() = default;
    virtual int paramCount() = 0;
    virtual void setParam(int index, float value) = 0;
    virtual float paramValue(int index) = 0;
    virtual std::string getId() = 0;
    virtual std::string paramValueString(int index) = 0; // UTF-8
    // Power and selection are separate states: BlockImpl keeps the selection as a plain flag that
    // no Process reads, so selecting a block does not change the sound.
    virtual bool isActive() = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void reset() = 0;
    virtual bool isSelected() = 0;
    virtual void select() = 0;
    virtual void unselect() = 0;
    virtual int getRealtimeData(int id, void* data, int size) = 0;
    virtual int realtimeDataSize(int id) = 0;
    virtual bool getBinaryData(int id, void* data, int size) = 0;
    virtual bool getBinaryData(int id, void* data, int size, int channel) = 0;
    virtual int getBinaryDataSize(int id) = 0;
    virtual int getBinaryDataSize(int id, int channel) = 0;
    virtual bool setBinaryData(int id, void* data, int size) = 0;
    virtual bool setBinaryData(int id, void* data, int size, int channel) = 0;
};

} // namespace qv::tarn
