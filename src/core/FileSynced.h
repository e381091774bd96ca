#pragma once

// A value kept in a file. The file handler decides the format:
// `TextFileHandler<nlohmann::json>` keeps a JSON value as JSON text;
// `JsonFileHandler<T>` converts a value to and from JSON first. Handlers
// report failures as an optional error text (empty means success) and never
// throw. Files are replaced as a whole (see FileWrite.h), so a crash while
// saving leaves the previous file.

#include "base/Result.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qv {

template <typename T>
class TextFileHandler;

template <>
class TextFileHandler<nlohmann::json> {
public:
    // "failed to open file", "failed to read file" or "failed to parse file".
    static std::optional<std::string> loadFrom(nlohmann::json& value, const std::filesystem::path& path);
    static Result<nlohmann::json, std::string> createFrom(const std::filesystem::path& path);
    // Compact JSON, object members in ascending byte order of their keys,
    // non-ASCII text as UTF-8. "failed to open file" or "failed to write to
    // file" (also for text that is not valid UTF-8).
    static std::optional<std::string> saveTo(const nlohmann::json& value, const std::filesystem::path& path);
};

template <typename T>
class JsonFileHandler {
public:
    static std::optional<std::string> loadFrom(T& value, const std::filesystem::path& path)
    {
        auto json = TextFileHandler<nlohmann::json>::createFrom(path);
        if (json.hasError())
            return std::move(json).error();
        try {
            value = json.value().template get<T>();
        } catch (const std::exception& e) {
            return std::string("failed to convert json to value: ") + e.what();
        }
        return std::nullopt;
    }

    static Result<T, std::string> createFrom(const std::filesystem::path& path)
    {
        T value{};
        if (auto error = loadFrom(value, path))
            return ErrorResult(std::move(*error));
        return value;
    }

    static std::optional<std::string> saveTo(const T& value, const std::filesystem::path& path)
    {
        nlohmann::json json;
        try {
            json = value;
        } catch (const std::exception& e) {
            return std::string("failed to convert value to json: ") + e.what();
        }
        return TextFileHandler<nlohmann::json>::saveTo(json, path);
    }
};

namespace detail {
void logFileSyncedSaveError(const std::filesystem::path& path, const std::string& error);
}

// The value and the path of its file. Nothing is read on construction from a
// path, and nothing is ever saved implicitly (not on destruction either):
// owners save through `update` or the handler's `saveTo`. A handler object
// carries what the format needs (a key, for instance); stateless handlers
// are default-constructed.
template <typename T, template <typename> class Handler, bool Flag = false>
class FileSynced {
public:
    FileSynced() = default;

    template <typename... Args>
    explicit FileSynced(std::filesystem::path filePath, Args&&... args)
        : value(std::forward<Args>(args)...)
        , path(std::move(filePath))
    {
    }

    static Result<FileSynced, std::string> fromFile(const std::filesystem::path& filePath,
                                                    const Handler<T>& handler = Handler<T>{})
    {
        auto loaded = handler.createFrom(filePath);
        if (loaded.hasError())
            return ErrorResult(std::move(loaded).error());
        FileSynced synced;
        synced.value = std::move(loaded).value();
        synced.path = filePath;
        return synced;
    }

    // Changes the value and saves it when the path is set; a failed save is
    // logged and returned.
    template <typename Change>
    std::optional<std::string> update(Change&& change, const Handler<T>& handler = Handler<T>{})
    {
        std::forward<Change>(change)(value);
        if (path.empty())
            return std::nullopt;
        auto error = handler.saveTo(value, path);
        if (error)
            detail::logFileSyncedSaveError(path, *error);
        return error;
    }

    T value{};
    std::filesystem::path path;
};

} // namespace qv
