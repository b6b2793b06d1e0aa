#pragma once
// The loyalty-card source the station's comparison thread uses: the CardSystem client of the
// settings' "stCSServer" (no source when it is empty).
//
// Threading: the factory is called on the thread that makes the comparison thread.

#include "sync/holdersource.h"

HolderSourceFactory StationHolderSourceFactory();
