/*
 * Formats console lines and writes them to standard output, either at once or through a detached
 * writer thread. A line goes from ConsolePrint to Emit, which offers it to the capture first, then
 * writes it directly while no background exists, or else appends it to a shared pending string.
 * The writer thread, ConsoleFlush and the exit handler all empty that string through WriteBatch.
 * Where both locks are held, writeLock is taken before queueLock.
 */
#include "platform/Console.h"

#include <unistd.h>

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

#include "platform/ConsoleCapture.h"

namespace platform {
namespace {

// Repeats write until every byte is out, since a pipe or terminal may take only part of them. An
// interrupted call is retried; any other error abandons the rest.
void WriteAll(const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, length);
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
    // Producers wait only when this much is waiting (a disk that stalls
    // for seconds); otherwise printing never waits for the output.
    static constexpr size_t kBacklog = 8 << 20;
    // The writer gathers lines this long before each write.
    static constexpr std::chrono::milliseconds kGather{2};

    // Guards pending, direct and linesQueued.
    std::mutex queueLock;
    std::condition_variable ready;
    std::condition_variable room;
    std::string pending;
    bool direct = false;  // at exit: write at once from then on
    uint64_t linesQueued = 0;
    // Held while a batch is taken and written, so batches go out in order.
    std::mutex writeLock;
};

std::atomic<Background*> background{nullptr};
// Lines written at once, without the background writer.
std::atomic<uint64_t> linesDirect{0};

void WriteBatch(Background& b, bool goDirect) {
    std::lock_guard<std::mutex> write(b.writeLock);
    std::string batch;
    {
        std::lock_guard<std::mutex> queue(b.queueLock);
        // Swapping under queueLock keeps the lock short: printing threads can append again while
        // this batch is being written.
        batch.swap(b.pending);
        b.direct = b.direct || goDirect;
    }
    b.room.notify_all();
    WriteAll(batch.data(), batch.size());
}

void WriterLoop(Background& b) {
    for (;;) {
        {
            std::unique_lock<std::mutex> queue(b.queueLock);
            b.ready.wait(queue, [&] { return !b.pending.empty(); });
        }
        // Sleeps without the lock so more lines can join the batch. A flush may empty pending
        // meanwhile; WriteBatch then writes nothing.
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
        WriteAll(bytes, length);
        return;
    }
    std::unique_lock<std::mutex> queue(b->queueLock);
    // The empty case lets a piece longer than the whole backlog through; it would otherwise wait
    // for ever. With 8388600 bytes pending, a 20-byte line waits, as 8388608 is the limit.
    b->room.wait(queue, [&] {
        return b->direct || b->pending.empty() ||
               b->pending.size() + length <= Background::kBacklog;
    });
    if (b->direct) {
        // Released before writeLock is taken, because WriteBatch locks in the opposite order and
        // the two could deadlock. Waiting for writeLock also puts this line after the final batch.
        queue.unlock();
        linesDirect.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> write(b->writeLock);
        WriteAll(bytes, length);
        return;
    }
    const bool wasEmpty = b->pending.empty();
    b->pending.append(bytes, length);
    ++b->linesQueued;
    queue.unlock();
    // The writer sleeps only while pending is empty, so only the first line added needs to wake
    // it.
    if (wasEmpty) {
        b->ready.notify_one();
    }
}

}  // namespace

void ConsoleWriteInBackground() {
    if (background.load() != nullptr) {
        return;
    }
    auto* b = new Background;
    std::thread(WriterLoop, std::ref(*b)).detach();
    // The release store pairs with Emit's acquire load, so a thread that sees the pointer also
    // sees the constructed object.
    background.store(b, std::memory_order_release);
    std::atexit(FlushAtExit);
}

void ConsoleFlush() {
    if (Background* b = background.load()) {
        WriteBatch(*b, false);
    }
}

void ConsolePrint(const char* format, ...) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (static_cast<size_t>(length) < sizeof line) {
        Emit(line, static_cast<size_t>(length));
        return;
    }
    // vsnprintf's length leaves out the terminating zero, hence the extra byte. A length of 511
    // still fits the array; 512 comes here.
    std::vector<char> longLine(static_cast<size_t>(length) + 1);
    // The first vsnprintf used up the argument list, so it is started afresh.
    va_start(arguments, format);
    vsnprintf(longLine.data(), longLine.size(), format, arguments);
    va_end(arguments);
    Emit(longLine.data(), static_cast<size_t>(length));
}

ConsoleLineCounts ConsoleCounts() {
    ConsoleLineCounts counts;
    counts.written = linesDirect.load(std::memory_order_relaxed);
    if (Background* b = background.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> queue(b->queueLock);
        counts.written += b->linesQueued;
    }
    return counts;
}

std::string EscapeControlBytes(const char* text, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so bytes from 0x80 up do not compare as negative and get escaped. Byte 0x1B
        // gives digits 1 and B.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xf];
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

}  // namespace platform
