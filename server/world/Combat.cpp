#include "server/world/Combat.h"

#include "platform/Clock.h"
#include "platform/Console.h"
#include "protocol/Messages.h"
#include "server/ConsoleText.h"

namespace world {

void AttackStep(Avatar& attacker) {
    Character& a = attacker.GetCharacter();
    if (!a.AttackMode()) {
        return;
    }
    const uint16_t targetId = a.Target();
    const AvatarRef target = attacker.SightList().Find(targetId);
    if (!target) {
        return;
    }
    Character& t = target->GetCharacter();
    if (!a.Alive() || !t.Alive()) {
        return;
    }
    uint16_t ax, ay, tx, ty;
    a.GetPosition(ax, ay);
    t.GetPosition(tx, ty);
    const int dx = ax - tx;
    const int dy = ay - ty;
    const auto distanceSq = static_cast<uint16_t>(dx * dx + dy * dy);
    a.SetDistanceSq(distanceSq);
    if (distanceSq > kReachSq) {
        return;
    }
    if (static_cast<uint32_t>(platform::NowMs() - a.GetLastHitTime()) <
        AttackIntervalMs(a.GetDex())) {
        return;
    }
    a.TouchLastHit();
    // Another attacker may have killed the target since the check above.
    target->Change([&](Character& hit) {
        uint16_t hpBefore = 0;
        if (!hit.TakeHit(kHitDamage, attacker.GetID(), protocol::kEffectHit, hpBefore)) {
            return false;
        }
        platform::ConsolePrint(console::kHit, attacker.GetID(), targetId, kHitDamage,
                               hpBefore - kHitDamage);
        return true;
    });
}

void RevivalCheck(Avatar& self) {
    Character& c = self.GetCharacter();
    uint16_t x, y;
    c.GetPosition(x, y);
    if (x != kRevivalX || y != kRevivalY || c.Alive()) {
        return;
    }
    // A character that hid while dead shows itself again: alive, it could
    // never take the hiding back.
    self.Change(
        [&](Character& revived) { return revived.Revive(self.GetID(), protocol::kEffectRevived); });
}

void AttackNotice(Avatar& observer, Character& observed, uint16_t observedId,
                  NoticeSender& sender) {
    Character& p = observer.GetCharacter();
    const uint16_t me = observer.GetID();
    const uint16_t target = observed.Target();
    if (target != me) {
        sender.SendAttacking(observedId, target);
        platform::ConsolePrint(console::kSeesAttack, me, observedId, target);
        return;
    }
    if (p.AttackMode()) {
        const uint16_t own = p.Target();
        if (own == observedId) {
            platform::ConsolePrint(console::kAlreadyAttackingIt, me, observedId);
            return;
        }
        sender.SendAttacking(observedId, me);
        platform::ConsolePrint(console::kAttackedWhileAttacking, me, observedId, own);
        return;
    }
    // Fight back: attack mode on, with the attacker as the target. The dead
    // do not fight back, and the two changes are made at once so that a
    // fatal hit landing meanwhile is not hidden behind them.
    observer.Change([&](Character& fighter) {
        if (!fighter.StartCounterAttack(observedId)) {
            return false;
        }
        sender.SendConfig(observedId, protocol::kConfigAttackOn);
        platform::ConsolePrint(console::kConfigSent, me, console::kCounterAttackConfig, observedId,
                               protocol::kConfigAttackOn);
        sender.SendAttacking(observedId, me);
        platform::ConsolePrint(console::kAttackToSent, me, observedId, me);
        return true;
    });
}

}  // namespace world
