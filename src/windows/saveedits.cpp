/*
 * Applies each data set's pending changes in turn and stops at the first refused one, so nothing
 * is committed unless every set went through; only then is the main transaction committed.
 * RefusalText chooses between the lock-timeout message and the data module's own error text.
 */
#include "windows/saveedits.h"

#include "core/commandtext.h"
#include "core/messages.h"
#include "core/shared.h"
#include "core/station.h"
#include "core/ui.h"
#include "db/dataset.h"
#include "db/tdm.h"

using cmdtext::text;

QString RefusalText(const TDM& dm, int lockTimeoutSec)
{
    if (dm.LastLockTimedOut())
        return text(msg::RowHeldElsewhere).arg(lockTimeoutSec);
    return dm.LastError().trimmed();
}

SaveResult SaveEdits(Station& station, std::initializer_list<Dataset*> datasets)
{
    TDM& dm = *station.dm;
    for (Dataset* ds : datasets) {
        // A set with nothing pending is skipped without a call to the data module; once one set is
        // refused, the sets after it are not tried.
        if (!ds->hasPendingChanges() || dm.ApplyKeepingRejected(*ds))
            continue;
        station.ui.error(text(msg::ChangesNotSaved).arg(RefusalText(dm, station.shared.inDBLockTimeout)));
        return SaveResult::Kept;
    }
    if (dm.FinishTransaction(true))
        return SaveResult::Saved;
    // The failed commit has rolled the transaction back: the second one finds nothing to keep.
    dm.FinishTransaction(true);
    station.ui.error(text(msg::CommitFailed));
    return SaveResult::RolledBack;
}
