#include "sync/stationholders.h"

#include "sync/cardsystem.h"

HolderSourceFactory StationHolderSourceFactory()
{
    return CardSystemHolderSourceFactory();
}
