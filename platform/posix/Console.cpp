#include "platform/Console.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"

namespace platform {
namespace {

// Where the lines go. Never freed, as the backlog below.
struct Output {
    // Held for every write, so that a reopen never meets one.
    std::mutex lock;
    int descriptor = STDOUT_FILENO;
    std::string path;  // empty: standard output
};
Output output;
std::atomic<bool> reopenAsked{false};
std::atomic<bool> loggingToFile{false};
std::atomic<ConsoleLevel> level{ConsoleLevel::All};

void OnHangUp(int) {
    reopenAsked.store(true);
}

int OpenLog(const char* path) {
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void ReopenIfAsked() {
    if (output.path.empty() || !reopenAsked.exchange(false)) {
        return;
    }
    const int reopened = OpenLog(output.path.c_str());
    // Unable to open it again, the console goes on into the old file.
    if (reopened >= 0) {
        close(output.descriptor);
        output.descriptor = reopened;
    }
}

void WriteOut(const char* bytes, size_t length) {
    std::lock_guard<std::mutex> hold(output.lock);
    ReopenIfAsked();
    while (length > 0) {
        const ssize_t written = write(output.descriptor, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// Lines waiting for the writer thread. Never freed: threads still running
// while the process exits may print, and an exit handler writes what waits.
struct Background {
    // The writer gathers lines this long before each write.
    static constexpr std::chrono::milliseconds kGather{2};
    // How long the writer sleeps without lines, when the console is a file,
    // before it looks whether a reopen was asked for, so that a moved log
    // file is let go soon.
    static constexpr std::chrono::seconds kIdleLook{1};

    std::mutex queueLock;
    std::condition_variable ready;
    std::string pending;
    unsigned dropped = 0;  // lines dropped since pending began
    uint64_t linesQueued = 0;
    uint64_t linesDropped = 0;
    bool direct = false;  // at exit: write at once from then on
    // Held while a batch is taken and written, so batches go out in order.
    std::mutex writeLock;
};

std::atomic<Background*> background{nullptr};
// Lines written at once, without the background writer.
std::atomic<uint64_t> linesDirect{0};

void WriteBatch(Background& b, bool goDirect) {
    std::lock_guard<std::mutex> write(b.writeLock);
    std::string batch;
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> queue(b.queueLock);
        batch.swap(b.pending);
        dropped = b.dropped;
        b.dropped = 0;
        b.direct = b.direct || goDirect;
    }
    WriteOut(batch.data(), batch.size());
    if (dropped > 0) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "console: %u lines dropped\n", dropped);
        WriteOut(line, static_cast<size_t>(length));
    }
}

void WriterLoop(Background& b) {
    for (;;) {
        {
            std::unique_lock<std::mutex> queue(b.queueLock);
            const auto hasLines = [&] { return !b.pending.empty(); };
            if (!loggingToFile.load()) {
                b.ready.wait(queue, hasLines);
            } else if (!b.ready.wait_for(queue, Background::kIdleLook, hasLines)) {
                queue.unlock();
                std::lock_guard<std::mutex> hold(output.lock);
                ReopenIfAsked();
                continue;
            }
        }
        std::this_thread::sleep_for(Background::kGather);
        WriteBatch(b, false);
    }
}

void FlushAtExit() {
    if (Background* b = background.load()) {
        WriteBatch(*b, true);
    }
}

void Emit(const char* bytes, size_t length) {
    if (CaptureConsoleLine(bytes, length)) {
        return;
    }
    Background* b = background.load(std::memory_order_acquire);
    if (b == nullptr) {
        linesDirect.fetch_add(1, std::memory_order_relaxed);
        WriteOut(bytes, length);
        return;
    }
    std::unique_lock<std::mutex> queue(b->queueLock);
    if (b->direct) {
        queue.unlock();
        linesDirect.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> write(b->writeLock);
        WriteOut(bytes, length);
        return;
    }
    // Full: the line is dropped rather than the printing thread held.
    if (!b->pending.empty() && b->pending.size() + length > kConsoleBacklog) {
        ++b->dropped;
        ++b->linesDropped;
        return;
    }
    const bool wasEmpty = b->pending.empty();
    b->pending.append(bytes, length);
    ++b->linesQueued;
    queue.unlock();
    if (wasEmpty) {
        b->ready.notify_one();
    }
}

void Format(const char* format, va_list arguments) {
    char line[512];
    va_list again;
    va_copy(again, arguments);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof line) {
        va_end(again);
        Emit(line, static_cast<size_t>(length));
        return;
    }
    std::vector<char> longLine(static_cast<size_t>(length) + 1);
    vsnprintf(longLine.data(), longLine.size(), format, again);
    va_end(again);
    Emit(longLine.data(), static_cast<size_t>(length));
}

// The calling thread's limit (ConsoleLimitThisThread): the lines of its
// current second, those not shown in it, and the line for them.
struct ThreadLimit {
    static constexpr uint32_t kWindowMs = 1000;

