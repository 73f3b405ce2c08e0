/*
 * Plays a map's actors forward from event to event, with no fixed time step. Calls such as bump,
 * touch or fire change the actors at once; what has to come later waits in queue_ under its time.
 * gotoLabel, sleep and interpolateTo queue wakes, and step takes the earliest, sets now_ to it and
 * either ends a move or has resume carry on the state code. So a mover stays where it is after a
 * call until run or settle advances the queue. Outdated wakes stay queued: step drops them when
 * their generation number no longer matches the actor's.
 */
#include "support/script_level.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// Where an actor's state code stands, with pc counting the steps inside the label. kStopped is 0
// to agree with the value label starts with in Actor.
enum Label { kStopped = 0, kOpen, kClose, kInactive, kDispatch };

// Names are the same whatever their case, as the game's are.
bool sameName(const std::string& a, const std::string& b) {
    // An empty name matches nothing, not even another empty one, so an actor without a Tag answers
    // no event.
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The states that hold a mover open for stayOpenTime and then close it without a further call.
bool isTimed(const std::string& state) {
    return state == "BumpOpenTimed" || state == "TriggerOpenTimed" || state == "StandOpenTimed";
}

}  // namespace

ScriptLevel::ScriptLevel(const std::vector<FileActor>& actors) {
    for (const FileActor& f : actors) {
        Actor a;
        a.cls = f.cls;
        a.tag = f.text("Tag");
        a.event = f.text("Event");
        a.state = f.text("InitialState");
        a.location = f.vector("Location");
        if (f.cls == "Mover" || f.cls == "LoopMover") {
            a.mover = true;
            a.loop = f.cls == "LoopMover";
            if (a.state.empty()) a.state = "BumpOpenTimed";  // Mover's default
            a.numKeys = int(f.number("NumKeys", 2));
            // keyPos gets eight entries, so the key has to lie in 0..7 before position uses it as
            // an index; a KeyNum of 9 becomes 7.
            a.keyNum = std::clamp(int(f.number("KeyNum", 0)), 0, 7);
            for (int k = 0; k < 8; ++k) a.keyPos.push_back(f.vector("KeyPos(" + std::to_string(k) + ")"));
            a.basePos = f.vector("BasePos");
            a.moveTime = f.number("MoveTime", 1);
            a.stayOpenTime = f.number("StayOpenTime", 4);
            a.threshold = f.number("DamageThreshold", 0);
            a.onceOnly = f.text("bTriggerOnceOnly") == "True";
            a.damageTriggered = f.text("bDamageTriggered") == "True";
            // BeginPlay: a LoopMover from key 0, the brush moved to its key.
            if (a.loop) a.keyNum = 0;
        } else if (f.cls == "Trigger") {
            a.shoot = f.text("TriggerType") == "TT_Shoot";
            a.onceOnly = f.text("bTriggerOnceOnly") == "True";
            a.reTrigger = f.number("ReTriggerDelay", 0);
            a.threshold = f.number("DamageThreshold", 0);
            a.radius = f.number("CollisionRadius", 40);
            a.height = f.number("CollisionHeight", 40);
        } else if (f.cls == "Dispatcher") {
            for (int i = 0; i < 8; ++i) {
                a.outEvents.push_back(f.text("OutEvents(" + std::to_string(i) + ")"));
                a.outDelays.push_back(f.number("OutDelays(" + std::to_string(i) + ")", 0));
            }
        } else if (f.cls == "Counter") {
            a.numToCount = int(f.number("NumToCount", 2));
        } else if (f.cls == "Light" || f.cls == "TriggerLight") {
            a.initialBrightness = f.number("LightBrightness", 64);
            a.triggerLight = f.cls == "TriggerLight";
            a.changeTime = f.number("ChangeTime", 0);
            // BeginPlay sets where the fade starts, not the brightness: Tick is off until a toggle.
            const bool on = f.text("bInitiallyOn") == "True";
            a.alpha = on ? 1 : 0;
            a.direction = on ? 1 : -1;
        } else if (f.cls == "Teleporter") {
            a.enabled = f.text("bEnabled") != "False";
        }
        // Each FileActor gets an entry, whatever its class, so an index into the caller's list is
        // also the index here. The list does not grow after the constructor, which keeps the
        // references held across nested trigger calls valid.
        actors_.push_back(a);
    }
}

