// The order list of 2,000 delivery orders read end to end through the station's request path
// (template, logs, HTTP transport, answer check, reader) against the simulator, compared in the
// same run with the raw baseline: the same request bytes POSTed over one reused libcurl handle
// (the station keeps one per thread as well) to the same simulator, plus one bare pugixml parse
// of the answer and a walk that reads the attributes and children the station's reader reads.
// The baseline is the fastest raw way to the same result: a ratio below 1 means it is wrong.
// Last line: "cashserver_orderlist ratio R limit 1.5".

#include "cashserver/vx7client.h"
#include "core/shared.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int OrderCount = 2000;
constexpr double Limit = 1.5;

struct World {
    QTemporaryDir dir;
    Shared shared;
    std::unique_ptr<vx7sim::Server> sim;
    std::unique_ptr<VX7Client> client;
    QByteArray request;

    World()
    {
        shared.ProgramDir =
            vx7sim::LayProgramDir(dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        QDateTime now = QDateTime::currentDateTime();
        vx7sim::State state = vx7sim::DemoState(now);
        state.orders.clear();
        vx7sim::AddGeneratedOrders(state, OrderCount, now);
        sim = std::make_unique<vx7sim::Server>(std::move(state));
        sim->start();
        shared.VXServerAddress = sim->address();
        client = std::make_unique<VX7Client>(shared);
        QFile t(shared.ProgramDir + QStringLiteral("VX7Query/DeliveryGetOrderList.xml"));
        t.open(QIODevice::ReadOnly);
        request = vx7::FillTemplate(t.readAll(), {vx7::Text("@ExtSource", QStringLiteral("21"), client->codePage()),
                                                  vx7::Text("@NotExtSource", QStringLiteral("31"), client->codePage())});
    }
};

World* g_world = nullptr;

// One order list through the station's path; the number of orders read.
size_t stationOrderList()
{
    std::vector<TVX7OrderItem> items;
    TVx7Res res;
    bool restState = true;
    g_world->client->DeliveryGetOrderList(QStringLiteral("21"), QStringLiteral("31"), items, res, {},
                                          restState);
    return items.size();
}

void BM_StationOrderList(benchmark::State& state)
{
    for (auto _ : state) {
        size_t n = stationOrderList();
        if (n != size_t(OrderCount))
            state.SkipWithError("wrong number of orders");
        benchmark::DoNotOptimize(n);
    }
}

size_t collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// The fields the station's reader fills, read the bare way.
struct BareItem {
    int visit, ident, version, started, paid, state, ready, pieces, ext, waiter;
    long long client, address;
    double sum;
    const char *create, *name, *send, *back, *real, *start, *waiterName;
};

// The same request bytes over a reused libcurl handle, then one bare pugixml parse and a walk
// over the same attributes.
size_t bareExchangeAndParse()
{
    static const std::string url = "http://" + g_world->sim->address().toStdString() + "/";
    static CURL* curl = [] {
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        return c;
    }();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, g_world->request.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(g_world->request.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    pugi::xml_document doc;
    doc.load_buffer(body.data(), body.size());
    std::vector<BareItem> items;
    for (pugi::xml_node o = doc.child("VX7QueryResult").child("Order"); o; o = o.next_sibling("Order")) {
        pugi::xml_node block = o.child("DeliveryBlock");
        items.push_back({o.attribute("visit").as_int(), o.attribute("orderIdent").as_int(),
            o.attribute("version").as_int(), o.attribute("started").as_int(), o.attribute("paid").as_int(),
            o.attribute("deliveryState").as_int(), o.attribute("ready").as_int(),
            o.attribute("totalPieces").as_int(), o.child("ExtSource").attribute("extID").as_int(),
            o.child("MainWaiter").attribute("id").as_int(), o.attribute("clientID").as_llong(),
            o.attribute("addressID").as_llong(), o.attribute("orderSum").as_double(),
            o.attribute("createTime").value(), o.attribute("orderName").value(),
            block.attribute("forwarderSendTime").value(), block.attribute("forwarderReturnTime").value(),
            block.attribute("realDeliveryTime").value(), block.attribute("startTime").value(),
            o.child("MainWaiter").attribute("name").value()});
    }
    benchmark::DoNotOptimize(items.data());
    return items.size();
}

void BM_BareExchangeAndParse(benchmark::State& state)
{
    for (auto _ : state) {
        size_t n = bareExchangeAndParse();
        if (n != size_t(OrderCount))
            state.SkipWithError("wrong number of orders");
        benchmark::DoNotOptimize(n);
    }
}

// The two paths alternately, so that load on the machine falls on both alike; the median time
// of each.
double medianRatio(int rounds)
{
    std::vector<double> station, bare;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        stationOrderList();
        station.push_back(double(t.nsecsElapsed()));
        t.start();
        bareExchangeAndParse();
        bare.push_back(double(t.nsecsElapsed()));
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    double s = median(station), b = median(bare);
    std::fprintf(stderr, "interleaved medians: station %.3f ms, bare %.3f ms\n", s / 1e6, b / 1e6);
    return b > 0 ? s / b : 0.0;
}


}  // namespace

BENCHMARK(BM_BareExchangeAndParse)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_StationOrderList)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    World world;
    g_world = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double ratio = medianRatio(60);
    std::printf("cashserver_orderlist ratio %.2f limit %.1f\n", ratio, Limit);
    return 0;
}
