#pragma once

// The process-wide table of texts per language. Its one pack, English
// (language 0), holds the base URLs of the online services under fixed keys;
// the URLs are deployment settings of the build.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace util {

class MultiLangTranslator {
public:
    class LanguagePack {
    public:
        virtual ~LanguagePack() = default;
        std::unordered_map<std::string, std::string> texts;
    };

    MultiLangTranslator();

    int getLanguage() const { return language_; }
    void setLanguage(int language) { language_ = language; }

    // The text of `key` in the current language, if the pack has it.
    std::optional<std::string> getText(const std::string& key) const;

private:
    int language_ = 0;
    std::unordered_map<int, std::unique_ptr<LanguagePack>> packs_;
};

class EnglishPack : public MultiLangTranslator::LanguagePack {
public:
    EnglishPack();
};

} // namespace util