// During a move keyNum is already the key headed for, and from is where the move began. Going from
// z 0 to a key at z 128, a quarter of the way through gives 0 + 0.25 * 128 = 32.
P ScriptLevel::position(const Actor& m) const {
    const P target = add(m.basePos, m.keyPos[std::size_t(m.keyNum)]);
    if (!m.interpolating) return target;
    const double t = std::clamp((now_ - m.moveStart) / m.moveLength, 0.0, 1.0);
    return add(m.from, mul(t, sub(target, m.from)));
}

P ScriptLevel::displacement(std::size_t a) const {
    const Actor& m = actors_[a];
    return m.mover ? sub(position(m), m.location) : P{0, 0, 0};
}
int ScriptLevel::keyNum(std::size_t a) const { return actors_[a].keyNum; }
bool ScriptLevel::moving(std::size_t a) const { return actors_[a].interpolating; }
bool ScriptLevel::enabled(std::size_t a) const { return actors_[a].enabled; }
int ScriptLevel::triggered(std::size_t a) const { return actors_[a].triggeredCount; }

// alpha keeps its value from fadeStart while the fade runs, and the present value follows from the
// time gone by. With changeTime 2, alpha 1 and direction -1, half a second gives 1 - 0.25 = 0.75,
// so a light of 64 shines at 48. Without a changeTime the huge step is clamped to the end of the
// fade at once.
double ScriptLevel::alphaNow(const Actor& l) const {
    if (!l.ticking) return l.alpha;
    const double step = l.changeTime > 0 ? (now_ - l.fadeStart) / l.changeTime : 1e300;
    return std::clamp(l.alpha + l.direction * step, 0.0, 1.0);
}

double ScriptLevel::brightness(std::size_t a) const {
    const Actor& l = actors_[a];
    // Until its first toggle a TriggerLight shines as the file sets it.
    if (!l.triggerLight || (!l.ticking && l.triggeredCount == 0)) return l.initialBrightness;
    return alphaNow(l) * l.initialBrightness;
}

// Raising generation voids the sleeps still queued for this actor. A move under way is not
// stopped: it goes on until the new code starts another.
void ScriptLevel::gotoLabel(std::size_t a, int label) {
    Actor& m = actors_[a];
    ++m.generation;
    m.label = label;
    m.pc = 0;
    m.waitingMove = false;
    // State code set going by a function runs when the function has returned.
    queue_.insert({now_, {a, m.generation, false}});
}

// The wake carries the current generation, so a later gotoLabel cancels the sleep. Wakes due at
// the same time come out in the order they went in, since a multimap keeps equal keys in order of
// insertion.
void ScriptLevel::sleep(std::size_t a, double seconds, int nextPc) {
    Actor& m = actors_[a];
    m.pc = nextPc;
    queue_.insert({now_ + std::max(seconds, 0.0), {a, m.generation, false}});
}

