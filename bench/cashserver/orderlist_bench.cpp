// The order list of 2,000 delivery orders read end to end through the station's request path
// (template, logs, HTTP transport, answer check, reader) against the simulator, compared in the
// same run with the raw baseline: the same request bytes POSTed with a bare libcurl exchange to
// the same simulator, plus one bare pugixml parse of the answer.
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

// The same request bytes over a bare libcurl exchange, then one bare pugixml parse.
size_t bareExchangeAndParse()
{
    const std::string url = "http://" + g_world->sim->address().toStdString() + "/";
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, g_world->request.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(g_world->request.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    pugi::xml_document doc;
    doc.load_buffer(body.data(), body.size());
    size_t orders = 0;
    for (pugi::xml_node o = doc.child("VX7QueryResult").child("Order"); o; o = o.next_sibling("Order"))
        ++orders;
    return orders;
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
