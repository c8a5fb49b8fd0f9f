#pragma once
// What waits for an animation player to finish a clip: mechanisms (order
// 10) and hit targets (order 20) enter themselves in their table's
// animation-finished list under the player they listen to.
class AnimFinishedNotificationTarget {
public:
    virtual ~AnimFinishedNotificationTarget() = default;
    virtual bool NeedAnimNotification() = 0;
    virtual void AnimFinished(bool finished) = 0;
};