void ScriptLevel::interpolateTo(std::size_t a, int key, double seconds) {
    Actor& m = actors_[a];
    key = std::clamp(key, 0, 7);
    // The floor keeps moveLength, a divisor in position, above zero. It also makes a LoopMove
    // without MoveTime advance the clock; otherwise run would go round at one moment without end.
    const double length = std::max(seconds, 0.005);
    double alpha = 0;
    // A 2 second move from key 0 to key 1 that is turned back after 0.5 has done 0.25 of its way.
    // alpha is then 0.75 and moveStart lies 1.5 seconds back, so the return takes 0.5 seconds.
    if (key == m.prevKeyNum && m.keyNum != m.prevKeyNum && m.interpolating) {
        // Back the way it came, from where it is.
        alpha = 1 - std::clamp((now_ - m.moveStart) / m.moveLength, 0.0, 1.0);
        m.from = add(m.basePos, m.keyPos[std::size_t(m.keyNum)]);
    } else {
        // Read before keyNum changes below, because position aims at the current key.
        m.from = position(m);
    }
    m.prevKeyNum = m.keyNum;
    m.keyNum = key;
    m.interpolating = true;
    m.moveLength = length;
    m.moveStart = now_ - alpha * length;
    // The new moveGeneration voids the arrival queued for the move that this one replaces.
    queue_.insert({m.moveStart + length, {a, ++m.moveGeneration, true}});
}

// prevKeyNum gives the direction of the chain. With four keys, arriving at 1 from 0 leads on to 2
// and 3; arriving at 2 from 3 leads on to 1 and 0. When the chain ends prevKeyNum equals keyNum,
// which TriggerToggle reads as being at rest.
void ScriptLevel::interpolateEnd(std::size_t a) {
    Actor& m = actors_[a];
    if (m.loop && m.state == "LoopMove") return;  // LoopMove chains nothing
    const int old = m.prevKeyNum;
    m.prevKeyNum = m.keyNum;
    if (m.keyNum > 0 && m.keyNum < old) interpolateTo(a, m.keyNum - 1, m.moveTime);
    else if (m.keyNum < m.numKeys - 1 && m.keyNum > old) interpolateTo(a, m.keyNum + 1, m.moveTime);
}

// Makes a BumpButton wait open for the actor it set off, until endEvent closes it. The player and
// kNone are negative and have nothing to hold.
void ScriptLevel::beginEvent(long a) {
    if (a < 0) return;
    Actor& m = actors_[std::size_t(a)];
    if (m.mover && m.state == "BumpButton") m.slave = true;
}

void ScriptLevel::endEvent(long a) {
    if (a < 0) return;
    Actor& m = actors_[std::size_t(a)];
    if (m.mover && m.state == "BumpButton") {
        m.slave = false;
        gotoLabel(std::size_t(a), kClose);
    }
}

// An event goes into sent_ even when no actor has the Tag; untriggers are not recorded. A negative
// instigator is stored as the largest size_t.
void ScriptLevel::triggerEvent(const std::string& event, long other, bool on) {
    if (event.empty()) return;
    if (on) sent_.push_back({now_, event, other < 0 ? std::size_t(-1) : std::size_t(other)});
    for (std::size_t b = 0; b < actors_.size(); ++b)
        if (sameName(actors_[b].tag, event)) {
            if (on) trigger(b, other);
            else untrigger(b, other);
        }
}

void ScriptLevel::fire(const std::string& event) { triggerEvent(event, kPlayer, true); }

