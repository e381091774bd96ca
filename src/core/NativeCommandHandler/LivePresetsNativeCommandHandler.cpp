#include "core/NativeCommandHandler/LivePresetsNativeCommandHandler.h"

#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/BankArchive.h"
#include "core/NativeCommandHandler/CommandManager/CommandManager.h"
#include "core/NativeCommandHandler/NativeDesktop.h"
#include "core/PresetMenu/Base64.h"
#include "core/PresetMenu/FactoryUpgrade.h"
#include "core/PresetMenu/PresetAccessor.h"
#include "core/PresetMenu/PresetFolders.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/PresetMenu/SharedPresets.h"
#include "core/ProductConstant.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvModel/LiveSigPathModel.h"
#include "core/WebView/IWebview.h"

#include "QvAudioSDK/util/TextHelpers.h"
#include "QvAudioSDK/util/UuidText.h"

#include <juce_events/juce_events.h>

#include <json/writer.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace fs = std::filesystem;
using namespace qv::native_command_handler;
using qv::preset_utils::member;
using qv::preset_utils::textOf;

namespace {

const qv::log::Logger fileIOLogger{"fileIO"};
const qv::log::Logger presetLogger{"preset"};
const qv::log::Logger nativeLogger{"nativecmd"};

using LibraryLock = qv::PresetMenu::Lock;
using EditLock = std::unique_lock<std::recursive_mutex>;

std::string uuidArgument(const Json::Value& args, const char* key)
{
    return qv::uuidFromText(textOf(member(args, key)));
}

// A text member; "" when missing or of another type.
std::string textMember(const Json::Value& args, const char* key)
{
    return textOf(member(args, key));
}

// A number that fits an unsigned 32-bit integer, integral reals included.
std::optional<std::size_t> indexArgument(const Json::Value& args, const char* key)
{
    const Json::Value& value = member(args, key);
    if (!value.isNumeric())
        return std::nullopt;
    const double number = value.asDouble();
    if (number < 0.0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<std::size_t>(number);
}

// The text as a JavaScript string literal (JSON's quoting).
std::string scriptString(const std::string& text)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = false;
    return Json::writeString(writer, Json::Value(text));
}

bool emptySlot(const Json::Value& slot)
{
    return slot.isNull() || ((slot.isArray() || slot.isObject()) && slot.empty());
}

// The whole file, and whether all of it was read.
std::pair<std::string, bool> readBytes(const fs::path& file)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return {{}, false};
    const auto size = fs::file_size(file, ec);
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {bytes, !ec && bytes.size() == size};
}

} // namespace

