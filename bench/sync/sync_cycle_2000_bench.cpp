// One comparison cycle over 2,000 unchanged orders against the raw limit of such a cycle: the
// order-list request with bare libcurl, its parse with pugixml, and one select of the stored
// versions and statuses with the bare Firebird API. The two run alternately; the ratio of their
// medians. Last line: "sync_cycle_2000 ratio R limit 2.0".

#include "syncbench.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

// The world is made with this many orders; the timed cycle must report exactly this many entries,
// and the raw side must read at least twice as many values, one list entry and one stored row per
// order.
constexpr int Orders = 2000;
// Only printed on the last line; the exit status does not depend on whether the ratio is over it.
constexpr double Limit = 2.0;

struct Raw {
    std::string url;
    QByteArray listRequest;
    fb::Connection conn;
    Firebird::IMaster* master = Firebird::fb_get_master_interface();

    // The list, its ids, and the stored versions of those ids in one statement.
    qint64 run()
    {
        // The same list request the station sends, built once in main, so both sides ask the
        // simulator for the same answer.
        const std::string list = BenchPost(url, listRequest);
        pugi::xml_document doc;
        doc.load_buffer(list.data(), list.size());
        // The listed ids are reduced to one range, so a single select replaces a select per order;
        // if the list holds no Order, low stays above high, the select finds nothing and main
        // rejects the result.
        qint64 low = INT64_MAX, high = INT64_MIN, listed = 0;
        for (pugi::xml_node o = doc.child("VX7QueryResult").child("Order"); o; o = o.next_sibling("Order")) {
            const qint64 id = ComposeOrderID(o.attribute("visit").as_int(), o.attribute("orderIdent").as_int());
            low = std::min(low, id);
            high = std::max(high, id);
            ++listed;
        }
        Firebird::IStatus* status = master->getStatus();
        Firebird::CheckStatusWrapper st(status);
        const std::string sql = "select ORDER_ID, ORDER_VERSION, STATUS from DLV_ORDERS where ORDER_ID between "
            + std::to_string(low) + " and " + std::to_string(high);
        qint64 n = 0;
        Firebird::ITransaction* tra = conn.transaction();
        // Dialect 3 and no output metadata: rows arrive in the statement's own message layout,
        // into a buffer sized from it, and nothing is converted.
        Firebird::IResultSet* rs
            = conn.attachment()->openCursor(&st, tra, 0, sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr, 0);
        if (rs) {
            Firebird::IMessageMetadata* meta = rs->getMetadata(&st);
            std::vector<unsigned char> buffer(meta->getMessageLength(&st));
            while (rs->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK)
                ++n;
            meta->release();
            rs->close(&st);
        }
        status->dispose();
        // Committing ends the transaction, so each run starts a new one.
        conn.commit();
        // With 2,000 listed and 2,000 stored orders in the range this is at least 4,000.
        return n + listed;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        SyncBenchWorld world(Orders);
        VX7Client cash(*world.shared);
        TCompDM dm(*world.shared);
        ComparisonWork work(*world.shared, cash, dm);
        int changed = 0;
        work.setReport([&](const CompareEntryReport& r) {
            changed += r.action == CompareEntryReport::Action::Unchanged ? 0 : 1;
        });
        // Untimed: the first cycle stores every order, so the timed cycles only compare.
        work.CompareCycle(); // stores the orders: from now on every one is unchanged
        Raw raw;
        raw.url = "http://" + world.sim->address().toStdString() + "/";
        raw.listRequest = BenchRequest(*world.shared, "DeliveryGetOrderList",
            { vx7::Text("@ExtSource", QStringLiteral("21"), cash.codePage()),
                vx7::Text("@NotExtSource", QStringLiteral("31"), cash.codePage()) });
        raw.conn.open(world.params);
        std::vector<double> station, bare;
        QElapsedTimer timer;
        // The two sides alternate each round so both meet the same cache and server state, and the
        // medians of the five rounds are compared.
        for (int round = 0; round < 5; ++round) {
            changed = 0;
            timer.start();
            const int seen = work.CompareCycle();
            station.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Any entry not reported as Unchanged means the cycle did other work and its time
            // would not be comparable.
            if (seen != Orders || changed != 0) {
                std::fprintf(stderr, "bench: %d entries, %d not unchanged\n", seen, changed);
                return 1;
            }
            timer.start();
            const qint64 n = raw.run();
            bare.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (n < 2 * Orders) {
                std::fprintf(stderr, "bench: the raw cycle read %lld values\n", static_cast<long long>(n));
                return 1;
            }
        }
        const double s = Median(station), b = Median(bare);
        std::fprintf(stderr, "medians over 5 rounds at %d orders: cycle %.1f ms, raw limit %.1f ms\n", Orders, s, b);
        // A bare median of zero or less gives 0 instead of a division.
        std::printf("sync_cycle_2000 ratio %.2f limit %.1f\n", b > 0 ? s / b : 0.0, Limit);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
