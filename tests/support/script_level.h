// The game's own script run over the actors of a first-generation map file, for the tests: a
// small emulation of the 1999 classes as their published script has them, apart from the
// program's code. Movers: BeginPlay at BasePos + KeyPos(KeyNum) (a LoopMover from key 0),
// DoOpen to key 1 then chained key by key up, DoClose chained down, every segment MoveTime; the
// states BumpOpenTimed, BumpButton, StandOpenTimed, TriggerOpenTimed, TriggerToggle and
// LoopMove with their answers to bump, stand, trigger, untrigger and damage, bTriggerOnceOnly,
// and BeginEvent / EndEvent between a mover and what set it off. Trigger (touch, untouch, shot,
// ReTriggerDelay, bTriggerOnceOnly), Dispatcher, Counter, TriggerLight's TriggerToggle and a
// Teleporter's toggle. Time runs from event to event; positions are file units.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/map_file_reader.h"
#include "support/test_points.h"

class ScriptLevel {
public:
    explicit ScriptLevel(const std::vector<FileActor>& actors);

    // A player's doings, on actor `a`.
    void bump(std::size_t a);
    void stand(std::size_t a);
    void damage(std::size_t a, int amount);
    void touch(std::size_t a);    // enters a Trigger's cylinder
    void untouch(std::size_t a);  // leaves it
    // A player appears at `at` (file units): every Trigger whose cylinder holds the point is touched.
    void spawnPlayer(P at);
    // What an actor with this Event does: every actor whose Tag it is, triggered (by a player).
    void fire(const std::string& event);

    void run(double seconds);
    // Runs until no latent code or move waits, at most `limit` seconds on; false at the limit.
    bool settle(double limit);
    double now() const { return now_; }

    // The mover's brush displaced from where the file places it: BasePos + its position - Location.
    P displacement(std::size_t a) const;
    int keyNum(std::size_t a) const;
    bool moving(std::size_t a) const;
    bool enabled(std::size_t a) const;     // a Teleporter's bEnabled
    double brightness(std::size_t a) const;  // a light's LightBrightness as it shines now
    // Every event an actor sent, in order: the Event name and when.
    struct Sent {
        double time;
        std::string event;
        std::size_t from;
    };
    const std::vector<Sent>& sent() const { return sent_; }
    // The times actor `a` was triggered.
    int triggered(std::size_t a) const;

private:
    static constexpr long kPlayer = -2, kNone = -1;  // instigators that are no actor of the file
    struct Actor {
        std::string cls, tag, event, state;
        int label = 0, pc = 0;  // where the latent code stands
        long generation = 0;    // a GotoState or a new move leaves the wakes before it behind
        bool waitingMove = false;
        int triggeredCount = 0;
        // Mover
        bool mover = false, loop = false;
        int numKeys = 0, keyNum = 0, prevKeyNum = 0, nextKey = 0;
        std::vector<P> keyPos;
        P basePos{}, location{}, from{};
        double moveTime = 1, stayOpenTime = 4, threshold = 0;
        bool onceOnly = false, damageTriggered = false, interpolating = false, slave = false;
        double moveStart = 0, moveLength = 0;
        long moveGeneration = 0;
        long saved = kNone;
        bool triggerOff = false, bumpOff = false, attachOff = false;
        // Trigger
        bool shoot = false, collides = true;
        double reTrigger = 0, lastTouch = -1e300, radius = 0, height = 0;
        // Dispatcher, Counter
        std::vector<std::string> outEvents;
        std::vector<double> outDelays;
        bool dispatching = false;
        int numToCount = 2;
        // Light, TriggerLight
        bool triggerLight = false, ticking = false;
        double initialBrightness = 64, alpha = 1, direction = 1, changeTime = 0, fadeStart = 0;
        // Teleporter
        bool enabled = true;
    };

    void trigger(std::size_t a, long other);
    void untrigger(std::size_t a, long other);
    void beginEvent(long a);
    void endEvent(long a);
    void triggerEvent(const std::string& event, long other, bool on);
    void gotoLabel(std::size_t a, int label);
    void resume(std::size_t a);
    void sleep(std::size_t a, double seconds, int nextPc);
    void interpolateTo(std::size_t a, int key, double seconds);
    void interpolateEnd(std::size_t a);
    void finishInterpolation(std::size_t a, int nextPc);
    P position(const Actor& m) const;
    void step();

    double alphaNow(const Actor& l) const;

    std::vector<Actor> actors_;
    std::vector<Sent> sent_;
    struct Wake {
        std::size_t actor;
        long generation;
        bool arrival;  // a move's end, else latent code going on
    };
    std::multimap<double, Wake> queue_;
    double now_ = 0;
};

// The Yaw a Teleporter destination gives a pawn arriving through `source` facing `incoming`
// (bChangesYaw, the default): destination Yaw + 32768 + incoming - source Yaw, 0..65535.
int arrivalYaw(const FileActor& source, const FileActor& destination, int incoming);
// An actor's Rotation Yaw, 0 when it has none.
int rotationYaw(const FileActor& a);