void ScriptLevel::trigger(std::size_t a, long other) {
    Actor& m = actors_[a];
    ++m.triggeredCount;
    if (m.mover) {
        if (m.state == "TriggerOpenTimed" && !m.triggerOff) {
            m.saved = other;
            beginEvent(other);
            gotoLabel(a, kOpen);
        } else if (m.state == "TriggerToggle") {
            m.saved = other;
            beginEvent(other);
            // Key 0 is closed or closing onto it, and a key below prevKeyNum is on its way down.
            // Between keys 2 and 1 the pair is keyNum 1, prevKeyNum 2, so the mover opens again;
            // at rest at key 2 both are 2 and it closes.
            gotoLabel(a, m.keyNum == 0 || m.keyNum < m.prevKeyNum ? kOpen : kClose);
        } else if (m.loop && m.state == "LoopMove" && !m.triggerOff) {
            m.saved = other;
            beginEvent(other);
            gotoLabel(a, kOpen);
        }
        // BumpOpenTimed, BumpButton, StandOpenTimed and no state at all have no Trigger.
    } else if (m.cls == "Dispatcher") {
        // A trigger during a round is ignored, so the delays are not started over.
        if (!m.dispatching) {
            m.dispatching = true;
            gotoLabel(a, kDispatch);
        }
    } else if (m.cls == "Counter") {
        // What set the count off is passed on, not the Counter.
        if (m.numToCount > 0 && --m.numToCount == 0) triggerEvent(m.event, other, true);
    } else if (m.triggerLight && m.state == "TriggerToggle") {
        if (m.saved != kNone) endEvent(m.saved);
        m.saved = other;
        beginEvent(other);
        // Taken before direction and fadeStart change, since alphaNow reads both. A light caught
        // at 0.75 on its way down with changeTime 2 turns upwards with 0.25 to go, and its wake
        // comes 0.5 seconds later.
        m.alpha = alphaNow(m);
        m.direction = -m.direction;
        m.ticking = true;
        m.fadeStart = now_;
        ++m.generation;
        const double rest = m.direction > 0 ? 1 - m.alpha : m.alpha;
        queue_.insert({now_ + (m.changeTime > 0 ? rest * m.changeTime : 0), {a, m.generation, false}});
    } else if (m.cls == "Teleporter") {
        m.enabled = !m.enabled;
    }
}

// Clearing triggerOff lets the loop be started again, while kInactive first lets the present
// segment finish.
void ScriptLevel::untrigger(std::size_t a, long other) {
    Actor& m = actors_[a];
    if (m.loop && m.state == "LoopMove") {
        m.triggerOff = false;
        m.saved = other;
        gotoLabel(a, kInactive);
    }
}

// bumpOff holds from the start of opening until closing is done, so bumps in between change
// nothing. Both values of saved are negative, so endEvent has nobody to notify after closing.
void ScriptLevel::bump(std::size_t a) {
    Actor& m = actors_[a];
    if (!m.mover || m.bumpOff) return;
    if (m.state == "BumpOpenTimed") {
        m.saved = kNone;
        gotoLabel(a, kOpen);
    } else if (m.state == "BumpButton") {
        m.saved = kPlayer;
        gotoLabel(a, kOpen);
    }
}

void ScriptLevel::stand(std::size_t a) {
    Actor& m = actors_[a];
    if (m.mover && m.state == "StandOpenTimed" && !m.attachOff) {
        m.saved = kNone;
        gotoLabel(a, kOpen);
    }
}

// A mover is its own instigator here, and only a state that answers trigger reacts. An amount
// equal to the threshold is enough. A shot Trigger sends no untrigger, unlike a touched one.
void ScriptLevel::damage(std::size_t a, int amount) {
    Actor& m = actors_[a];
    if (m.mover) {
        if (m.damageTriggered && amount >= m.threshold) trigger(a, long(a));
    } else if (m.cls == "Trigger" && m.shoot && m.collides && amount >= m.threshold) {
        triggerEvent(m.event, kPlayer, true);
        if (m.onceOnly) m.collides = false;
    }
}

void ScriptLevel::touch(std::size_t a) {
    Actor& t = actors_[a];
    if (t.cls != "Trigger" || !t.collides || t.shoot) return;
    // lastTouch starts far in the past, so the first touch counts, and a refused touch does not
    // renew it. With a delay of 2, touches at 0, 1.5 and 2.5 seconds get through at 0 and 2.5.
    if (t.reTrigger > 0 && now_ - t.lastTouch < t.reTrigger) return;
    t.lastTouch = now_;
    triggerEvent(t.event, kPlayer, true);
    if (t.onceOnly) {
        // SetCollision(false) ends the touch: UnTouch follows at once.
        t.collides = false;
        triggerEvent(t.event, kPlayer, false);
    }
}

