/*
 * Adds the dispatcher's extras to the order grid: a context menu for each row, and status-bar
 * texts for the selection, the totals and the reason of an empty list. The row menu reads the
 * order's STATUS and puts the action named by NextCommandOfStatus first. It then copies the
 * enabled, visible entries of the "OrderItem" menu. The status texts are recomputed by one lambda
 * on every OrderGridModel::rebuilt signal, and once when wired.
 */
#include "app/wire_dispatcher.h"

#include "app/mainform.h"
#include "app/ordergrid.h"
#include "app/wire_orderlist.h"
#include "core/messages.h"
#include "core/shared.h"
#include "db/datasetmodel.h"
#include "db/orderlist.h"

#include <QMenu>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString dateText(const QDateTime& t)
{
    return t.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// The last day the list includes: PeriodTo is the midnight after it.
QDateTime lastDay(const Shared& s)
{
    // A PeriodTo at the midnight that starts day D gives D minus one day, the last day shown.
    return s.PeriodTo.addDays(-1);
}

QString statusName(const Shared& s, int n)
{
    // StatusNames is zero-based, so status n sits at n - 1. A missing or empty entry falls back to
    // StatusTable[n]'s name, then to the number itself. For example, status 3 with only two
    // StatusNames uses StatusTable[3].
    if (n - 1 < s.StatusNames.size() && !s.StatusNames.at(n - 1).isEmpty())
        return s.StatusNames.at(n - 1);
    return s.StatusTable[n].name.isEmpty() ? QString::number(n) : s.StatusTable[n].name;
}

QString totalsText(const TOrderGrid& grid)
{
    const OrderGridModel& m = *grid.model();
    auto money = [&m](const char* field) {
        // Each money column's total is formatted with thousands grouping and two decimals.
        return DatasetModel::formatValue(
            m.totalSum(OrderGridModel::columnOf(QString::fromLatin1(field))), QStringLiteral("###,###,##0.00"));
    };
    return text(msg::ListTotals)
        .arg(m.totalCount())
        .arg(money("ORDER_SUMM"), money("Total_Sum"), money("PAYED_SUMM"));
}

} // namespace

QString NextCommandOfStatus(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("OrderProduceItem");
    case 2:
    case 7:
        return QStringLiteral("OrderSendItem");
    case 3:
        return QStringLiteral("OrderDoneItem");
    case 4:
        return QStringLiteral("OToArchItem");
    case 6:
    case -1:
        return QStringLiteral("ChangeBSItem");
    default:
        return {};
    }
}

bool FillOrderRowMenu(TMainForm& form, QMenu& menu, int status)
{
    QAction* next = form.action(NextCommandOfStatus(status));
    if (next && next->isEnabled() && next->isVisible()) {
        menu.addAction(next);
        menu.addSeparator();
    }
    bool any = next && next->isEnabled();
    bool separator = false;
    for (QAction* a : form.menuEntries(QStringLiteral("OrderItem"))) {
        // Separators of the source menu are not copied directly. They set a flag, so one separator
        // goes before the next copied entry.
        if (a->isSeparator()) {
            separator = true;
            continue;
        }
        // Skips the next command (already placed first), submenus, and disabled or hidden entries.
        if (a == next || a->menu() || !a->isEnabled() || !a->isVisible())
            continue;
        // A separator is added only between entries, never first or twice in a row.
        if (separator && !menu.actions().isEmpty() && !menu.actions().constLast()->isSeparator())
            menu.addSeparator();
        separator = false;
        menu.addAction(a);
        any = true;
    }
    return any;
}

QString ListSelectionText(const Shared& s)
{
    // The one-day wording is used when PeriodFrom falls on the same date as the last day.
    QString period = s.PeriodFrom.date() == lastDay(s).date()
        ? text(msg::ListPeriodOneDay).arg(dateText(s.PeriodFrom))
        : text(msg::ListPeriod).arg(dateText(s.PeriodFrom), dateText(lastDay(s)));
    const OrderFilterChecks checks = ReadOrderFilter(s.OrderFilter);
    QStringList names;
    for (int n = 1; n <= 7; ++n)
        if (checks.status[size_t(n)])
            names << statusName(s, n);
    // All seven statuses checked and none checked both read as "all statuses".
    QStringList parts { names.size() == 7 || names.isEmpty() ? text(msg::ListAllStatuses)
                                                             : text(msg::ListStatuses).arg(names.join(QStringLiteral(", "))) };
    if (checks.hideDeleted)
        parts << text(msg::ListDeletedHidden);
    return period + QStringLiteral("; ") + parts.join(QStringLiteral(", "));
}

QString EmptyListReason(const Shared& s)
{
    return text(msg::EmptyListReason).arg(dateText(s.PeriodFrom), dateText(lastDay(s)));
}

void WireDispatcherCommands(TMainForm& form, Station& station, Composition&)
{
    TOrderGrid* grid = FindOrderGrid(form);
    if (!grid)
        return;
    const Shared& shared = station.shared;

    // The row's command menu.
    QObject::connect(grid->view(), &TOrderGridView::rowMenuRequested, &form,
        [&form, grid](const QModelIndex& index, const QPoint& at) {
            // datasetRow maps the view index to a dataset row; a negative row means there is no
            // order under the click.
            const int row = grid->model()->datasetRow(index);
            Dataset* ds = grid->model()->dataset();
            if (row < 0 || !ds)
                return;
            const int status = ds->value(row, QStringLiteral("STATUS")).toInt();
            auto* menu = new QMenu(&form);
            menu->setObjectName(QStringLiteral("OrderRowMenu"));
            // The menu deletes itself when closed; an empty menu is deleted at once and never
            // shown.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            if (!FillOrderRowMenu(form, *menu, status)) {
                delete menu;
                return;
            }
            menu->popup(at);
            // The first entry (the next command, when enabled) is highlighted: a second Enter
            // runs it.
            menu->setActiveAction(menu->actions().constFirst());
        });

    // The selection and the totals in the status bar, after every rebuild of the list.
    auto show = [&form, &shared, grid] {
        form.setStatusPanel(0, ListSelectionText(shared));
        const bool open = grid->model()->dataset() && grid->model()->dataset()->isOpen();
        // Totals and the empty-list reason appear only while the dataset is open; otherwise both
        // are cleared.
        form.setStatusPanel(1, open ? totalsText(*grid) : QString());
        grid->view()->setEmptyReason(open ? EmptyListReason(shared) : QString());
    };
    QObject::connect(grid->model(), &OrderGridModel::rebuilt, &form, show);
    // The initial call fills the bar before the first rebuild arrives.
    show();
}
