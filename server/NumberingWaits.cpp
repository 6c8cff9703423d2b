#include "NumberingWaits.h"

#include "PortNames.h"

#include <algorithm>

std::shared_ptr<TNumberingWaits> TNumberingWaits::Shared()
{
    static std::mutex lock;
    static std::weak_ptr<TNumberingWaits> instance;
    const std::lock_guard<std::mutex> held(lock);
    std::shared_ptr<TNumberingWaits> waits = instance.lock();
    if (!waits) {
        waits = std::make_shared<TNumberingWaits>();
        instance = waits;
    }
    return waits;
}

TNumberingWaits::TNumberingWaits() = default;

TNumberingWaits::~TNumberingWaits()
{
    {
        const std::lock_guard<std::mutex> held(FLock);
        FStop = true;
        FWaits.clear();
    }
    FChanged.notify_all();
    // The wait gives up at its next look at the lock (every few ms).
    if (FThread.joinable())
        FThread.join();
}

quint64 TNumberingWaits::Await(QDeadlineTimer Until, TDone Done)
{
    const std::lock_guard<std::mutex> held(FLock);
    const quint64 id = FNextID++;
    FWaits.push_back({id, Until, std::move(Done)});
    if (FInRound && Until < FRoundUntil)
        FRoundCut = true;
    if (!FThread.joinable())
        FThread = std::thread([this] { Run(); });
    FChanged.notify_all();
    return id;
}

void TNumberingWaits::Cancel(quint64 Wait)
{
    const std::lock_guard<std::mutex> held(FLock);
    FWaits.remove_if([Wait](const TWait &w) { return w.ID == Wait; });
}

int TNumberingWaits::Count() const
{
    const std::lock_guard<std::mutex> held(FLock);
    return int(FWaits.size());
}

void TNumberingWaits::Run()
{
    std::unique_lock<std::mutex> held(FLock);
    while (!FStop) {
        if (FWaits.empty()) {
            FChanged.wait(held);
            continue;
        }
        // The earliest deadline ends the round; later ones go on with the next round.
        FRoundUntil = std::min_element(FWaits.begin(), FWaits.end(), [](const TWait &a, const TWait &b) {
                          return a.Until < b.Until;
                      })->Until;
        FRoundCut = false;
        FInRound = true;
        // Those that came before the round began are served by it; one that comes while the
        // lock is being taken may have met this very wait's hold and waits one round more.
        const quint64 round = FNextID;
        const QDeadlineTimer until = FRoundUntil;
        held.unlock();
        // The numbering's wait counts only the time it waited; a client counts the clock's.
        const bool numbered = AwaitComPortNumbering(until, [this, until] {
            const std::lock_guard<std::mutex> again(FLock);
            return FStop || FWaits.empty() || FRoundCut || until.hasExpired();
        });
        held.lock();
        FInRound = false;
        for (auto it = FWaits.begin(); it != FWaits.end();) {
            const bool served = numbered && it->ID < round;
            if (!served && !it->Until.hasExpired()) {
                ++it;
                continue;
            }
            // Told under the lock, so that a Cancel that returned has seen it told or gone.
            it->Done(it->ID, served ? TOutcome::Numbered : TOutcome::Expired);
            it = FWaits.erase(it);
        }
    }
}