void ScriptLevel::untouch(std::size_t a) {
    Actor& t = actors_[a];
    // A once-only Trigger has stopped colliding after its touch, so leaving it sends no second
    // untrigger.
    if (t.cls == "Trigger" && t.collides && !t.shoot) triggerEvent(t.event, kPlayer, false);
}

void ScriptLevel::spawnPlayer(P at) {
    // The player's cylinder: 17 wide, 39 high each way.
    for (std::size_t a = 0; a < actors_.size(); ++a) {
        const Actor& t = actors_[a];
        if (t.cls != "Trigger") continue;
        // A Trigger of the default radius and height, 40 each, is touched up to 57 units sideways
        // and 79 up or down.
        if (std::hypot(at[0] - t.location[0], at[1] - t.location[1]) <= t.radius + 17 &&
            std::fabs(at[2] - t.location[2]) <= t.height + 39)
            touch(a);
    }
}

// Runs the state code until it must wait or stops. label and pc record where the next wake goes
// on, so each step that waits sets pc to its successor before returning.
void ScriptLevel::resume(std::size_t a) {
    Actor& m = actors_[a];
    auto doOpen = [&] {
        if (m.loop) interpolateTo(a, m.nextKey, m.moveTime);
        else interpolateTo(a, 1, m.moveTime);
    };
    auto doClose = [&] {
        // Only the first segment starts here; interpolateEnd chains the others down to key 0. The
        // untrigger goes out as closing begins, not when it is done.
        interpolateTo(a, std::max(0, m.keyNum - 1), m.moveTime);
        triggerEvent(m.event, long(a), false);
    };
    // FinishInterpolation: false when the code waits for the move.
    auto finished = [&](int nextPc) {
        m.pc = nextPc;
        if (!m.interpolating) return true;
        m.waitingMove = true;
        return false;
    };
    auto setTrigger = [&](bool off) {
        if (m.state == "BumpOpenTimed" || m.state == "BumpButton") m.bumpOff = off;
        else if (m.state == "StandOpenTimed") m.attachOff = off;
        else m.triggerOff = off;
    };
    auto finishedClosing = [&] {
        endEvent(m.saved);
        m.saved = kNone;
    };
    for (;;) {
        if (m.cls == "Dispatcher") {
            // Each slot takes two steps: an even pc sleeps, the odd one after it sends. pc 4 waits
            // outDelays[2] and pc 5 sends outEvents[2]; pc 16 ends the round. An empty slot is
            // skipped along with its delay.
            const int i = m.pc / 2;
            if (i >= 8) {
                m.dispatching = false;
                m.label = kStopped;
                return;
            }
            if (m.outEvents[std::size_t(i)].empty()) {
                m.pc = 2 * (i + 1);
            } else if (m.pc % 2 == 0) {
                sleep(a, m.outDelays[std::size_t(i)], m.pc + 1);
                return;
            } else {
                triggerEvent(m.outEvents[std::size_t(i)], long(a), true);
                m.pc = 2 * (i + 1);
            }
            continue;
        }
        if (m.triggerLight) {
            // The fade has reached its end.
            m.alpha = alphaNow(m);
            m.ticking = false;
            if (m.saved != kNone) endEvent(m.saved);
            return;
        }
        if (!m.mover) return;
        const bool toggle = m.state == "TriggerToggle", button = m.state == "BumpButton";
        const bool loop = m.loop && m.state == "LoopMove";
        if (m.label == kOpen && loop) {
            if (m.pc == 0) {
                m.triggerOff = true;
                // Wraps after the last key: three keys give 0, 1, 2, 0.
                m.nextKey = m.keyNum + 1 >= m.numKeys ? 0 : m.keyNum + 1;
                doOpen();
                if (!finished(1)) return;
            }
            triggerEvent(m.event, long(a), true);
            m.pc = 0;
            continue;  // round again, for ever
        }
        if (m.label == kInactive) {
            if (m.pc == 0 && !finished(1)) return;
            triggerEvent(m.event, long(a), true);
            m.label = kStopped;
            return;
        }
        if (m.label == kOpen) {
            if (m.pc == 0) {
                // Shuts out new triggers until closing has finished. A toggle stays open to them,
                // so that it can turn round midway.
                if (!toggle) setTrigger(true);
                doOpen();
                if (!finished(1)) return;
            }
            if (m.pc == 1) {
                triggerEvent(m.event, long(a), true);  // FinishedOpening
                if (toggle) {
                    if (m.saved != kNone) endEvent(m.saved);
                    m.label = kStopped;
                    return;
                }
                if (button) {
                    if (m.onceOnly) {
                        m.state = "";
                        m.label = kStopped;
                        return;
                    }
                    // Has to follow the event above: a mover or light triggered by it may have
                    // called beginEvent on this button. It then stays open until endEvent sends it
                    // to kClose.
                    if (m.slave) {
                        m.label = kStopped;
                        return;
                    }
                    m.label = kClose;
                    m.pc = 0;
                    continue;
                }
                if (!isTimed(m.state)) return;
                sleep(a, m.stayOpenTime, 2);
                return;
            }
            if (m.onceOnly) {
                m.state = "";  // GotoState(''): stays where it is, answers nothing
                m.label = kStopped;
                return;
            }
            m.label = kClose;
            m.pc = 0;
            continue;
        }
        if (m.label == kClose) {
            if (m.pc == 0) {
                doClose();
                if (!finished(1)) return;
            }
            finishedClosing();
            if (!toggle) setTrigger(false);
            m.label = kStopped;
            return;
        }
        return;
    }
}

