#pragma once
// The world of the comparison benchmarks: an embedded delivery database in a temporary folder,
// the simulator with `orders` generated delivery orders, and a station's shared state for both.

#include "cashserver/vx7client.h"
#include "core/shared.h"
#include "db/dbcreate.h"
#include "db/firebird.h"
#include "simserver.h"
#include "sync/comparecycle.h"
#include "sync/compdm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

struct SyncBenchWorld {
    QTemporaryDir dir;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unique_ptr<vx7sim::Server> sim;
    fb::ConnectionParams params;

    explicit SyncBenchWorld(int orders)
    {
        shared->ProgramFile = dir.path() + QStringLiteral("/Qorvel");
        shared->ProgramDir = vx7sim::LayProgramDir(dir.path(), QStringLiteral(DSP_SOURCE_DIR "/share/VX7Query"));
        params.database = QDir(dir.path()).filePath(QStringLiteral("bench.fdb"));
        params.charset = QStringLiteral("WIN1251");
        dsp::db::CreateDeliveryDatabase(params, false, QStringLiteral(DSP_SOURCE_DIR "/share/sql"));
        const QDateTime now = QDateTime::currentDateTime();
        vx7sim::State state = vx7sim::DemoState(now);
        state.orders.clear();
        vx7sim::AddGeneratedOrders(state, orders, now);
        sim = std::make_unique<vx7sim::Server>(std::move(state));
        sim->start();
        shared->VXServerAddress = sim->address();
        shared->stDBServer = params.database;
        shared->DBUserName = params.user;
        shared->stDefCharSet = params.charset;
    }
};

inline double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// One exchange with bare libcurl on a fresh handle, as the station's transport makes it (the
// simulator's keep-alive handling would otherwise add its own wait to every reused connection).
inline std::string BenchPost(const std::string& url, const QByteArray& body)
{
    auto collect = [](char* data, size_t size, size_t count, void* user) -> size_t {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    };
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return answer;
}

// A request of the station's templates, filled.
inline QByteArray BenchRequest(const Shared& shared, const char* name, const vx7::Params& params)
{
    QFile t(shared.ProgramDir + QStringLiteral("VX7Query/%1.xml").arg(QLatin1String(name)));
    t.open(QIODevice::ReadOnly);
    return vx7::FillTemplate(t.readAll(), params);
}
