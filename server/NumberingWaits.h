#pragma once

#include <QDeadlineTimer>

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// The calls that wait for another program's numbering of the ports, whatever their number: one
// thread waits for the numbering on behalf of them all, so a waiting call costs no thread of its
// own and every one is told within its own bound, whenever it came: a round of the wait lasts
// until the earliest deadline among the waits, and one that comes meanwhile with an earlier
// deadline (a call queued behind another counts its bound from its own arrival) ends the round
// early. A wait that is given up (its client left, its object went) is forgotten at once and
// costs nothing more. Shared by the server's D-Bus and TCP roads.
class TNumberingWaits
{
public:
    // How a wait ended: the numbering was let go (and the new devices numbered meanwhile), or
    // its deadline passed first.
    enum class TOutcome { Numbered, Expired };
    // Runs on the waiting thread, once, unless the wait was cancelled before; it must not block.
    using TDone = std::function<void(quint64 Wait, TOutcome Outcome)>;

    // The one instance of the process while anyone holds it; its thread starts with the first
    // wait and stops when the last holder lets it go.
    static std::shared_ptr<TNumberingWaits> Shared();

    TNumberingWaits();
    ~TNumberingWaits();
    TNumberingWaits(const TNumberingWaits &) = delete;
    TNumberingWaits &operator=(const TNumberingWaits &) = delete;

    // A wait until Until at most; its number, never 0.
    quint64 Await(QDeadlineTimer Until, TDone Done);
    // Forgets a wait: once this returns, its Done has run or never will. Any thread.
    void Cancel(quint64 Wait);
    // The waits not yet ended.
    int Count() const;

private:
    struct TWait
    {
        quint64 ID;
        QDeadlineTimer Until;
        TDone Done;
    };
    void Run();

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::list<TWait> FWaits;
    quint64 FNextID = 1;
    bool FStop = false;
    bool FInRound = false;
    QDeadlineTimer FRoundUntil; // while in a round: when it ends
    bool FRoundCut = false;     // a wait came whose deadline is before the round's end
    std::thread FThread;
};