LivePresetsNativeCommandHandler::LivePresetsNativeCommandHandler(QvAudioProcessor* processor, LiveSigPathModel* model,
                                                                 CommandManager* commandManager)
    : liveSigPathModel(model)
    , commandManager(commandManager)
    , presetMenuManager(processor != nullptr ? dynamic_cast<qv::PresetMenu*>(processor->presetMenuManager()) : nullptr)
    , processor(processor)
{
    commands = {
        {"GetSupportPresetVersion", bind(&LivePresetsNativeCommandHandler::getSupportPresetVersion)},
        {"GetPresetVersion", bind(&LivePresetsNativeCommandHandler::getPresetVersion)},
        {"UpgradeFactoryPreset", bind(&LivePresetsNativeCommandHandler::upgradeFactoryPreset)},
        {"ImportFactoryBanksAsync", bind(&LivePresetsNativeCommandHandler::importFactoryBanksAsync)},
        {"GetFactoryPresetBanks", bind(&LivePresetsNativeCommandHandler::getFactoryPresetBanks)},
        {"GetUploadPreset", bind(&LivePresetsNativeCommandHandler::getUploadPreset)},
        {"GetUploadPresetById", bind(&LivePresetsNativeCommandHandler::getUploadPresetById)},
        {"GetRawPresetDataById", bind(&LivePresetsNativeCommandHandler::getUploadPresetById)},
        {"SaveDownloadPreset", bind(&LivePresetsNativeCommandHandler::saveDownloadPreset)},
        {"SaveDownloadPresetToCloudBank", bind(&LivePresetsNativeCommandHandler::saveDownloadPresetToCloudBank)},
        {"SaveDownloadMultiplePreset", bind(&LivePresetsNativeCommandHandler::saveDownloadMultiplePreset)},
        {"StopPreview", bind(&LivePresetsNativeCommandHandler::stopPreviewCommand)},
        {"IsPreviewing", bind(&LivePresetsNativeCommandHandler::isPreviewing)},
        {"StartPreview", bind(&LivePresetsNativeCommandHandler::startPreview)},
        {"GetCurrentBankAndPresetId", bind(&LivePresetsNativeCommandHandler::getCurrentBankAndPresetId)},
        {"LoadPresetByBankIdAndPresetId", bind(&LivePresetsNativeCommandHandler::loadPresetByBankIdAndPresetId)},
        {"LoadPresetThumbnailByBankIdAndPresetId",
         bind(&LivePresetsNativeCommandHandler::loadPresetThumbnailByBankIdAndPresetId)},
        {"CopyPreset", bind(&LivePresetsNativeCommandHandler::copyPreset)},
        {"RenamePreset", bind(&LivePresetsNativeCommandHandler::renamePreset)},
        {"MovePresetTo", bind(&LivePresetsNativeCommandHandler::movePresetTo)},
        {"DeletePreset", bind(&LivePresetsNativeCommandHandler::deletePreset)},
        {"SaveAsPreset", bind(&LivePresetsNativeCommandHandler::saveAsPreset)},
        {"SavePreset", bind(&LivePresetsNativeCommandHandler::savePreset)},
        {"RenameBank", bind(&LivePresetsNativeCommandHandler::renameBank)},
        {"MoveBankTo", bind(&LivePresetsNativeCommandHandler::moveBankTo)},
        {"DeleteBank", bind(&LivePresetsNativeCommandHandler::deleteBank)},
        {"NewBank", bind(&LivePresetsNativeCommandHandler::newBank)},
        {"MoveFavorTo", bind(&LivePresetsNativeCommandHandler::moveFavorTo)},
        {"RemoveFromFavorByBankIdAndPresetId", bind(&LivePresetsNativeCommandHandler::removeFromFavor)},
        {"AddToFavorByBankIdAndPresetId", bind(&LivePresetsNativeCommandHandler::addToFavor)},
        {"QueryQuickSnapStatus", bind(&LivePresetsNativeCommandHandler::queryQuickSnapStatus)},
        {"GetPresetsList", bind(&LivePresetsNativeCommandHandler::getPresetsList)},
        {"GetBanksList", bind(&LivePresetsNativeCommandHandler::getBanksList)},
        {"GetFavoritesList", bind(&LivePresetsNativeCommandHandler::getFavoritesList)},
        {"GetPresetViewType", bind(&LivePresetsNativeCommandHandler::getPresetViewType)},
        {"SetPresetViewType", bind(&LivePresetsNativeCommandHandler::setPresetViewType)},
        {"GetPresetIsNew", bind(&LivePresetsNativeCommandHandler::getPresetIsNew)},
        {"SetPresetIsNew", bind(&LivePresetsNativeCommandHandler::setPresetIsNew)},
        {"RenameAuthor", bind(&LivePresetsNativeCommandHandler::renameAuthor)},
        {"SetPresetCloudId", bind(&LivePresetsNativeCommandHandler::setPresetCloudId)},
        {"SetBankCloudId", bind(&LivePresetsNativeCommandHandler::setBankCloudId)},
        {"SetPresetSyncTime", bind(&LivePresetsNativeCommandHandler::setPresetSyncTime)},
        {"SetBankSyncTime", bind(&LivePresetsNativeCommandHandler::setBankSyncTime)},
        {"ExportBanksAsZip", bind(&LivePresetsNativeCommandHandler::exportBanksAsZip)},
        {"ImportBanksFromZip", bind(&LivePresetsNativeCommandHandler::importBanksFromZip)},
    };
    if (presetMenuManager == nullptr)
        presetLogger.error("no preset library: the LivePresets commands answer null");
}

LivePresetsNativeCommandHandler::~LivePresetsNativeCommandHandler() = default;

NativeCommandHandler::Command LivePresetsNativeCommandHandler::bind(Method method)
{
    return [this, method](NativeContext& ctx) {
        if (presetMenuManager != nullptr && liveSigPathModel != nullptr)
            (this->*method)(ctx);
    };
}

// ----------------------------------------------------------------- helpers

fs::path LivePresetsNativeCommandHandler::previewFolder()
{
    return product_constant::appDataPath() / "Preview";
}

bool LivePresetsNativeCommandHandler::dropPreview()
{
    const bool running = !previewPresetId.empty() || !liveSigPathModel->m_previewBackupPath.empty();
    previewPresetId.clear();
    if (!liveSigPathModel->m_previewBackupPath.empty()) {
        std::error_code ec;
        fs::remove(liveSigPathModel->m_previewBackupPath, ec);
        liveSigPathModel->m_previewBackupPath.clear();
    }
    return running;
}

int LivePresetsNativeCommandHandler::loadStoredPreset(const std::string& uuid, bool& previewEnded)
{
    const int result = qv::PresetAccessor(*presetMenuManager).loadPreset(*liveSigPathModel, uuid);
    if (result == 0)
        previewEnded = dropPreview() || previewEnded;
    return result;
}

void LivePresetsNativeCommandHandler::emptyHistory()
{
    if (commandManager != nullptr)
        commandManager->reset();
}

void LivePresetsNativeCommandHandler::sendPreviewStopped(NativeContext& ctx)
{
    if (ctx.webview != nullptr)
        ctx.webview->evaluateScript("Native.onCirrelPostMessage({'action':'previewStopped'})");
}

