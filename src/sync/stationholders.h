#pragma once
// The loyalty-card source the station's comparison thread uses. Until the CardSystem client is
// built it makes no source, so the client step stops before asking for a holder.
//
// Threading: the factory is called on the thread that makes the comparison thread.

#include "sync/holdersource.h"

HolderSourceFactory StationHolderSourceFactory();
