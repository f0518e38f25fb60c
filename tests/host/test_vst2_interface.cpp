// The test host's VST2 header layer, included the way the framework's hosting code includes it
// (inside a namespace). The framework sizes speaker arrangements for eight speakers and writes
// them; plug-ins write pin properties up to the full 128 bytes (a short label of 8 characters
// and its terminator already runs past FST's shorter struct).

#include <gtest/gtest.h>

#include <cstddef>

namespace HostVst2
{
struct AEffect;
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace HostVst2

namespace
{
TEST (HostVst2Interface, SpeakerArrangementHoldsEightSpeakers)
{
    using namespace HostVst2;
    EXPECT_EQ (offsetof (VstSpeakerArrangement, speakers), 2 * sizeof (int));
    EXPECT_GE (sizeof (VstSpeakerArrangement), offsetof (VstSpeakerArrangement, speakers) + 8 * sizeof (VstSpeakerProperties));
}

TEST (HostVst2Interface, PinPropertiesAreFullSizeWithTheirFlags)
{
    using namespace HostVst2;
    EXPECT_EQ (sizeof (VstPinProperties), 128u);
    EXPECT_EQ (offsetof (VstPinProperties, flags), 64u);
    EXPECT_EQ (offsetof (VstPinProperties, arrangementType), 68u);
    EXPECT_EQ (offsetof (VstPinProperties, shortLabel), 72u);
    EXPECT_EQ ((int) kVstPinIsActive, 1);
    EXPECT_EQ ((int) kVstPinIsStereo, 2);
    EXPECT_EQ ((int) kVstPinUseSpeaker, 4);
}
} // namespace
