#pragma once
// "To the cash" is enabled only when it can do something: the cash application's window was
// found, or the site's program that starts it (stRunCash) exists. Disabled, its tooltip says
// why and what to set. Run after each search of the partner windows (every list refresh).
//
// Threading: main thread.

class TMainForm;
class Shared;

void UpdateToCashAction(TMainForm& form, const Shared& shared);