void LivePresetsNativeCommandHandler::stopPreview()
{
    if (liveSigPathModel == nullptr)
        return;
    const EditLock edit(liveSigPathModel->editMutex());
    previewPresetId.clear();
    liveSigPathModel->stopPreview();
}

// ------------------------------------------------------ listings and view

void LivePresetsNativeCommandHandler::getBanksList(NativeContext& ctx)
{
    Json::Value list(Json::arrayValue);
    const LibraryLock guard = presetMenuManager->lock();
    for (std::size_t n = 0; n < presetMenuManager->bankOrder.size(); ++n) {
        const qv::Bank& bank = presetMenuManager->banks.at(presetMenuManager->bankOrder[n]);
        Json::Value entry(Json::objectValue);
        entry["bank_uuid"] = bank.uuid;
        entry["bank_name"] = bank.name;
        entry["bank_type"] = bank.type == qv::Bank::Type::factory ? "factory" : "user";
        entry["is_cloud"] = bank.isCloud;
        entry["user_id"] = bank.userId;
        entry["cloud_id"] = bank.cloudId;
        entry["sync_time"] = bank.syncTime;
        entry["modified_time"] =
            qv::preset_utils::timeText(qv::preset_utils::Time(std::chrono::milliseconds(bank.presetsFileTime)));
        entry["display_order"] = static_cast<Json::UInt>(n);
        list.append(entry);
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["LiveBanks"] = list;
}

void LivePresetsNativeCommandHandler::getPresetsList(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "bank_uuid");
    const LibraryLock guard = presetMenuManager->lock();
    const qv::Bank* bank = presetMenuManager->getBank(uuid);
    if (bank == nullptr) {
        presetLogger.error("cannot find bank with uuid {}", uuid);
        ctx.result = Json::Value(Json::arrayValue);
        return;
    }
    Json::Value list(Json::arrayValue);
    for (std::size_t n = 0; n < bank->presetOrder.size(); ++n) {
        Json::Value entry = bank->presets.at(bank->presetOrder[n]).toJson();
        entry["display_order"] = static_cast<Json::UInt>(n);
        list.append(entry);
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["LivePresets"] = list;
}

void LivePresetsNativeCommandHandler::getFavoritesList(NativeContext& ctx)
{
    Json::Value list(Json::arrayValue);
    const LibraryLock guard = presetMenuManager->lock();
    const auto& favorites = presetMenuManager->favorites;
    for (std::size_t n = 0; n < favorites.size(); ++n) {
        // Looked up again by uuid: a favourite no bank holds is left out.
        const qv::Bank* owner = presetMenuManager->getOwnerBank(favorites[n].first);
        if (owner == nullptr)
            continue;
        Json::Value entry = owner->presets.at(favorites[n].first).toJson();
        entry["bank_uuid"] = owner->uuid;
        entry["display_order"] = static_cast<Json::UInt>(n);
        list.append(entry);
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["Favorites"] = list;
}

void LivePresetsNativeCommandHandler::queryQuickSnapStatus(NativeContext& ctx)
{
    Json::Value file;
    const bool read = json::readJsonFile(json::StyledFile{product_constant::docPath() / ".quick_snap"}, file);
    const EditLock edit(liveSigPathModel->editMutex());
    auto& slots = liveSigPathModel->quickSnapSlots;
    if (read && (file.isArray() || file.isNull()))
        for (Json::ArrayIndex i = 0; i < slots.size(); ++i)
            slots[i] = file.isArray() && i < file.size() ? file[i] : Json::Value();
    ctx.result = Json::Value(Json::arrayValue);
    for (const Json::Value& slot : slots)
        ctx.result.append(!emptySlot(slot));
}

void LivePresetsNativeCommandHandler::getPresetViewType(NativeContext& ctx)
{
    ctx.result = processor != nullptr ? processor->m_presetViewType.load() : 0;
}

void LivePresetsNativeCommandHandler::setPresetViewType(NativeContext& ctx)
{
    if (processor != nullptr)
        processor->m_presetViewType = intArgument(ctx.args, "PresetViewType");
}

// --------------------------------------------------- loading and preview

void LivePresetsNativeCommandHandler::loadPresetByBankIdAndPresetId(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "preset_id");
    bool previewEnded = false;
    int result = -1;
    {
        const EditLock edit(liveSigPathModel->editMutex());
        result = loadStoredPreset(uuid, previewEnded);
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["result"] = result;
    emptyHistory();
    if (previewEnded)
        sendPreviewStopped(ctx);
    handlerCommandFlags(ctx, PluginStateChanged);
}

void LivePresetsNativeCommandHandler::getCurrentBankAndPresetId(NativeContext& ctx)
{
    const LibraryLock guard = presetMenuManager->lock();
    std::string presetUuid, bankUuid;
    if (const auto current = presetMenuManager->getCurrentPreset()) {
        presetUuid = current->uuid;
        if (const qv::Bank* owner = presetMenuManager->getOwnerBank(presetUuid))
            bankUuid = owner->uuid;
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["valid"] = !presetUuid.empty() && !bankUuid.empty();
    ctx.result["preset_uuid"] = presetUuid;
    ctx.result["bank_uuid"] = bankUuid;
}

void LivePresetsNativeCommandHandler::loadPresetThumbnailByBankIdAndPresetId(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "preset_id");
    fs::path file;
    {
        const LibraryLock guard = presetMenuManager->lock();
        if (const qv::Preset* preset = presetMenuManager->findPreset(uuid))
            file = preset->getFile(qv::PresetFileType::thumbnail, false);
    }
    ctx.result = Json::Value(Json::objectValue);
    if (file.empty()) {
        ctx.result["result"] = "";
        return;
    }
    const auto [bytes, whole] = readBytes(file);
    if (!whole)
        fileIOLogger.error("cannot load thumbnail for preset: {}", uuid);
    ctx.result["result"] = "data:image/png;base64," + qv::base64::encode(bytes);
}

void LivePresetsNativeCommandHandler::startPreview(NativeContext& ctx)
{
    const std::string id = textMember(ctx.args, "preset_id");
    const std::string data = textMember(ctx.args, "preset_data");
    bool loaded = false;
    {
        const EditLock edit(liveSigPathModel->editMutex());
        previewPresetId = id;
        // A second preview keeps the first restore point: what played
        // before any preview is what comes back.
        if (liveSigPathModel->m_previewBackupPath.empty()) {
            const fs::path folder = previewFolder();
            std::error_code ec;
            fs::create_directories(folder, ec);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
            const fs::path file = folder / (qv::getUUID() + ".tmp");
            if (!ec && liveSigPathModel->saveCurrentPresetAsFile(file, "tmp"))
                liveSigPathModel->m_previewBackupPath = file.string();
        }
        loaded = liveSigPathModel->loadPresetFromString(data);
    }
    ctx.result = loaded;
    if (ctx.webview != nullptr)
        ctx.webview->evaluateScript("Native.onCirrelPostMessage({'action':'previewStarted','param':{'id':" +
                                    scriptString(id) + "}})");
}

void LivePresetsNativeCommandHandler::isPreviewing(NativeContext& ctx)
{
    const EditLock edit(liveSigPathModel->editMutex());
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["result"]["is_previewing"] = !previewPresetId.empty();
    ctx.result["result"]["preset_id"] = previewPresetId;
}

void LivePresetsNativeCommandHandler::stopPreviewCommand(NativeContext& ctx)
{
    stopPreview();
    sendPreviewStopped(ctx);
}

// ----------------------------------------------------------------- presets

void LivePresetsNativeCommandHandler::savePreset(NativeContext& ctx)
{
    const EditLock edit(liveSigPathModel->editMutex());
    fs::path dataFile;
    std::string name;
    {
        const LibraryLock guard = presetMenuManager->lock();
        const qv::Preset* current = presetMenuManager->currentPreset;
        if (current == nullptr) {
            ctx.result["result"] = -1;
            return;
        }
        dataFile = current->getFile(qv::PresetFileType::data, false);
        name = current->name;
    }
    bool written = liveSigPathModel->saveCurrentPresetAsFile(dataFile, name);
    if (member(ctx.args, "base64_thumbnail").isString())
        written = qv::PresetAccessor(*presetMenuManager).savePresetThumbnail(textMember(ctx.args, "base64_thumbnail"))
                  && written;
    ctx.result["result"] = written ? 1 : -1;
    fileIOLogger.debug("result = {}", styledText(ctx.result));
}

void LivePresetsNativeCommandHandler::saveAsPreset(NativeContext& ctx)
{
    const std::string bankUuid = uuidArgument(ctx.args, "bank_id");
    const std::string name = textMember(ctx.args, "new_name");
    const std::string uuid = qv::getUUID();
    bool previewEnded = false;
    {
        const EditLock edit(liveSigPathModel->editMutex());
        fs::path dataFile;
        {
            const LibraryLock guard = presetMenuManager->lock();
            qv::Bank* bank = presetMenuManager->getBank(bankUuid);
            if (bank == nullptr || !bank->createPreset(uuid, name)) {
                ctx.result["result"] = -99;
                return;
            }
            dataFile = bank->presets.at(uuid).getFile(qv::PresetFileType::data, false);
        }
        liveSigPathModel->setPresetIdToMetadata(qv::getUUID());
        if (!liveSigPathModel->saveCurrentPresetAsFile(dataFile, name)) {
            // A preset without its chain would only fail to load: it goes.
            presetMenuManager->deletePreset(bankUuid, uuid);
            ctx.result["result"] = -99;
            return;
        }
        presetMenuManager->setCurrentPreset(uuid);
        previewEnded = dropPreview();
        if (member(ctx.args, "base64_thumbnail").isString())
            qv::PresetAccessor(*presetMenuManager).savePresetThumbnail(textMember(ctx.args, "base64_thumbnail"));
    }
    ctx.result["result"] = 1;
    ctx.result["preset_uuid"] = uuid;
    fileIOLogger.debug("result = {}", styledText(ctx.result));
    emptyHistory();
    if (previewEnded)
        sendPreviewStopped(ctx);
}

void LivePresetsNativeCommandHandler::deletePreset(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "preset_id");
    EditLock edit(liveSigPathModel->editMutex());
    LibraryLock guard = presetMenuManager->lock();
    qv::PresetMenu& library = *presetMenuManager;
    const std::string current = library.currentPreset != nullptr ? library.currentPreset->uuid : std::string();
    const bool wasCurrent = !current.empty() && current == uuid;
    qv::Bank* bank = library.getOwnerBank(uuid);
    if (bank == nullptr) {
        ctx.result["result"] = false;
        return;
    }

    std::string successor = current;
    if (wasCurrent) {
        successor.clear();
        if (bank->presetOrder.size() > 1) {
            const std::size_t at = bank->getPresetOrder(uuid);
            successor = bank->presetOrder[at + 1 < bank->presetOrder.size() ? at + 1 : 0];
        } else {
            for (qv::Bank* next = library.getNextBankOf(bank->uuid); next != nullptr && next != bank;
                 next = library.getNextBankOf(next->uuid)) {
                if (const qv::Preset* first = next->getFirstPreset()) {
                    successor = first->uuid;
                    break;
                }
            }
        }
    }

    const bool removed = bank->removePreset(uuid);
    if (library.forgetRemoved())
        library.saveMeta();
    if (!removed) {
        ctx.result["result"] = false;
        return;
    }
    if (successor != current)
        library.currentPreset = successor.empty() ? nullptr : library.findPreset(successor);
    if (!wasCurrent) {
        ctx.result["result"] = true;
        return;
    }
    guard.unlock();

    bool previewEnded = false;
    if (!successor.empty() && loadStoredPreset(successor, previewEnded) != 0) {
        ctx.result["result"] = false;
        return;
    }
    edit.unlock();
    ctx.result["result"] = true;
    emptyHistory();
    if (previewEnded)
        sendPreviewStopped(ctx);
}

void LivePresetsNativeCommandHandler::movePresetTo(NativeContext& ctx)
{
    const std::optional<std::size_t> fromIndex = indexArgument(ctx.args, "fromIndex");
    const std::optional<std::size_t> toIndex = indexArgument(ctx.args, "toIndex");
    const Json::Value& fromText = member(ctx.args, "fromBankId");
    const Json::Value& toText = member(ctx.args, "toBankId");
    ctx.result["result"] = false;
    if (!fromIndex || !toIndex || !fromText.isString() || !toText.isString())
        return;

    const EditLock edit(liveSigPathModel->editMutex());
    const LibraryLock guard = presetMenuManager->lock();
    qv::PresetMenu& library = *presetMenuManager;
    qv::Bank* source = library.getBank(qv::uuidFromText(fromText.asString()));
    qv::Bank* target = library.getBank(qv::uuidFromText(toText.asString()));
    if (source != nullptr && target != nullptr)
        ctx.result["result"] = library.movePreset(*source, *fromIndex, *target, *toIndex) != nullptr;
}

void LivePresetsNativeCommandHandler::renamePreset(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "preset_id");
    const LibraryLock guard = presetMenuManager->lock();
    qv::Preset* preset = presetMenuManager->findPreset(uuid);
    if (preset == nullptr) {
        ctx.result["result"] = -99;
        return;
    }
    preset->name = textMember(ctx.args, "new_name");
    preset->modifiedTime = qv::preset_utils::now();
    const bool metaSaved = preset->saveMeta();
    const bool listSaved = preset->saveBankCallback();
    ctx.result["result"] = metaSaved && listSaved ? 1 : -99;
}

