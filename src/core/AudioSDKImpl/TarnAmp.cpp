/*
 * Wraps an inner list of amp stages as a single chain effect. Audio, activation and settings are
 * passed to that list, while parameter calls go through the model's layout to a control. The
 * descriptor builds the amp and loads its preset before handing it out, so the layout is in place
 * before callers ask for parameters.
 */
#include "core/AudioSDKImpl/TarnAmp.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <cmath>
#include <mutex>

using qv::audioprocessor::ProcessParam;
using qv::audioprocessor::SystemParam;

TarnAmpDescriptor::TarnAmpDescriptor(std::wstring presetId, const AmpPresetSource& presets)
    : FxDescriptor(std::move(presetId)), m_presets(presets)
{
}

std::unique_ptr<CFx> TarnAmpDescriptor::createFx()
{
    auto amp = std::make_unique<TarnAmp>(this, m_presets);
    // init has to come before head(), whose result is used unchecked, and the head gets its list
    // before loading creates the stages.
    amp->model().init();
    amp->model().head()->setCore(&amp->sigPath());
    amp->model().loadWithUUID(qv::wstrToUtf8(name()));
    return amp;
}

TarnAmp::TarnAmp(const IFxDescriptor* descriptor, const AmpPresetSource& presets)
    : CFx(descriptor, nullptr), m_model(presets)
{
    m_sigPath.Activate();
}

TarnAmp::~TarnAmp() = default;

bool TarnAmp::Process(ProcessParam* p)
{
    // The wrapper's own active state is not checked here, which is why Activate and Deactivate
    // must switch the inner list too.
    return m_sigPath.Process(p);
}

void TarnAmp::Activate(bool unused)
{
    CFx::Activate(unused);
    m_sigPath.Activate();
}

void TarnAmp::Deactivate()
{
    CFx::Deactivate();
    m_sigPath.Deactivate();
}

void TarnAmp::onSystemParamChanged(const SystemParam& p)
{
    m_systemParam = p;
    qv::audioprocessor::applySystemParam(p, m_sigPath);
}

void TarnAmp::setSampleRate(double rate)
{
    // Written as a negated range so that NaN is refused too; the upper bound keeps the casts to
    // int defined.
    if (!(rate >= 1.0 && rate < 2147483647.0))
        return;
    SystemParam settings = m_sigPath.systemParam();
    int mask = static_cast<int>(rate) != settings.sampleRate ? qv::audioprocessor::kSampleRateChanged : 0;
    // A tempo that is NaN or still flagged is announced again, even when the rate is the same.
    // Otherwise 44100.9 on a list at 44100 truncates to the same rate and nothing is sent.
    if (std::isnan(settings.bpm) || (settings.changeMask & qv::audioprocessor::kBpmChanged) != 0)
        mask |= qv::audioprocessor::kBpmChanged;
    if (mask == 0)
        return;
    settings.sampleRate = static_cast<int>(rate);
    settings.changeMask = mask;
    m_sigPath.onSystemParamChanged(settings);
}

int TarnAmp::getNumParameters() const
{
    const auto* layout = m_model.layout();
    return layout != nullptr ? layout->totalParameters() : 0;
}

float TarnAmp::getParameter(int index) const
{
    const auto* layout = m_model.layout();
    int relative = 0;
    // controlFor turns the amp-wide index into a control and an index within it. With controls of
    // three and two parameters, index 4 is the second control's parameter 1.
    auto* control = layout != nullptr ? layout->controlFor(index, relative) : nullptr;
    if (control == nullptr)
        return 0.0f;
    std::lock_guard guard(m_sigPath.listLock());
    return control->getParameter(relative);
}

std::wstring TarnAmp::getParameterText(int index) const
{
    const auto* layout = m_model.layout();
    int relative = 0;
    auto* control = layout != nullptr ? layout->controlFor(index, relative) : nullptr;
    if (control == nullptr)
        return {};
    std::lock_guard guard(m_sigPath.listLock());
    return control->getParameterText(relative);
}

void TarnAmp::setParameter(int index, float value)
{
    const auto* layout = m_model.layout();
    int relative = 0;
    auto* control = layout != nullptr ? layout->controlFor(index, relative) : nullptr;
    if (control == nullptr)
        return;
    // The stages' effects are only touched between two passes of the list.
    std::lock_guard guard(m_sigPath.listLock());
    control->setParameter(relative, value);
}
