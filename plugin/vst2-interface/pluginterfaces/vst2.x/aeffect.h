// The VST2 interface comes from FST, a clean-room description of the ABI.
#pragma once
#include <pluginterfaces/fst/aeffect.h>
