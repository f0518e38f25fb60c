// FST describes the whole interface in one header; see aeffect.h for the host's correction.
#pragma once
#include "aeffect.h"
