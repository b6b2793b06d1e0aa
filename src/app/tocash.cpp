/*
 * Enables "To the cash" when the cash window is known (CashWindow nonzero) or its start program
 * exists as a file, and sets a matching tooltip.
 */
#include "app/tocash.h"

#include "app/mainform.h"
#include "core/messages.h"
#include "core/shared.h"
#include "workflow/corrections.h"

#include <QFileInfo>

void UpdateToCashAction(TMainForm& form, const Shared& shared)
{
    QAction* toCash = form.action(QStringLiteral("dxBarLargeButton_TOCash"));
    if (!toCash)
        return;
    const QString program = RunCashProgram(shared);
    const bool canStart = !program.isEmpty() && QFileInfo(program).isFile();
    const bool on = shared.CashWindow != 0 || canStart;
    toCash->setEnabled(on);
    // The tooltip names the configured stRunCash when RunCashProgram resolved nothing, and the
    // missing path otherwise.
    toCash->setToolTip(on ? QString::fromUtf8(msg::ToCashHint)
                          : QString::fromUtf8(msg::ToCashUnavailable).arg(program.isEmpty() ? shared.stRunCash : program));
}
