#pragma once

// The root of the model tree and its project: "appModel" holds "project"
// (the live signal path and guitar modelling) and "bottomBar". Restoring
// applies the project first (guitar modelling, then the live chain), then
// the bottom bar, so the levels come back after the chain.
#include "core/QvModel/GuitarModelingModel.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

class ProjectModel : public QvModel {
public:
    PropertyMap defaults() override;
    std::string description() const override { return "Project"; }
    // The object's own members, in sorted order (the inherited rule).
    Json::Value serializeToJson() const override;

    LiveSigPathModel* liveSigPath() const;
    GuitarModelingModel* guitarModeling() const;
};

class AppModel : public QvModel {
public:
    PropertyMap defaults() override;
    std::string description() const override { return "Tarn Desktop"; }
    // "project", then "bottomBar" (a missing member restores from null).
    void deserializeJson(const Json::Value& json) override;
    Json::Value serializeToJson() const override;

    ProjectModel* project() const;
    BottomBarModel* bottomBar() const;
};
