// One comparison cycle over 1,000 unchanged orders (the order list, and per entry the two
// single-value selects, the restaurant list request and the restaurant select) compared in the
// same run with the bare work the algorithm needs for them: the same requests with bare libcurl
// and pugixml, the same selects with the bare Firebird API on one connection. The two run
// alternately; the ratio of their medians. Last line: "sync_cycle ratio R limit 1.3".

#include "syncbench.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

constexpr int Orders = 1000;
constexpr double Limit = 1.3;

// The bare work: a count of the values read, so nothing is optimised away.
struct Bare {
    std::string url;
    QByteArray listRequest;
    QByteArray restRequest;
    fb::Connection conn;
    Firebird::IMaster* master = Firebird::fb_get_master_interface();

    qint64 select(Firebird::ITransaction* tra, const std::string& sql)
    {
        Firebird::IStatus* status = master->getStatus();
        Firebird::CheckStatusWrapper st(status);
        qint64 n = 0;
        Firebird::IResultSet* rs = conn.attachment()->openCursor(&st, tra, 0, sql.c_str(), 3, nullptr, nullptr,
            nullptr, nullptr, 0);
        if (rs) {
            Firebird::IMessageMetadata* meta = rs->getMetadata(&st);
            std::vector<unsigned char> buffer(meta->getMessageLength(&st));
            while (rs->fetchNext(&st, buffer.data()) == Firebird::IStatus::RESULT_OK)
                ++n;
            meta->release();
            rs->close(&st);
        }
        status->dispose();
        return n;
    }

    qint64 run()
    {
        const std::string list = BenchPost(url, listRequest);
        pugi::xml_document doc;
        doc.load_buffer(list.data(), list.size());
        qint64 n = 0;
        Firebird::ITransaction* tra = conn.transaction();
        for (pugi::xml_node o = doc.child("VX7QueryResult").child("Order"); o; o = o.next_sibling("Order")) {
            const std::string id = std::string(o.attribute("visit").value())
                + QStringLiteral("%1").arg(o.attribute("orderIdent").as_int(), 6, 10, QLatin1Char('0')).toStdString();
            n += select(tra, "Select ORDER_VERSION from DLV_ORDERS where ORDER_ID=" + id);
            n += select(tra, "Select STATUS from DLV_ORDERS where ORDER_ID=" + id);
            const std::string rests = BenchPost(url, restRequest);
            pugi::xml_document r;
            r.load_buffer(rests.data(), rests.size());
            n += r.first_child() ? 1 : 0;
            n += select(tra,
                "select RESTAURANT_ID, RESTAURANT_NAME, E_MAIL, DELETED, WORKING, RBO_ID,PDS_ID, DEFCOOK_TIME, "
                "DEFWAY_TIME from DLV_RESTAURANTS WHERE RESTAURANT_ID=1");
        }
        conn.commit();
        return n;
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
        work.CompareCycle(); // stores the orders: from now on every one is unchanged
        Bare bare;
        bare.url = "http://" + world.sim->address().toStdString() + "/";
        bare.listRequest = BenchRequest(*world.shared, "DeliveryGetOrderList",
            { vx7::Text("@ExtSource", QStringLiteral("21"), cash.codePage()),
                vx7::Text("@NotExtSource", QStringLiteral("31"), cash.codePage()) });
        bare.restRequest = BenchRequest(*world.shared, "QRestaurants", {});
        bare.conn.open(world.params);
        std::vector<double> station, raw;
        QElapsedTimer t;
        for (int round = 0; round < 3; ++round) {
            changed = 0;
            t.start();
            const int seen = work.CompareCycle();
            station.push_back(double(t.nsecsElapsed()) / 1e6);
            if (seen != Orders || changed != 0) {
                std::fprintf(stderr, "bench: %d entries, %d not unchanged\n", seen, changed);
                return 1;
            }
            t.start();
            const qint64 n = bare.run();
            raw.push_back(double(t.nsecsElapsed()) / 1e6);
            if (n < 3 * Orders) {
                std::fprintf(stderr, "bench: the bare loop read %lld values\n", static_cast<long long>(n));
                return 1;
            }
        }
        const double s = Median(station), b = Median(raw);
        std::fprintf(stderr, "medians over 3 rounds: cycle %.1f ms, bare %.1f ms\n", s, b);
        std::printf("sync_cycle ratio %.2f limit %.1f\n", b > 0 ? s / b : 0.0, Limit);
        return 0;
    } catch (const StationError& e) {
        std::fprintf(stderr, "bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
}