void LivePresetsNativeCommandHandler::copyPreset(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "preset_id");
    const LibraryLock guard = presetMenuManager->lock();
    const qv::Preset* source = presetMenuManager->findPreset(uuid);
    if (source == nullptr) {
        ctx.result["result"] = -1;
        ctx.result["preset_uuid"] = "";
        return;
    }
    qv::Bank* target = presetMenuManager->getBank(uuidArgument(ctx.args, "target_bank_id"));
    const std::string copyUuid = qv::getUUID();
    bool copied = false;
    if (target != nullptr && target->createPreset(copyUuid, source->name)) {
        qv::Preset& copy = target->presets.at(copyUuid);
        copy.author = source->author;
        copy.modifiedTime = qv::preset_utils::now();
        copy.saveMeta();
        std::error_code ec;
        fs::copy(source->getPath(false), copy.getPath(false),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::skip_symlinks,
                 ec);
        copied = !ec && copy.saveMeta();
        // A half-made copy does not stay in the bank.
        if (!copied)
            presetMenuManager->deletePreset(target->uuid, copyUuid);
    }
    ctx.result["result"] = copied ? 1 : -1;
    ctx.result["preset_uuid"] = copyUuid;
}

// ------------------------------------------------------------------- banks

void LivePresetsNativeCommandHandler::newBank(NativeContext& ctx)
{
    const Json::Value& cloud = member(ctx.args, "is_cloud");
    const bool isCloud = cloud.isBool() ? cloud.asBool() : cloud.isNumeric() && cloud.asDouble() != 0.0;
    const std::string uuid = qv::getUUID();
    const bool created = presetMenuManager->createBank(qv::Bank::Type::user, uuid, textMember(ctx.args, "bank_name"),
                                                       textMember(ctx.args, "user_id"), isCloud, "");
    ctx.result["result"] = created ? 1 : 0;
    ctx.result["bank_uuid"] = uuid;
}

