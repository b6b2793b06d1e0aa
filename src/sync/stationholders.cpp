#include "sync/stationholders.h"

HolderSourceFactory StationHolderSourceFactory()
{
    return [](const Shared&) -> std::unique_ptr<HolderSource> { return nullptr; };
}
