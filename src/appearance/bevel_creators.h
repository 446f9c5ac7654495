#pragma once

#include "appearance/effect_creators.h"

// The bevel family's creators, all answering the family's class id. The
// kind creators make their kind from the dictionary (the kind's defaults for
// null); the generic one picks the kind from "BevelType": none gives an inner
// bevel from the dictionary, a value outside 0 .. 4 an inner bevel with its
// defaults.
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbInnerBevelEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbOuterBevelEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbGlowEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbInsetEmbossEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbRaisedEmbossEffectCreator);
LARKSPIRE_DECLARE_EFFECT_CREATOR(CDbBevelEffectCreator);