void LivePresetsNativeCommandHandler::deleteBank(NativeContext& ctx)
{
    const std::string uuid = uuidArgument(ctx.args, "bank_id");
    EditLock edit(liveSigPathModel->editMutex());
    LibraryLock guard = presetMenuManager->lock();
    qv::PresetMenu& library = *presetMenuManager;
    const std::string current = library.currentPreset != nullptr ? library.currentPreset->uuid : std::string();
    const qv::Bank* owner = current.empty() ? nullptr : library.getOwnerBank(current);
    const bool holdsCurrent = owner != nullptr && owner->uuid == uuid;
    const auto listed = std::find(library.bankOrder.begin(), library.bankOrder.end(), uuid);
    if (listed == library.bankOrder.end()) {
        ctx.result["result"] = false;
        return;
    }

    std::string successor = current;
    if (holdsCurrent) {
        successor.clear();
        for (qv::Bank* next = library.getNextBankOf(uuid); next != nullptr && next->uuid != uuid;
             next = library.getNextBankOf(next->uuid)) {
            if (const qv::Preset* first = next->getFirstPreset()) {
                successor = first->uuid;
                break;
            }
        }
    }

    // A bank whose folder stays on disk stays listed.
    if (!qv::removeFolder(library.getPath(false), library.banks.at(uuid).getPath(false))) {
        ctx.result["result"] = false;
        return;
    }
    library.bankOrder.erase(listed);
    library.banks.erase(uuid);
    library.forgetRemoved();
    const bool saved = library.saveMeta();
    if (successor != current)
        library.currentPreset = successor.empty() ? nullptr : library.findPreset(successor);
    guard.unlock();

    bool loaded = true;
    bool previewEnded = false;
    if (holdsCurrent && !successor.empty())
        loaded = loadStoredPreset(successor, previewEnded) == 0;
    edit.unlock();
    ctx.result["result"] = saved && loaded;
    if (previewEnded)
        sendPreviewStopped(ctx);
}

