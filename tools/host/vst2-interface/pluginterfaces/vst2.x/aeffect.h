// The host's VST2 interface: FST, a clean-room description of the ABI, with corrections where
// FST leaves out what the framework's hosting code relies on.
//
// - FST declares VstSpeakerArrangement with a flexible speakers[] array, so sizeof covers only
//   the two leading ints. The framework's hosting code sizes speaker arrangements as if the
//   struct held eight speakers and writes them, which overflows the heap with FST's layout.
// - FST does not know the pin property flags (it sets them to 0) and declares VstPinProperties
//   without its 48 reserved bytes, which other plug-ins fill in.
//
// FST's own declarations are renamed on the way in (the names are made by token pasting, and a
// pasted token is macro-expanded) and declared again here, at FST's offsets. The framework
// includes these headers inside a namespace, so nothing here includes a system header. This
// folder must come before any other VST2 header folder.
#pragma once

#ifndef VELMORA_HOST_VST2_INTERFACE
#define VELMORA_HOST_VST2_INTERFACE

#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#define VstPinProperties FstShortPinProperties
#define kVstPinIsActive fstUnknownPinIsActive
#define kVstPinUseSpeaker fstUnknownPinUseSpeaker
#define kVstPinIsStereo fstUnknownPinIsStereo
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement
#undef VstPinProperties
#undef kVstPinIsActive
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (__builtin_offsetof (VstSpeakerArrangement, type) == __builtin_offsetof (FstFlexibleSpeakerArrangement, type),
               "speaker arrangement layout");
static_assert (__builtin_offsetof (VstSpeakerArrangement, numChannels)
                   == __builtin_offsetof (FstFlexibleSpeakerArrangement, numChannels),
               "speaker arrangement layout");
static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers)
                   == __builtin_offsetof (FstFlexibleSpeakerArrangement, speakers),
               "speaker arrangement layout");
static_assert (sizeof (VstSpeakerArrangement)
                   == __builtin_offsetof (FstFlexibleSpeakerArrangement, speakers) + 8 * sizeof (VstSpeakerProperties),
               "eight speakers follow the header");

struct VstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
};

static_assert (__builtin_offsetof (VstPinProperties, flags) == __builtin_offsetof (FstShortPinProperties, flags),
               "pin properties layout");
static_assert (__builtin_offsetof (VstPinProperties, arrangementType)
                   == __builtin_offsetof (FstShortPinProperties, arrangementType),
               "pin properties layout");
static_assert (__builtin_offsetof (VstPinProperties, shortLabel)
                   == __builtin_offsetof (FstShortPinProperties, shortLabel),
               "pin properties layout");
static_assert (sizeof (VstPinProperties) == 128, "pin properties with their reserved bytes");

// VstPinProperties::flags
enum
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

#endif
