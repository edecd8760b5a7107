/*
 * Gives Graphics and Input bodies that do no work: arguments are ignored, nothing is stored and no
 * output argument is written. Apart from SetWindow, the Graphics calls with a bool result answer
 * false, which sends callers down their failure paths. On the Input side Setup answers false, but
 * the reads and mouse getters answer true, so their callers must initialise the outputs
 * themselves.
 */
#include "client/display/Graphics.h"
#include "client/display/Input.h"

// Placeholder bodies so that callers can build against the headers.
namespace {
// Lives at file level because GetSurfaceDescription returns a reference, which has to outlive the
// call.
SurfaceDescription description;
}
Graphics::Graphics() {}
Graphics::~Graphics() {}
bool Graphics::SetWindow(platform::Application*, platform::Window*) {
    return true;
}
platform::Application* Graphics::GetInstanceHandle() {
    return nullptr;
}
// Null even after SetWindow, which keeps neither pointer. ChatInput tests for null and then skips
// its text input calls.
platform::Window* Graphics::GetWindowHandle() {
    return nullptr;
}
void Graphics::ResetLayer() {}
bool Graphics::Initialize() {
    return false;
}
bool Graphics::ReleaseAll() {
    return false;
}
bool Graphics::SetPresentMethod(int32_t) {
    return false;
}
bool Graphics::Present() {
    return false;
}
bool Graphics::Clear(SurfaceHandle) {
    return false;
}
bool Graphics::Blit(int32_t, int32_t, SurfaceHandle, const Rect*, SurfaceHandle, uint8_t) {
    return false;
}
bool Graphics::FillSurface(SurfaceHandle, uint8_t) {
    return false;
}
// On false no surface is locked, so a caller must not go on to read pixels through the
// description.
bool Graphics::LockSurface(uint32_t) {
    return false;
}
bool Graphics::UnlockSurface(uint32_t) {
    return false;
}
const SurfaceDescription& Graphics::GetSurfaceDescription() {
    return description;
}
bool Graphics::CreateSurface(uint32_t, int32_t, int32_t) {
    return false;
}
bool Graphics::ReleaseSurface(SurfaceHandle) {
    return false;
}
bool Graphics::FindFreeSurfaceSlot(uint32_t*) {
    return false;
}
bool Graphics::FindFreePaletteSlot(uint32_t*) {
    return false;
}
// Agrees with FindFreeSurfaceSlot: both answers describe a table without a free slot.
bool Graphics::IsSurfaceSlotFree(uint32_t) {
    return false;
}
bool Graphics::IsPaletteSlotFree(uint32_t) {
    return false;
}
bool Graphics::SlotToHandle(uint32_t, SurfaceHandle*) {
    return false;
}
bool Graphics::HandleToSlot(SurfaceHandle, uint32_t*) {
    return false;
}
// The context pointer is not set. A caller has to stop on false, as the text helpers do, and owes
// no ReleaseSurfaceDC.
bool Graphics::GetSurfaceDC(uint32_t, platform::DeviceContext**) {
    return false;
}
bool Graphics::ReleaseSurfaceDC(uint32_t, platform::DeviceContext*) {
    return false;
}
bool Graphics::GetSurfaceSize(uint32_t, int32_t*, int32_t*) {
    return false;
}
bool Graphics::CreateScreenPalette(uint32_t*, const char*) {
    return false;
}
bool Graphics::ApplyColorTable(uint32_t) {
    return false;
}
bool Graphics::LoadBitmap(SurfaceHandle*, const char*) {
    return false;
}
bool Graphics::LoadBitmapSized(SurfaceHandle*, const char*, uint16_t*, uint16_t*) {
    return false;
}
bool Graphics::LoadBitmapRegion(SurfaceHandle*, const char*, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
bool Graphics::CreateBlankSurface(SurfaceHandle*, int32_t, int32_t) {
    return false;
}
bool Graphics::DuplicateSurface(uint32_t, uint32_t, SurfaceHandle*) {
    return false;
}
bool Graphics::DuplicateSurface(SurfaceHandle, SurfaceHandle*) {
    return false;
}
// False here and from LoadBitmapSized is the pair of answers that makes the StatusPanel
// constructor report its bitmap as missing.
bool Graphics::ReadBitmapSize(const char*, int32_t*, int32_t*) {
    return false;
}
bool Graphics::SetColorKey(SurfaceHandle, uint8_t) {
    return false;
}
bool Graphics::GetColorKey(SurfaceHandle, uint8_t*) {
    return false;
}
bool Graphics::LoadScreenPalette(const char*) {
    return false;
}
bool Graphics::ReleasePalette(uint32_t) {
    return false;
}
bool Graphics::DrawText(SurfaceHandle, int32_t, int32_t, const char*) {
    return false;
}
// False ends the loop in ChatInput::ScrollOffset at once, leaving the offset at 0.
bool Graphics::MeasureText(const char*, TextSize*) {
    return false;
}
bool Graphics::SaveScreenshot(const char*) {
    return false;
}

Input::Input() {}
Input::~Input() {}
void Input::ResetInputState() {}
bool Input::Setup() {
    return false;
}
void Input::Shutdown() {}
// The arrays keep what they held before the call, so only a caller that cleared them sees no key
// down.
bool Input::ReadKeyboard(uint8_t*, uint8_t*, uint8_t*) {
    return true;
}
bool Input::ReadMouse(uint8_t*, uint8_t*, uint8_t*) {
    return true;
}
bool Input::GetMousePosition(int32_t*, int32_t*) {
    return true;
}
bool Input::GetMouseState(uint8_t*, uint8_t*, uint8_t*, int32_t*, int32_t*) {
    return true;
}