void LivePresetsNativeCommandHandler::moveBankTo(NativeContext& ctx)
{
    const int from = intArgument(ctx.args, "index1");
    const int to = intArgument(ctx.args, "index2");
    const LibraryLock guard = presetMenuManager->lock();
    auto& order = presetMenuManager->bankOrder;
    const int count = static_cast<int>(order.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        ctx.result["result"] = false;
        return;
    }
    const std::string moved = order[static_cast<std::size_t>(from)];
    order.erase(order.begin() + from);
    order.insert(order.begin() + to, moved);
    ctx.result["result"] = presetMenuManager->saveMeta();
}

void LivePresetsNativeCommandHandler::renameBank(NativeContext& ctx)
{
    const LibraryLock guard = presetMenuManager->lock();
    qv::Bank* bank = presetMenuManager->getBank(uuidArgument(ctx.args, "bank_id"));
    if (bank == nullptr) {
        ctx.result["result"] = -99;
        return;
    }
    bank->name = textMember(ctx.args, "new_name");
    bank->saveLibraryCallback();
    bank->saveMeta();
    ctx.result["result"] = 1;
}

// ---------------------------------------- favourites, flags and cloud fields

void LivePresetsNativeCommandHandler::addToFavor(NativeContext& ctx)
{
    ctx.result["result"] = presetMenuManager->addPresetToFavorite(uuidArgument(ctx.args, "preset_id"));
}

void LivePresetsNativeCommandHandler::removeFromFavor(NativeContext& ctx)
{
    ctx.result["result"] = presetMenuManager->removePresetFromFavorite(uuidArgument(ctx.args, "preset_id"));
}

void LivePresetsNativeCommandHandler::moveFavorTo(NativeContext& ctx)
{
    ctx.result["result"] =
        presetMenuManager->moveFavorite(intArgument(ctx.args, "index1"), intArgument(ctx.args, "index2"));
}

