/*
 * Gives the two container models their default members, names the members that are saved and
 * restored, and hands out typed pointers to the nested models.
 */
#include "core/QvModel/AppModel.h"

namespace {

template <class Model>
Model* subModel(const QvModel& owner, const std::string& key)
{
    // The cast is unchecked, so Model must be the type that defaults() created under this key. The
    // pointer is borrowed: the unique_ptr held as the property keeps ownership.
    return static_cast<Model*>(qvValueAs<std::unique_ptr<QvModel>>(owner._get(key)).get());
}

template <class Model>
QvValue newSubModel()
{
    auto model = std::make_unique<Model>();
    model->init();
    // A unique_ptr cannot be copied, so the model is moved into the value; init() has to come
    // first, because model is null afterwards.
    return __QvValue__(std::move(model));
}

} // namespace

QvModel::PropertyMap ProjectModel::defaults()
{
    return {{"liveSigPath", newSubModel<LiveSigPathModel>()}, {"guitarModeling", newSubModel<GuitarModelingModel>()}};
}

Json::Value ProjectModel::serializeToJson() const
{
    return serializeJsonProperties({"guitarModeling", "liveSigPath"});
}

LiveSigPathModel* ProjectModel::liveSigPath() const
{
    return subModel<LiveSigPathModel>(*this, "liveSigPath");
}

GuitarModelingModel* ProjectModel::guitarModeling() const
{
    return subModel<GuitarModelingModel>(*this, "guitarModeling");
}

QvModel::PropertyMap AppModel::defaults()
{
    return {{"project", newSubModel<ProjectModel>()}, {"bottomBar", newSubModel<BottomBarModel>()}};
}

void AppModel::deserializeJson(const Json::Value& json)
{
    deserializePropertiesFromJson({"project", "bottomBar"}, json);
}

Json::Value AppModel::serializeToJson() const
{
    return serializeJsonProperties({"bottomBar", "project"});
}

ProjectModel* AppModel::project() const
{
    return subModel<ProjectModel>(*this, "project");
}

BottomBarModel* AppModel::bottomBar() const
{
    return subModel<BottomBarModel>(*this, "bottomBar");
}
