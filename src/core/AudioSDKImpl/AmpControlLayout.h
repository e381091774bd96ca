#pragma once

// The amp block's user-facing controls, made from an amp preset's layout
// document: a knob passes its value to one stage parameter, a single switch
// turns a step value into a stage value, a composite switch turns several
// on/off switches into one stage value, a one-to-many switch sets several
// stage parameters at once. Each control owns one or more amp parameters and
// makes the display that writes its entry of the page's amp panel. No
// locking of their own: the amp block serialises the calls.
#include <json/value.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class BlockModel;
class TarnAmpModel;

namespace qv::tarn_amp::param {

// Whether two control or stage values count as equal: within the smallest
// normal float, or within three float epsilons of their sum.
bool valuesMatch(float a, float b);

class ControlDisplay {
public:
    explicit ControlDisplay(Json::Value element);
    virtual ~ControlDisplay() = default;
    // The control's panel entry: an object, or an array of objects for a
    // composite switch.
    virtual Json::Value getUILayout() const = 0;

protected:
    Json::Value m_element;
    std::string m_displayName; // "displayName" when it is a string
};

class Control {
public:
    // The address of one stage parameter.
    struct BlockInfo {
        std::string blockId;  // one of the amp's block ids
        int instanceOrder = 0; // which stage of that id, 0 = first in chain order
        int paramIndex = 0;
    };

    Control(Json::Value element, TarnAmpModel* model);
    virtual ~Control() = default;

    virtual int getNumOfControlParameters() const = 0;
    // index is relative to the control (the switch number of a composite
    // switch; ignored by the others).
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) const = 0;
    // The stage's own text for its parameter.
    virtual std::wstring getParameterText(int index) const;
    virtual std::unique_ptr<ControlDisplay> createDisplay() const = 0;

    // Throws Json::RuntimeError (or the JSON library's logic error for a
    // member of the wrong kind) for a faulty element.
    static std::unique_ptr<Control> createControl(Json::Value element, TarnAmpModel* model);
    // Logs "invalid block info {}" and gives nothing unless v is an object
    // with a string "id" among the block ids and integer "instanceOrder" and
    // "index".
    static std::optional<BlockInfo> getBlockInfo(const Json::Value& v);

protected:
    // The stage of a block info, or null.
    BlockModel* stage(const std::optional<BlockInfo>& info) const;
    void write(const std::optional<BlockInfo>& info, float value) const;
    // 0 without a stage.
    float read(const std::optional<BlockInfo>& info) const;

    TarnAmpModel* m_model;
    Json::Value m_element;
    std::optional<BlockInfo> m_blockInfo;
};

class BasicKnob : public Control {
public:
    using Control::Control;
    int getNumOfControlParameters() const override { return 1; }
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    std::unique_ptr<ControlDisplay> createDisplay() const override;
};

class SingleSwitch : public Control {
public:
    SingleSwitch(Json::Value element, TarnAmpModel* model);
    int getNumOfControlParameters() const override { return 1; }
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    std::unique_ptr<ControlDisplay> createDisplay() const override;

private:
    struct Step {
        float displayValue;
        float stageValue;
    };
    std::vector<Step> m_steps;
};

class CompositeSwitch : public Control {
public:
    CompositeSwitch(Json::Value element, TarnAmpModel* model);
    int getNumOfControlParameters() const override { return m_numSwitches; }
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    std::wstring getParameterText(int index) const override;
    std::unique_ptr<ControlDisplay> createDisplay() const override;

private:
    struct Combination {
        std::vector<bool> pattern;
        float stageValue;
    };
    std::vector<bool> m_states; // all off at creation, whatever the stage holds
    std::vector<Combination> m_combinations;
    int m_numSwitches = 0;
};

class OneToManySwitch : public Control {
public:
    OneToManySwitch(Json::Value element, TarnAmpModel* model);
    int getNumOfControlParameters() const override { return 1; }
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    std::wstring getParameterText(int index) const override;
    std::unique_ptr<ControlDisplay> createDisplay() const override;

private:
    struct Step {
        float displayValue;
        std::vector<float> stageValues; // the base target's first, then one per further target
    };
    std::vector<BlockInfo> m_furtherTargets;
    int m_targetCount = 1;
    std::vector<Step> m_steps;
};

class BasicKnobDisplay : public ControlDisplay {
public:
    using ControlDisplay::ControlDisplay;
    Json::Value getUILayout() const override;
};

class SingleSwitchDisplay : public ControlDisplay {
public:
    using ControlDisplay::ControlDisplay;
    Json::Value getUILayout() const override;
};

class CompositeSwitchDisplay : public ControlDisplay {
public:
    using ControlDisplay::ControlDisplay;
    Json::Value getUILayout() const override;
};

class OneToManySwitchDisplay : public ControlDisplay {
public:
    using ControlDisplay::ControlDisplay;
    Json::Value getUILayout() const override;
};

// The controls of one amp, in document order; the amp's parameters are
// theirs laid end to end.
class Layout {
public:
    explicit Layout(Json::Value document) : m_document(std::move(document)) {}
    ~Layout();
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    void append(std::unique_ptr<Control> control);
    int totalParameters() const { return m_totalParameters; }
    const std::vector<std::unique_ptr<Control>>& controls() const { return m_controls; }
    const std::vector<std::unique_ptr<ControlDisplay>>& displays() const { return m_displays; }
    const Json::Value& document() const { return m_document; }

    // The control holding amp parameter index and the index relative to it;
    // null for an index no control holds.
    Control* controlFor(int index, int& relative) const;

private:
    Json::Value m_document;
    int m_totalParameters = 0;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::vector<std::unique_ptr<ControlDisplay>> m_displays;
};

} // namespace qv::tarn_amp::param