void ScriptLevel::step() {
    const auto it = queue_.begin();
    const double when = it->first;
    // Copied because the erase below destroys the queue's own element.
    const Wake w = it->second;
    queue_.erase(it);
    // The end of a reversed move may round to just before now_, and the clock must not run
    // backwards.
    now_ = std::max(now_, when);
    Actor& m = actors_[w.actor];
    if (w.arrival) {
        if (w.generation != m.moveGeneration || !m.interpolating) return;
        m.interpolating = false;
        interpolateEnd(w.actor);
        // interpolateEnd may have started the next segment, so waiting code goes on only when the
        // whole chain has arrived.
        if (!m.interpolating && m.waitingMove) {
            m.waitingMove = false;
            resume(w.actor);
        }
        return;
    }
    if (w.generation != m.generation || m.waitingMove) return;
    resume(w.actor);
}

void ScriptLevel::run(double seconds) {
    // Wakes due exactly at the end still run, so run(0) carries out what a call has just queued.
    const double until = now_ + seconds;
    while (!queue_.empty() && queue_.begin()->first <= until) step();
    now_ = until;
}

// On success the clock stays at the last wake instead of moving on to the limit. A running
// LoopMove keeps queueing its next segment, so it ends at the limit with false.
bool ScriptLevel::settle(double limit) {
    const double until = now_ + limit;
    while (!queue_.empty()) {
        if (queue_.begin()->first > until) {
            now_ = until;
            return false;
        }
        step();
    }
    return true;
}

int rotationYaw(const FileActor& a) {
    const std::string r = a.text("Rotation");
    const std::size_t at = r.find("Yaw=");
    // atoi stops at the first character after the number, so whatever follows the Yaw value does
    // no harm.
    return at == std::string::npos ? 0 : std::atoi(r.c_str() + at + 4);
}

int arrivalYaw(const FileActor& source, const FileActor& destination, int incoming) {
    if (destination.text("bChangesYaw") == "False") return incoming;
    const int yaw = rotationYaw(destination) + 32768 + incoming - rotationYaw(source);
    // The remainder of a negative number is negative in C++, hence the second step. Destination 0,
    // incoming 0 and source 49152 give -16384, which becomes 49152.
    return ((yaw % 65536) + 65536) % 65536;
}
