/*
 * Fills the English pack with the build's service URLs and answers lookups by language, then key.
 */
#include "core/MultiLangTranslator.h"

#include "core/BuildSettings.h"

namespace util {

EnglishPack::EnglishPack()
{
    texts = {
        {"STAGING_APPCAST_FEED_URL", qv::build::stagingAppcastFeedUrl},
        {"API_SERVER_URL", qv::build::apiServerUrl},
        {"API_SERVER_STAGE_URL", qv::build::apiServerStageUrl},
        {"CIRREL_SERVER_URL", qv::build::cirrelServerUrl},
        {"CIRREL_SERVER_STAGE_URL", qv::build::cirrelServerStageUrl},
        // The test service is the staging one.
        {"CIRREL_SERVER_TEST_URL", qv::build::cirrelServerStageUrl},
    };
}

MultiLangTranslator::MultiLangTranslator()
{
    // Number 0 matches the initial language, so lookups work without a call to setLanguage().
    packs_.emplace(0, std::make_unique<EnglishPack>());
}

std::optional<std::string> MultiLangTranslator::getText(const std::string& key) const
{
    const auto pack = packs_.find(language_);
    // There is no fallback to English: after setLanguage(1) each lookup gives nothing, just as an
    // unknown key does.
    if (pack == packs_.end())
        return std::nullopt;
    const auto text = pack->second->texts.find(key);
    if (text == pack->second->texts.end())
        return std::nullopt;
    return text->second;
}

} // namespace util
