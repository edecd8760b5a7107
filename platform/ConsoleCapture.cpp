#include "platform/ConsoleCapture.h"

#include <atomic>
#include <cassert>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> capturing{false};
// Never freed: a thread still printing at exit may reach it.
std::mutex& CaptureLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::string& Captured() {
    static auto* captured = new std::string;
    return *captured;
}

}  // namespace

ConsoleCapture::ConsoleCapture() {
    std::lock_guard<std::mutex> hold(CaptureLock());
    assert(!capturing.load());
    Captured().clear();
    capturing.store(true, std::memory_order_release);
}

ConsoleCapture::~ConsoleCapture() {
    std::lock_guard<std::mutex> hold(CaptureLock());
    capturing.store(false, std::memory_order_release);
    Captured().clear();
}

std::string ConsoleCapture::Take() {
    std::lock_guard<std::mutex> hold(CaptureLock());
    std::string taken;
    taken.swap(Captured());
    return taken;
}

bool CaptureConsoleLine(const char* bytes, size_t length) {
    if (!capturing.load(std::memory_order_acquire)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(CaptureLock());
    // The capture may have ended while this thread waited for the lock.
    if (!capturing.load(std::memory_order_relaxed)) {
        return false;
    }
    Captured().append(bytes, length);
    return true;
}

}  // namespace platform
