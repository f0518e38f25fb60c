#pragma once
// FST keeps both headers behind one include guard, so the pin flags must be renamed at the first include.
#include "aeffect.h"
#include <pluginterfaces/fst/aeffectx.h>
