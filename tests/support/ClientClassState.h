#pragma once

// The client's class-wide state lives once per process; tests start every
// case from none of it.

#include "client/characters/Player.h"
#include "client/characters/SpriteSet.h"
#include "client/characters/ViewPoint.h"
#include "client/display/Graphics.h"
#include "client/display/Input.h"
#include "platform/display/InputDevices.h"

namespace testsupport {

inline void ResetClientClassState() {
    platform::HeadlessInput::Reset();
    client::Input::ResetInputState();
    client::Graphics::ResetLayer();
    client::SpriteSet::ResetSheets();
    client::ViewPoint::ResetViewPoint();
    client::Player::ResetChatLines();
}

}  // namespace testsupport