void LivePresetsNativeCommandHandler::getPresetIsNew(NativeContext& ctx)
{
    const LibraryLock guard = presetMenuManager->lock();
    const qv::Preset* preset = presetMenuManager->findPreset(uuidArgument(ctx.args, "preset_id"));
    ctx.result = preset != nullptr && preset->isNew;
}

void LivePresetsNativeCommandHandler::editPreset(NativeContext& ctx, const std::function<void(qv::Preset&)>& edit)
{
    const LibraryLock guard = presetMenuManager->lock();
    if (qv::Preset* preset = presetMenuManager->findPreset(uuidArgument(ctx.args, "preset_id"))) {
        edit(*preset);
        preset->saveMeta();
    }
}

void LivePresetsNativeCommandHandler::editBank(NativeContext& ctx, const std::function<void(qv::Bank&)>& edit)
{
    const LibraryLock guard = presetMenuManager->lock();
    if (qv::Bank* bank = presetMenuManager->getBank(uuidArgument(ctx.args, "bank_id"))) {
        edit(*bank);
        presetMenuManager->saveMeta();
    }
}

void LivePresetsNativeCommandHandler::setPresetIsNew(NativeContext& ctx)
{
    const bool isNew = boolArgument(ctx.args, "IsNew");
    editPreset(ctx, [&](qv::Preset& preset) {
        preset.isNew = isNew;
        preset.modifiedTime = qv::preset_utils::now();
    });
}

void LivePresetsNativeCommandHandler::renameAuthor(NativeContext& ctx)
{
    const std::string author = textMember(ctx.args, "author");
    editPreset(ctx, [&](qv::Preset& preset) {
        preset.author = author;
        preset.modifiedTime = qv::preset_utils::now();
    });
}

void LivePresetsNativeCommandHandler::setPresetCloudId(NativeContext& ctx)
{
    const std::string cloudId = textMember(ctx.args, "cloud_id");
    editPreset(ctx, [&](qv::Preset& preset) {
        preset.cloudId = cloudId;
        preset.modifiedTime = qv::preset_utils::now();
    });
}

void LivePresetsNativeCommandHandler::setPresetSyncTime(NativeContext& ctx)
{
    const std::string syncTime = textMember(ctx.args, "sync_time");
    editPreset(ctx, [&](qv::Preset& preset) { preset.syncTime = syncTime; });
}

void LivePresetsNativeCommandHandler::setBankCloudId(NativeContext& ctx)
{
    const std::string cloudId = textMember(ctx.args, "cloud_id");
    editBank(ctx, [&](qv::Bank& bank) { bank.cloudId = cloudId; });
}

void LivePresetsNativeCommandHandler::setBankSyncTime(NativeContext& ctx)
{
    const std::string syncTime = textMember(ctx.args, "sync_time");
    editBank(ctx, [&](qv::Bank& bank) { bank.syncTime = syncTime; });
}

// --------------------------------------------------------------- bank zips

void LivePresetsNativeCommandHandler::exportBanksAsZip(NativeContext& ctx)
{
    NativeCommandEditor* editor = ctx.editor;
    if (editor == nullptr)
        return;
    juce::MessageManager::callAsync([lifetime = editor->lifetime(), editor, library = presetMenuManager,
                                     bankIds = member(ctx.args, "bankIds")] {
        if (lifetime.expired())
            return;
        const auto folder = qv::native_desktop::chooseFolder("Export To", juce::File(product_constant::docPath().string()));
        if (!folder)
            return;
        Json::Value outcome(Json::objectValue);
        outcome["success"] = qv::bank_archive::write(bankIds, *library, fs::path(*folder));
        editor->notifyWebview("exportBank", outcome);
    });
}

void LivePresetsNativeCommandHandler::importBanksFromZip(NativeContext& ctx)
{
    NativeCommandEditor* editor = ctx.editor;
    if (editor == nullptr)
        return;
    juce::MessageManager::callAsync([lifetime = editor->lifetime(), editor, library = presetMenuManager] {
        if (lifetime.expired())
            return;
        const auto file = qv::native_desktop::chooseFile("Import From", juce::File(product_constant::docPath().string()));
        if (!file)
            return;
        Json::Value outcome(Json::objectValue);
        outcome["success"] = qv::bank_archive::read(fs::path(*file), *library);
        editor->notifyWebview("importBank", outcome);
    });
}

// ------------------------------------------------ factory banks and versions

void LivePresetsNativeCommandHandler::getSupportPresetVersion(NativeContext& ctx)
{
    ctx.result = "";
}

void LivePresetsNativeCommandHandler::getPresetVersion(NativeContext& ctx)
{
    std::string user, bundle;
    qv::readFileAsData(presetMenuManager->getPath(false) / "version.id", user);
    qv::readFileAsData(presetMenuManager->getPath(true) / "version.id", bundle);
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["userDocPresetVersion"] = user;
    ctx.result["bundlePresetVersion"] = bundle;
}

