/*
 * Creates effect wrappers one at a time under m_lock and, for the first wrapper of each name,
 * reads its parameters into m_defaults, where defaultValues finds them later.
 */
#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include <mutex>

CFxFactory::CFxFactory()
{
    m_defaults.max_load_factor(1.0f);
}

CFxFactory& CFxFactory::sharedInstance()
{
    static CFxFactory instance;
    return instance;
}

std::shared_ptr<CFx> CFxFactory::CreateFx(IFxDescriptor* d)
{
    if (d == nullptr)
        return {};
    std::lock_guard guard(m_lock);
    std::unique_ptr<CFx> made = d->createFx();
    if (!made)
        return {};
    std::shared_ptr<CFx> fx(std::move(made));
    const std::string name = fx->name();
    // The record is made once per name, straight after creation and before the caller can change a
    // parameter.
    if (m_defaults.find(name) == m_defaults.end()) {
        std::vector<double> values;
        const int count = fx->getNumParameters();
        values.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            values.push_back(static_cast<double>(fx->getParameter(i)));
        m_defaults.emplace(name, std::move(values));
    }
    return fx;
}

std::optional<std::vector<double>> CFxFactory::defaultValues(const std::string& name)
{
    std::lock_guard guard(m_lock);
    const auto found = m_defaults.find(name);
    if (found == m_defaults.end())
        return std::nullopt;
    // The copy is made before the guard releases the lock, so the caller's values do not depend on
    // m_defaults afterwards.
    return found->second;
}
