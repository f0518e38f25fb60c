// The VST2 interface comes from FST, a clean-room description of the ABI. FST does not know
// the values of the output pin flags (it declares them as 0), so a host would see neither an
// active nor a stereo pin; they are declared here with their published values.
#pragma once

#ifndef VELMORA_PLUGIN_VST2_INTERFACE
#define VELMORA_PLUGIN_VST2_INTERFACE

#define kVstPinIsActive fstUnknownPinIsActive
#define kVstPinUseSpeaker fstUnknownPinUseSpeaker
#define kVstPinIsStereo fstUnknownPinIsStereo
#include <pluginterfaces/fst/aeffect.h>
#undef kVstPinIsActive
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo

enum
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

#endif