    bool on = false;
    std::string label;
    uint32_t perSecond = 0;
    uint32_t windowStart = 0;
    uint32_t shown = 0;
    uint32_t hidden = 0;

    ~ThreadLimit() { TellHidden(); }

    void TellHidden() {
        if (hidden == 0) {
            return;
        }
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%s %u line%s not shown\n",
                                         label.c_str(), hidden, hidden == 1 ? "" : "s");
        if (length > 0) {
            Emit(line, std::min(static_cast<size_t>(length), sizeof line - 1));
        }
        hidden = 0;
    }

    // Whether the thread's next line may be written.
    bool Allows() {
        if (!on) {
            return true;
        }
        const uint32_t now = NowMs();
        if (now - windowStart >= kWindowMs) {
            TellHidden();
            windowStart = now;
            shown = 0;
        }
        if (shown < perSecond) {
            ++shown;
            return true;
        }
        ++hidden;
        return false;
    }
};
thread_local ThreadLimit threadLimit;

}  // namespace

void ConsoleLimitThisThread(const std::string& label, uint32_t linesPerSecond) {
    threadLimit.TellHidden();
    threadLimit.on = true;
    threadLimit.label = label;
    threadLimit.perSecond = linesPerSecond;
    threadLimit.windowStart = NowMs();
    threadLimit.shown = 0;
}

void ConsoleSetLevel(ConsoleLevel newLevel) {
    level.store(newLevel);
}

bool ConsoleLogToFile(const char* path) {
    const int descriptor = OpenLog(path);
    if (descriptor < 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(output.lock);
        if (output.descriptor != STDOUT_FILENO) {
            close(output.descriptor);
        }
        output.descriptor = descriptor;
        output.path = path;
    }
    loggingToFile.store(true);
    struct sigaction action {};
    action.sa_handler = OnHangUp;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    return true;
}

void ConsoleWriteInBackground() {
    if (background.load() != nullptr) {
        return;
    }
    auto* b = new Background;
    std::thread(WriterLoop, std::ref(*b)).detach();
    background.store(b, std::memory_order_release);
    std::atexit(FlushAtExit);
}

void ConsoleFlush() {
    if (Background* b = background.load()) {
        WriteBatch(*b, false);
    }
}

ConsoleLineCounts ConsoleCounts() {
    ConsoleLineCounts counts;
    counts.written = linesDirect.load(std::memory_order_relaxed);
    if (Background* b = background.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> queue(b->queueLock);
        counts.written += b->linesQueued;
        counts.dropped = b->linesDropped;
    }
    return counts;
}

void ConsolePrint(const char* format, ...) {
    if (level.load(std::memory_order_relaxed) != ConsoleLevel::All || !threadLimit.Allows()) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
}

void ConsoleEvent(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
}

namespace {

void AppendEscaped(unsigned char byte, std::string& escaped) {
    static const char kHex[] = "0123456789ABCDEF";
    escaped += "\\x";
    escaped += kHex[byte >> 4];
    escaped += kHex[byte & 0xf];
}

bool IsControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// The length of the valid UTF-8 character that starts at text[at] (the
// shortest form only, no surrogates, nothing past U+10FFFF), or 0.
size_t Utf8Length(const unsigned char* text, size_t length, size_t at) {
    const unsigned char lead = text[at];
    size_t count = 0;
    unsigned char low = 0x80;  // the second byte's range
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + count > length || text[at + 1] < low || text[at + 1] > high) {
        return 0;
    }
    for (size_t i = 2; i < count; ++i) {
        if (text[at + i] < 0x80 || text[at + i] > 0xBF) {
            return 0;
        }
    }
    return count;
}

}  // namespace

std::string EscapeControlBytes(const char* text, size_t length) {
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (IsControlByte(byte)) {
            AppendEscaped(byte, escaped);
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

std::string EscapeText(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length;) {
        const size_t count = Utf8Length(bytes, length, i);
        // U+0080 to U+009F: C2 80 to C2 9F.
        const bool c1 = count == 2 && bytes[i] == 0xC2 && bytes[i + 1] <= 0x9F;
        if (count == 0 || c1 || (count == 1 && IsControlByte(bytes[i]))) {
            const size_t bad = c1 ? 2 : 1;
            for (size_t j = 0; j < bad; ++j) {
                AppendEscaped(bytes[i + j], escaped);
            }
            i += bad;
            continue;
        }
        escaped.append(text + i, count);
        i += count;
    }
    return escaped;
}

}  // namespace platform
