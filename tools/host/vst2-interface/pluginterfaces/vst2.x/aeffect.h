// The host's VST2 interface: FST, a clean-room description of the ABI, with one correction.
//
// FST declares VstSpeakerArrangement with a flexible speakers[] array, so sizeof covers only
// the two leading ints. The framework's hosting code sizes its speaker arrangements as if the
// struct held eight speakers and writes them, which overflows the heap with FST's layout.
// FST's own struct is renamed on the way in (its typedef name is made by token pasting, and the
// pasted token is macro-expanded), and the struct is declared again here with eight speakers at
// the same offsets. This folder must come before any other VST2 header folder. The framework
// includes these headers inside a namespace, so nothing here includes a system header.
#pragma once

#ifndef VELMORA_HOST_VST2_INTERFACE
#define VELMORA_HOST_VST2_INTERFACE

#define VstSpeakerArrangement FstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/aeffectx.h>
#undef VstSpeakerArrangement

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (__builtin_offsetof (VstSpeakerArrangement, type) == __builtin_offsetof (FstFlexibleSpeakerArrangement, type),
               "speaker arrangement layout");
static_assert (__builtin_offsetof (VstSpeakerArrangement, numChannels) == __builtin_offsetof (FstFlexibleSpeakerArrangement, numChannels),
               "speaker arrangement layout");
static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers) == __builtin_offsetof (FstFlexibleSpeakerArrangement, speakers),
               "speaker arrangement layout");
static_assert (sizeof (VstSpeakerArrangement)
                   == __builtin_offsetof (FstFlexibleSpeakerArrangement, speakers) + 8 * sizeof (VstSpeakerProperties),
               "eight speakers follow the header");

#endif
