#pragma once

// A message a MIDI behaviour sends to the page: a kind and the payload text
// the page receives with the event "MIDIControlTriggered".
#include <json/value.h>

#include <memory>
#include <string>

class QvMessage {
public:
    enum Type : int { kEmpty = 0, kControl = 2, kChannelSelect = 3 };

    virtual ~QvMessage() = default;
    Type type() const { return m_type; }
    virtual std::string getData() const = 0;

protected:
    explicit QvMessage(Type type) : m_type(type) {}

private:
    Type m_type;
};

// "{}".
class EmptyMessage : public QvMessage {
public:
    EmptyMessage() : QvMessage(kEmpty) {}
    std::string getData() const override { return "{}"; }
};

// "{ behavior: '<name>', param: <styled parameter> }".
class ControlMessage : public QvMessage {
public:
    ControlMessage(std::string behaviour, Json::Value param);
    std::string getData() const override;

private:
    std::string m_behaviour;
    Json::Value m_param;
};

// "{ behavior: '<name>'}": only the last of a batch reaches the page.
class ChannelSelectMessage : public QvMessage {
public:
    explicit ChannelSelectMessage(std::string behaviour) : QvMessage(kChannelSelect), m_behaviour(std::move(behaviour)) {}
    std::string getData() const override { return "{ behavior: '" + m_behaviour + "'}"; }

private:
    std::string m_behaviour;
};

class QvMessageFactory {
public:
    // A name starting with "switch.ch" gives a channel selection, any other
    // non-empty name a control message, the empty name an empty message.
    static std::shared_ptr<QvMessage> createMessage(const std::string& behaviourName, const Json::Value& param);
};