void LivePresetsNativeCommandHandler::getFactoryPresetBanks(NativeContext& ctx)
{
    qv::PresetMenu factory({presetMenuManager->getPath(false), presetMenuManager->getPath(true)});
    factory.load(true);
    for (const std::string& uuid : factory.bankOrder) {
        const qv::Bank& bank = factory.banks.at(uuid);
        if (bank.type != qv::Bank::Type::factory)
            continue;
        Json::Value entry(Json::objectValue);
        entry["bank_name"] = bank.name;
        entry["bank_id"] = bank.uuid;
        ctx.result.append(entry);
    }
}

void LivePresetsNativeCommandHandler::importFactoryBanksAsync(NativeContext& ctx)
{
    NativeCommandEditor* editor = ctx.editor;
    if (editor == nullptr)
        return;
    juce::MessageManager::callAsync([lifetime = editor->lifetime(), editor, library = presetMenuManager,
                                     promiseId = textMember(ctx.args, "promiseId"),
                                     ids = member(ctx.args, "bank_ids")] {
        if (lifetime.expired())
            return;
        nlohmann::json answer{{"success", false}};
        std::vector<std::string> uuids;
        if (ids.isArray())
            for (const Json::Value& id : ids)
                if (id.isString())
                    uuids.push_back(qv::uuidFromText(id.asString()));
        if (!ids.isArray()) {
            answer["error"] = "MISSING_BANK_IDS";
        } else if (uuids.empty()) {
            answer["error"] = "EMPTY_BANK_IDS";
        } else {
            const bool whole = library->importBundleBanksToDoc(uuids);
            library->load(false);
            if (whole)
                answer = {{"success", true}, {"message", ""}};
            else
                answer["error"] = "IMPORT_FAILED";
        }
        editor->resolvePromise(promiseId, answer);
    });
}

void LivePresetsNativeCommandHandler::upgradeFactoryPreset(NativeContext& ctx)
{
    ctx.result["rc"] = true;
    NativeCommandEditor* editor = ctx.editor;
    const auto answer = [editor, lifetime = editor != nullptr ? editor->lifetime() : std::weak_ptr<const void>(),
                         promiseId = textMember(ctx.args, "promiseId")](bool succeeded) {
        if (editor != nullptr && !lifetime.expired())
            editor->resolvePromise(promiseId, nlohmann::json{{"isSuccess", succeeded}, {"errorCode", nullptr}});
    };
    qv::LibraryWorkers& workers = processor->libraryWorkers();
    // One run at a time: a second request meanwhile fails at once.
    if (!workers.beginUpgrade()) {
        answer(false);
        return;
    }
    const bool started = workers.start([answer, &workers, library = presetMenuManager, owner = processor] {
        qv::FactoryPresetUpgrade upgrade(qv::UpgradeFolders::installed(), *library,
                                         [owner] { owner->initAllProductsPresetFolders(); });
        const bool succeeded = upgrade.run();
        workers.endUpgrade();
        answer(succeeded);
    });
    if (!started) {
        workers.endUpgrade();
        answer(false);
    }
}

// ---------------------------------------------------------- shared presets

void LivePresetsNativeCommandHandler::saveDownloadPreset(NativeContext& ctx)
{
    ctx.result["result"] = qv::shared_presets::saveDownload(*liveSigPathModel, *presetMenuManager, ctx.args, false);
}

void LivePresetsNativeCommandHandler::saveDownloadPresetToCloudBank(NativeContext& ctx)
{
    ctx.result["result"] = qv::shared_presets::saveToCloudBank(*liveSigPathModel, *presetMenuManager, ctx.args);
}

void LivePresetsNativeCommandHandler::saveDownloadMultiplePreset(NativeContext& ctx)
{
    const Json::Value& list = member(ctx.args, "download_list");
    if (!list.isArray()) {
        ctx.result["is_success"] = false;
        nativeLogger.error("invalid parameter: {}", styledText(ctx.args));
        return;
    }
    NativeCommandEditor* editor = ctx.editor;
    const bool started = processor->libraryWorkers().start(
        [editor, lifetime = editor != nullptr ? editor->lifetime() : std::weak_ptr<const void>(),
         promiseId = textMember(ctx.args, "promiseId"), list, model = liveSigPathModel, library = presetMenuManager] {
            const bool stored = qv::shared_presets::saveDownloadList(*model, *library, list);
            if (editor != nullptr && !lifetime.expired())
                editor->resolvePromise(promiseId, nlohmann::json{{"is_success", stored}});
        });
    ctx.result["is_success"] = started;
}

void LivePresetsNativeCommandHandler::getUploadPresetById(NativeContext& ctx)
{
    ctx.result = qv::shared_presets::uploadDataOf(*presetMenuManager, uuidArgument(ctx.args, "preset_id"));
}

void LivePresetsNativeCommandHandler::getUploadPreset(NativeContext& ctx)
{
    ctx.result = qv::shared_presets::uploadDataOfCurrent(*liveSigPathModel, *presetMenuManager);
}
