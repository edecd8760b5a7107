#include "platform/display/Window.h"

#include <windows.h>

#include <imm.h>
#include <mmsystem.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/TextCodec.h"
#include "platform/display/InputDevices.h"
#include "platform/display/win32/NativeWindow.h"

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"GwaWindow";
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// Identifiers handed out for system windows, so that the interface keeps a
// number rather than a handle; counted from 1 (0 is "headless").
std::map<uint32_t, NativeWindow*>& Windows() {
    static std::map<uint32_t, NativeWindow*> windows;
    return windows;
}
uint32_t nextId = 1;
// Whether a non-headless application has opened the window system, so that
// message boxes show on the screen rather than on standard error.
bool videoStarted = false;

// The key's code in the standard layout: its scan code (set 1), with 0x80
// for the extended keys (the arrows, the right-hand Ctrl and Alt, ...).
// Windows reports the Pause key as Num Lock's code and Num Lock as an
// extended one; they are put back as the layout has them.
uint8_t KeyCode(WPARAM virtualKey, LPARAM flags) {
    const uint32_t scan = (static_cast<uint32_t>(flags) >> 16) & 0xFF;
    const bool extended = ((static_cast<uint32_t>(flags) >> 24) & 1) != 0;
    if (virtualKey == VK_PAUSE) {
        return 197;
    }
    if (virtualKey == VK_NUMLOCK) {
        return 69;
    }
    if (scan == 0) {
        return 0;
    }
    return static_cast<uint8_t>(scan | (extended ? 0x80 : 0));
}

void QueueTyped(NativeWindow* native, wchar_t unit) {
    Window* window = native->owner;
    if (IS_HIGH_SURROGATE(unit)) {
        native->highSurrogate = unit;
        return;
    }
    wchar_t pair[2] = {unit, 0};
    int length = 1;
    if (IS_LOW_SURROGATE(unit) && native->highSurrogate != 0) {
        pair[0] = native->highSurrogate;
        pair[1] = unit;
        length = 2;
    }
    native->highSurrogate = 0;
    // Control characters come as keys, not text.
    if (length == 1 && (unit < 0x20 || unit == 0x7F)) {
        return;
    }
    const std::string utf8 = WideToUtf8(pair, length);
    window->QueueTextInput({TextInputEvent::Commit, Utf8ToCp932(utf8.data(), utf8.size())});
}

// The composition string of one kind (GCS_COMPSTR or GCS_RESULTSTR), UTF-8.
bool CompositionText(HWND handle, DWORD kind, std::string* text) {
    HIMC context = ImmGetContext(handle);
    if (context == nullptr) {
        return false;
    }
    const LONG bytes = ImmGetCompositionStringW(context, kind, nullptr, 0);
    bool ok = false;
    if (bytes >= 0) {
        std::wstring wide(static_cast<size_t>(bytes) / sizeof(wchar_t), L'\0');
        if (bytes > 0) {
            ImmGetCompositionStringW(context, kind, wide.data(), static_cast<DWORD>(bytes));
        }
        *text = WideToUtf8(wide.data(), static_cast<int>(wide.size()));
        ok = true;
    }
    ImmReleaseContext(handle, context);
    return ok;
}

void ReleaseEverything(NativeWindow* native) {
    std::memset(native->keys, 0, sizeof native->keys);
    std::memset(native->buttons, 0, sizeof native->buttons);
    std::memset(native->keysPressed, 0, sizeof native->keysPressed);
    std::memset(native->buttonsPressed, 0, sizeof native->buttonsPressed);
}

