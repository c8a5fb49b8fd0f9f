// The sound logic types, registered in one place in their documented order,
// and the clean-up of the grouped requests.
#include "CTessel/Common/TSMemory.h"
#include "CTessel/RGX/Sound/DirectPositionedSound.h"
#include "CTessel/RGX/Sound/SampleInterface.h"
#include "CTessel/RGX/Sound/SoundHelpers.h"

namespace {
// Runs during static initialisation for its side effects; the constant itself is not read here.
// The chain is evaluated from left to right and stops at the first call that returns false, so the
// types after it would stay unregistered. The clean-up comes last and is therefore registered only
// when every type before it was accepted. Add a new type before that last call.
const bool registeredSoundTypes = TSTypeInitializer::Get().Add(&SampleBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&Sample::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DirectPositionedSoundBase::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&VoiceOver::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&DirectPositionedSound::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&SampleInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&GrouppedSampleInterface::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&PositionedPlay::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&TSSfxInstance::GetDescStatic) &&
                        TSTypeInitializer::Get().Add(&JukeBox::GetDescStatic) &&
                        TSGlobalMemoryHolderManager::Get().Register(&GrouppedSampleInterface::CleanupGlobalMemory);
}
