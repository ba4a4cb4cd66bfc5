// The tool's small owners: every handle, key, socket, DC, GDI object and iconv descriptor the
// tool takes is released by one of these, in reverse order, on every path out of a scope.
// Windows are the one exception: the application window goes with its object
// (ui/application.cpp), the main window is destroyed by start-up once its loop has ended, and
// a control goes with the window it sits in; a window's own state goes with its WM_NCDESTROY.
// Nothing else releases a system resource by hand.
//
// The portable part (ScopeExit, UniqueResource, AddrInfo, SocketHandle, and FileDescriptor
// and IconvHandle off Windows) builds everywhere; the Win32 part only on Windows, so portable
// code may include this header without pulling <windows.h> in elsewhere.
#pragma once

#include <utility>

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <iconv.h>
#include <netdb.h>
#include <unistd.h>
#endif

namespace autoreg {

// Runs a function when the scope ends. The one scope guard of the tool.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

// Sole owner of one resource; Traits gives its type, its "none" value and how it is freed.
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;
  UniqueResource() = default;
  explicit UniqueResource(Type h) : h_(h) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& o) noexcept : h_(o.release()) {}
  UniqueResource& operator=(UniqueResource&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  Type get() const { return h_; }
  explicit operator bool() const { return h_ != Traits::None(); }
  // For the calls that hand a resource back through a pointer.
  Type* put() {
    reset();
    return &h_;
  }
  Type release() { return std::exchange(h_, Traits::None()); }
  void reset(Type h = Traits::None()) {
    if (h_ != Traits::None()) Traits::Free(h_);
    h_ = h;
  }
  // Frees now and reports whether the system accepted it, for the handles whose closing
  // can itself fail (a file whose last bytes are written at close).
  bool Close() {
    if (h_ == Traits::None()) return true;
    return Traits::Free(std::exchange(h_, Traits::None()));
  }

 private:
  Type h_ = Traits::None();
};

struct AddrInfoTraits {
  using Type = addrinfo*;
  static Type None() { return nullptr; }
  static bool Free(Type h) {
    freeaddrinfo(h);
    return true;
  }
};
// What getaddrinfo found.
using AddrInfo = UniqueResource<AddrInfoTraits>;

#ifdef _WIN32

struct SocketTraits {
  using Type = SOCKET;
  static Type None() { return INVALID_SOCKET; }
  static bool Free(Type h) { return closesocket(h) == 0; }
};

struct FileHandleTraits {  // CreateFile and friends say "none" with INVALID_HANDLE_VALUE
  using Type = HANDLE;
  static Type None() { return INVALID_HANDLE_VALUE; }
  static bool Free(Type h) { return CloseHandle(h) != 0; }
};

struct HandleTraits {  // threads, events, processes: "none" is null
  using Type = HANDLE;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return CloseHandle(h) != 0; }
};

struct FindHandleTraits {  // FindFirstFile
  using Type = HANDLE;
  static Type None() { return INVALID_HANDLE_VALUE; }
  static bool Free(Type h) { return FindClose(h) != 0; }
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return RegCloseKey(h) == ERROR_SUCCESS; }
};

struct LocalMemoryTraits {  // what the system allocated for us with LocalAlloc (FormatMessage)
  using Type = HLOCAL;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return LocalFree(h) == nullptr; }
};

struct MemoryDCTraits {  // CreateCompatibleDC
  using Type = HDC;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return DeleteDC(h) != 0; }
};

struct ModuleTraits {  // LoadLibrary
  using Type = HMODULE;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return FreeLibrary(h) != 0; }
};

template <typename H>
struct GdiTraits {
  using Type = H;
  static Type None() { return nullptr; }
  static bool Free(Type h) { return DeleteObject(h) != 0; }
};

using FileHandle = UniqueResource<FileHandleTraits>;
using Handle = UniqueResource<HandleTraits>;
using FindHandle = UniqueResource<FindHandleTraits>;
using RegKey = UniqueResource<RegKeyTraits>;
using LocalMemory = UniqueResource<LocalMemoryTraits>;
using MemoryDC = UniqueResource<MemoryDCTraits>;
using SocketHandle = UniqueResource<SocketTraits>;
using Module = UniqueResource<ModuleTraits>;
template <typename H>
using GdiObject = UniqueResource<GdiTraits<H>>;

// A window's DC (GetDC, or GetWindowDC for the frame), released at the end of the scope.
class WindowDC {
 public:
  explicit WindowDC(HWND wnd, bool wholeWindow = false)
      : wnd_(wnd), dc_(wholeWindow ? GetWindowDC(wnd) : GetDC(wnd)) {}
  ~WindowDC() {
    if (dc_) ReleaseDC(wnd_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND wnd_;
  HDC dc_;
};

// The screen's DC, for measuring text.
class ScreenDC : public WindowDC {
 public:
  ScreenDC() : WindowDC(nullptr) {}
};

// BeginPaint/EndPaint for one WM_PAINT.
class PaintDC {
 public:
  explicit PaintDC(HWND wnd) : wnd_(wnd), dc_(BeginPaint(wnd, &ps_)) {}
  ~PaintDC() { EndPaint(wnd_, &ps_); }
  PaintDC(const PaintDC&) = delete;
  PaintDC& operator=(const PaintDC&) = delete;
  HDC get() const { return dc_; }
  const PAINTSTRUCT& paint() const { return ps_; }

 private:
  HWND wnd_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// Selects an object into a DC for one scope.
class SelectIn {
 public:
  SelectIn(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
  ~SelectIn() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectIn(const SelectIn&) = delete;
  SelectIn& operator=(const SelectIn&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// COM on this thread for one scope; uninitialised only if the call succeeded.
class ComInit {
 public:
  explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
  ~ComInit() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

#else

struct FileDescriptorTraits {
  using Type = int;
  static Type None() { return -1; }
  static bool Free(Type h) { return ::close(h) == 0; }
};
using FileDescriptor = UniqueResource<FileDescriptorTraits>;
using SocketHandle = FileDescriptor;

struct IconvTraits {  // iconv_open says "none" with (iconv_t)-1
  using Type = iconv_t;
  static Type None() { return reinterpret_cast<iconv_t>(-1); }
  static bool Free(Type h) { return iconv_close(h) == 0; }
};
using IconvHandle = UniqueResource<IconvTraits>;

#endif

}  // namespace autoreg