void SetButton(NativeWindow* native, int button, bool down, LPARAM where) {
    if (down && native->buttons[button] == 0) {
        native->buttonsPressed[button] = 0x80;
    }
    native->buttons[button] = down ? 0x80 : 0;
    native->pointerX = GET_X_LPARAM(where);
    native->pointerY = GET_Y_LPARAM(where);
}

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window keeps its NativeWindow in its user data, as a number: the
    // system's way of tying state to a window.
    auto* native = reinterpret_cast<NativeWindow*>(  // NOLINT(performance-no-int-to-ptr)
        GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (native == nullptr) {
        return DefWindowProcW(handle, message, wParam, lParam);
    }
    Window* window = native->owner;
    switch (message) {
        case WM_CLOSE:
            native->closeAsked = true;
            return 0;
        case WM_SETFOCUS:
            native->focused = true;
            return 0;
        case WM_KILLFOCUS:
            native->focused = false;
            ReleaseEverything(native);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (const uint8_t code = KeyCode(wParam, lParam); code != 0) {
                // Bit 30: the key was already down (a repeat).
                if ((lParam & (1L << 30)) == 0 || native->keys[code] == 0) {
                    native->keysPressed[code] = 0x80;
                }
                native->keys[code] = 0x80;
            }
            if (native->textInput && wParam == VK_BACK) {
                window->QueueTextInput({TextInputEvent::Backspace, {}});
            } else if (native->textInput && wParam == VK_RETURN) {
                window->QueueTextInput({TextInputEvent::Enter, {}});
            }
            // Alt and F10 would open the (absent) window menu and stop the
            // game until pressed again; Alt+F4 still closes the window.
            if (message == WM_SYSKEYDOWN && wParam != VK_F4) {
                return 0;
            }
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (const uint8_t code = KeyCode(wParam, lParam); code != 0) {
                native->keys[code] = 0;
            }
            if (message == WM_SYSKEYUP) {
                return 0;
            }
            break;
        case WM_CHAR:
            if (native->textInput) {
                QueueTyped(native, static_cast<wchar_t>(wParam));
            }
            return 0;
        case WM_SYSCHAR:
            return 0;
        case WM_IME_SETCONTEXT:
            // The game draws the composition in its own chat line.
            lParam &= ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW);
            return DefWindowProcW(handle, message, wParam, lParam);
        case WM_IME_STARTCOMPOSITION:
            native->composing = true;
            return 0;
        case WM_IME_COMPOSITION: {
            // The whole composition each time, and a result as text typed;
            // nothing is left for WM_IME_CHAR.
            std::string text;
            if (native->textInput && (lParam & GCS_RESULTSTR) != 0 &&
                CompositionText(handle, GCS_RESULTSTR, &text)) {
                // The committed text ends the composition, as typing does.
                native->composing = false;
                if (!text.empty()) {
                    window->QueueTextInput(
                        {TextInputEvent::Commit, Utf8ToCp932(text.data(), text.size())});
                }
            }
            if (native->textInput && (lParam & GCS_COMPSTR) != 0 &&
                CompositionText(handle, GCS_COMPSTR, &text)) {
                native->composing = true;
                window->ReceiveComposition(text.data(), text.size(), 0, -1);
            }
            return 0;
        }
        case WM_IME_ENDCOMPOSITION:
            if (native->composing && native->textInput) {
                window->ReceiveComposition("", 0, 0, -1);
            }
            native->composing = false;
            return 0;
        case WM_IME_CHAR:
            return 0;
        case WM_MOUSEMOVE:
            native->pointerX = GET_X_LPARAM(lParam);
            native->pointerY = GET_Y_LPARAM(lParam);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            SetButton(native, 0, message != WM_LBUTTONUP, lParam);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
            SetButton(native, 1, message != WM_RBUTTONUP, lParam);
            return 0;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
            SetButton(native, 2, message != WM_MBUTTONUP, lParam);
            return 0;
        case WM_MOUSEWHEEL:
            native->wheelUnits += GET_WHEEL_DELTA_WPARAM(wParam);
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(native->cursorShown ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            // The next frame draws the picture; what is around it is black.
            PAINTSTRUCT paint;
            HDC context = BeginPaint(handle, &paint);
            FillRect(context, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(handle, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        // The program's own icon (resource 1) where it has one.
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
        if (windowClass.hIcon == nullptr) {
            windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        }
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = nullptr;
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

NativeWindow* FindNativeWindow(uint32_t nativeId) {
    auto found = Windows().find(nativeId);
    return found != Windows().end() ? found->second : nullptr;
}

PicturePlace PlacePicture(HWND handle) {
    RECT client{};
    GetClientRect(handle, &client);
    return PlacePicture(client.right - client.left, client.bottom - client.top);
}

Application::Application(const DisplayOptions& options) : options_(options) {}

Application* Application::Create(const DisplayOptions& options) {
    auto* application = new Application(options);
    if (!options.headless) {
        // The picture is drawn in pixels of the screen, not enlarged by the
        // desktop's text scaling.
        SetProcessDPIAware();
        // Sleeps and waits of a millisecond or two last that long, not the
        // system's usual 15.6 ms tick, so the frames keep their pace.
        timeBeginPeriod(1);
        application->video_ = RegisterWindowClass();
        videoStarted = application->video_;
    } else {
        HeadlessInput::Reset();
    }
    return application;
}

Application::~Application() {
    if (!options_.headless) {
        timeEndPeriod(1);
    }
}

Window::Window(Application* application, uint32_t nativeId)
    : application_(application), nativeId_(nativeId) {}

Window* Window::Create(Application* application, const char* title) {
    if (application == nullptr) {
        return nullptr;
    }
    uint32_t id = 0;
    NativeWindow* native = nullptr;
    if (application->HasVideo()) {
        const DisplayOptions& options = application->Options();
        native = new NativeWindow;
        native->windowed = options.windowed;
        native->scale = options.scale;
        const std::wstring wideTitle = Cp932ToWide(title, std::strlen(title));
        // Made hidden and sized when the screen takes it over.
        const DWORD style = options.windowed
                                ? (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)
                                : WS_POPUP;
        HWND handle =
            CreateWindowExW(0, kClassName, wideTitle.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                            kPictureWidth * options.scale, kPictureHeight * options.scale, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (handle == nullptr) {
            delete native;
            return nullptr;
        }
        native->handle = handle;
        id = nextId++;
        Windows()[id] = native;
    }
    auto* window = new Window(application, id);
    if (native != nullptr) {
        native->owner = window;
        SetWindowLongPtrW(native->handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
        // Until the chat line asks for it, keys are keys, not input for the
        // input method.
        ImmAssociateContextEx(native->handle, nullptr, 0);
    }
    return window;
}

Window::~Window() {
    if (NativeWindow* native = FindNativeWindow(nativeId_)) {
        SetWindowLongPtrW(native->handle, GWLP_USERDATA, 0);
        DestroyWindow(native->handle);
        Windows().erase(nativeId_);
        delete native;
    }
}

WindowEvent Window::PumpOneEvent() {
    NativeWindow* native = FindNativeWindow(nativeId_);
    if (native == nullptr) {
        return PumpHeadlessEvent();
    }
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        return WindowEvent::None;
    }
    if (message.message == WM_QUIT) {
        return WindowEvent::Quit;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (native->closeAsked) {
        native->closeAsked = false;
        return WindowEvent::Quit;
    }
    return WindowEvent::Handled;
}

bool Window::HasFocus() const {
    const NativeWindow* native = FindNativeWindow(nativeId_);
    if (native == nullptr) {
        return HeadlessInput::HasFocus();
    }
    return GetFocus() == native->handle;
}

void Window::ShowSystemCursor(bool show) {
    if (NativeWindow* native = FindNativeWindow(nativeId_)) {
        native->cursorShown = show;
        POINT where;
        RECT client;
        // The cursor changes at once when it is over the window, not at the
        // next motion.
        if (GetCursorPos(&where) && ScreenToClient(native->handle, &where) &&
            GetClientRect(native->handle, &client) && PtInRect(&client, where)) {
            SetCursor(show ? LoadCursorA(nullptr, IDC_ARROW) : nullptr);
        }
    }
}

int32_t Window::TakeWheel() {
    NativeWindow* native = FindNativeWindow(nativeId_);
    if (native == nullptr) {
        wheel_ = 0;
        return HeadlessInput::TakeWheel();
    }
    // Whole notches; a part of one (a smooth wheel) waits for the rest.
    const int32_t notches = native->wheelUnits / WHEEL_DELTA;
    native->wheelUnits -= notches * WHEEL_DELTA;
    return notches;
}

void Window::StartTextInput() {
    textInput_ = true;
    if (NativeWindow* native = FindNativeWindow(nativeId_)) {
        native->textInput = true;
        ImmAssociateContextEx(native->handle, nullptr, IACE_DEFAULT);
    }
}

void Window::StopTextInput() {
    textInput_ = false;
    if (NativeWindow* native = FindNativeWindow(nativeId_)) {
        native->textInput = false;
        if (HIMC context = ImmGetContext(native->handle)) {
            ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
            ImmReleaseContext(native->handle, context);
        }
        ImmAssociateContextEx(native->handle, nullptr, 0);
    }
}

void ShowMessageBox(Window* owner, const char* text, const char* caption) {
    const NativeWindow* native = owner != nullptr ? FindNativeWindow(owner->NativeId()) : nullptr;
    const bool onDisplay = videoStarted && (owner == nullptr || native != nullptr);
    if (onDisplay) {
        const std::wstring message = Cp932ToWide(text, std::strlen(text));
        const std::wstring title = Cp932ToWide(caption, std::strlen(caption));
        if (MessageBoxW(native != nullptr ? native->handle : nullptr, message.c_str(),
                        title.c_str(), MB_OK | MB_SETFOREGROUND | MB_TOPMOST) != 0) {
            return;
        }
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace platform
