#include "platform/Console.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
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

// How code page 932 text is written (ConsoleSetEncoding). Never freed.
struct Encoding {
    // Held for every conversion, which uses the one converter.
    std::mutex lock;
    std::atomic<bool> converts{false};
    iconv_t converter{};
    std::string name = "CP932";
    bool intoUtf8 = false;
};
Encoding encoding;

void AppendEscaped(unsigned char byte, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool IsTrailByte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// One code page 932 character (one or two bytes) converted and appended;
// false, nothing appended, when it does not convert, or would become a
// control character of U+0080 to U+009F, which some terminals obey.
bool AppendCharacter(const unsigned char* character, size_t length, std::string& out) {
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(character));
    size_t inLeft = length;
    char buffer[16];
    char* to = buffer;
    size_t outLeft = sizeof buffer;
    const size_t done = iconv(encoding.converter, &in, &inLeft, &to, &outLeft);
    iconv(encoding.converter, nullptr, nullptr, nullptr, nullptr);
    const auto produced = static_cast<size_t>(to - buffer);
    if (done == static_cast<size_t>(-1) || inLeft != 0 || produced == 0) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    if (encoding.intoUtf8 && produced == 2 && bytes[0] == 0xC2 && bytes[1] <= 0x9F) {
        return false;
    }
    out.append(buffer, produced);
    return true;
}

// Appends the text converted; the caller holds encoding.lock, and the
// console converts.
void AppendConverted(const char* text, size_t length, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const unsigned char byte = bytes[i];
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        size_t count = 0;
        if (byte >= 0xA1 && byte <= 0xDF) {
            count = 1;  // a half-width katakana
        } else if (IsLeadByte(byte) && i + 1 < length && IsTrailByte(bytes[i + 1])) {
            count = 2;
        }
        if (count > 0 && AppendCharacter(bytes + i, count, out)) {
            i += count;
        } else {
            AppendEscaped(byte, out);
            ++i;
        }
    }
}

bool HasHighByte(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return true;
        }
    }
    return false;
}

// The bytes as the console writes them: `asIs` lists the pieces (offset and
// length, in order) that are written unconverted. False when everything is
// written as it is, with `out` left alone.
bool Encode(const char* bytes, size_t length, const std::vector<std::pair<size_t, size_t>>& asIs,
            std::string& out) {
    if (!encoding.converts.load(std::memory_order_acquire) || !HasHighByte(bytes, length)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(encoding.lock);
    out.reserve(length + length / 2);
    size_t at = 0;
    const auto convert = [&](size_t end) {
        if (HasHighByte(bytes + at, end - at)) {
            AppendConverted(bytes + at, end - at, out);
        } else {
            out.append(bytes + at, end - at);
        }
        at = end;
    };
    for (const auto& [offset, size] : asIs) {
        convert(offset);
        out.append(bytes + offset, size);
        at = offset + size;
    }
    convert(length);
    return true;
}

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

// Writes the bytes as the console's encoding asks (see Encode).
void WriteEncoded(const char* bytes, size_t length,
                  const std::vector<std::pair<size_t, size_t>>& asIs = {}) {
    std::string encoded;
    if (Encode(bytes, length, asIs, encoded)) {
        WriteOut(encoded.data(), encoded.size());
    } else {
        WriteOut(bytes, length);
    }
}

// One line written at once. The list of pieces is built only for a line in
// the console's encoding: a line printed allocates nothing otherwise.
void WriteLine(const char* bytes, size_t length, bool asIs) {
    if (asIs) {
        WriteEncoded(bytes, length, {{0, length}});
    } else {
        WriteEncoded(bytes, length);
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
    // The pieces of pending already in the console's encoding.
    std::vector<std::pair<size_t, size_t>> pendingAsIs;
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
    std::vector<std::pair<size_t, size_t>> asIs;
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> queue(b.queueLock);
        batch.swap(b.pending);
        asIs.swap(b.pendingAsIs);
        dropped = b.dropped;
        b.dropped = 0;
        b.direct = b.direct || goDirect;
    }
    WriteEncoded(batch.data(), batch.size(), asIs);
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

// asIs: the bytes are in the console's encoding already.
void Emit(const char* bytes, size_t length, bool asIs = false) {
    if (CaptureConsoleLine(bytes, length)) {
        return;
    }
    Background* b = background.load(std::memory_order_acquire);
    if (b == nullptr) {
        linesDirect.fetch_add(1, std::memory_order_relaxed);
        WriteLine(bytes, length, asIs);
        return;
    }
    std::unique_lock<std::mutex> queue(b->queueLock);
    if (b->direct) {
        queue.unlock();
        linesDirect.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard<std::mutex> write(b->writeLock);
        WriteLine(bytes, length, asIs);
        return;
    }
    // Full: the line is dropped rather than the printing thread held.
    if (!b->pending.empty() && b->pending.size() + length > kConsoleBacklog) {
        ++b->dropped;
        ++b->linesDropped;
        return;
    }
    const bool wasEmpty = b->pending.empty();
    if (asIs) {
        b->pendingAsIs.emplace_back(b->pending.size(), length);
    }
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

bool ConsoleSetEncoding(ConsoleEncoding chosen) {
    std::lock_guard<std::mutex> hold(encoding.lock);
    if (encoding.converts.exchange(false)) {
        iconv_close(encoding.converter);
    }
    encoding.name = "CP932";
    if (chosen == ConsoleEncoding::Cp932) {
        return true;
    }
    // The locale's encoding, read with the locale taken from the environment
    // for a moment only: the server's own text handling stays in the C one.
    std::string name;
    if (const char* current = std::setlocale(LC_CTYPE, nullptr)) {
        const std::string before = current;
        if (std::setlocale(LC_CTYPE, "") != nullptr) {
            name = nl_langinfo(CODESET);
        }
        std::setlocale(LC_CTYPE, before.c_str());
    }
    // No locale (the C one, as under many service managers) says only
    // ASCII: UTF-8 then, what terminals and journals show.
    if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII") {
        name = "UTF-8";
    }
    for (const char* same : {"CP932", "SHIFT_JIS", "SJIS", "WINDOWS-31J", "MS_KANJI"}) {
        if (strcasecmp(name.c_str(), same) == 0) {
            return true;
        }
    }
    const iconv_t converter = iconv_open(name.c_str(), "CP932");
    // iconv_open reports failure as (iconv_t)-1, an integer made a pointer.
    if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return false;
    }
    encoding.converter = converter;
    encoding.name = name;
    encoding.intoUtf8 =
        strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
    encoding.converts.store(true, std::memory_order_release);
    return true;
}

std::string ConsoleEncodingName() {
    std::lock_guard<std::mutex> hold(encoding.lock);
    return encoding.name;
}

std::string ConsoleEncode(const char* text, size_t length) {
    std::string encoded;
    if (!Encode(text, length, {}, encoded)) {
        encoded.assign(text, length);
    }
    return encoded;
}

void ConsoleEventAsIs(const std::string& line) {
    Emit(line.data(), line.size(), true);
}

namespace {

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

bool CutEscapedText(std::string& text, size_t limit) {
    if (text.size() <= limit) {
        return true;
    }
    // An escape begins at a backslash, a UTF-8 character at a byte that is
    // not 10xxxxxx.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    const size_t escape = text.rfind("\\x", end);
    if (escape != std::string::npos && escape + 4 > end && escape + 4 <= text.size()) {
        end = escape;
    }
    text.resize(end);
    return false;
}

}  // namespace platform
