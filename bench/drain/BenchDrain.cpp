// Draining a second's worth of viewers' messages on the GUI thread: 1000 queued chat, gift and
// arrival elements turned into the screen's signals by one talk-timer tick (target < 50 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>

#include "app/Globals.h"
#include "controller/DirectOpt.h"
#include "session/CUserInfo.h"
#include "session/CallbackQueues.h"

namespace {

void fillQueue(int count) {
    static const char* kTypes[] = {"chat", "newGift", "room", "sendRedpack"};
    std::lock_guard<std::mutex> guard(g_callbackQueues.lock);
    for (int index = 0; index < count; ++index) {
        const std::string data = "{\n\t\"content\" : \"老师讲得好，第" + std::to_string(index) +
                                 "条\",\n\t\"sex\" : \"1\",\n\t\"userId\" : \"7" +
                                 std::to_string(index) + "\",\n\t\"userNick\" : \"观众" +
                                 std::to_string(index) + "\",\n\t\"userPic\" : \"\"\n}\n";
        g_callbackQueues.imMessages.push_back(
            std::make_unique<imcore::IMCustomElem>(data, kTypes[index % 4]));
    }
}

void BM_DrainThousandViewerMessages(benchmark::State& state) {
    CUserInfo session;
    g_userInfo = &session;
    DirectOpt controller;
    // A receiver per signal, as the live screen has, so the texts are really handed over.
    std::size_t received = 0;
    const auto count = [&received](const QString& text) { received += text.size(); };
    QObject::connect(&controller, &DirectOpt::user_talk_msg, count);
    QObject::connect(&controller, &DirectOpt::user_gift, count);
    QObject::connect(&controller, &DirectOpt::user_enter, count);
    QObject::connect(&controller, &DirectOpt::user_red_pack, count);
    for (auto _ : state) {
        state.PauseTiming();
        fillQueue(1000);
        state.ResumeTiming();
        controller.talk_im_timer();
    }
    benchmark::DoNotOptimize(received);
    g_userInfo = nullptr;
}
BENCHMARK(BM_DrainThousandViewerMessages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
