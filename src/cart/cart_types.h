#ifndef ZUVO_CART_CART_TYPES_H
#define ZUVO_CART_CART_TYPES_H

// The type modules whose functions the rows of cart_types.def name.

#include "c64/c64mem.h"
#include "cart/actionreplay.h"
#include "cart/finalcart.h"
#include "cart/generic.h"
#include "cart/comal80.h"
#include "cart/delaep256.h"
#include "cart/delaep64.h"
#include "cart/delaep7x8.h"
#include "cart/dinamic.h"
#include "cart/funplay.h"
#include "cart/gs.h"
#include "cart/magicdesk.h"
#include "cart/ocean.h"
#include "cart/p64.h"
#include "cart/rexep256.h"
#include "cart/se5.h"
#include "cart/simon.h"
#include "cart/stb.h"
#include "cart/supergames.h"
#include "cart/westermann.h"
#include "cart/zaxxon.h"
#include "cart/reu.h"
#include "cart/tpi.h"
#include "cart/magicvoice.h"
#include "cart/digimax.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"

#endif
