#pragma once
// Wiring of the foresight: the station's travel-time model (built from the archive on a worker
// when the station starts, learning each archived delivery afterwards), the order list's
// "Expected" and "Margin" from it, and a refresh of the list and the courier board when the
// model has come in.
//
// Threading: main thread.

struct Composition;
struct Station;
class TMainForm;

void WireForesight(TMainForm& form, Station& station, Composition& composition);
