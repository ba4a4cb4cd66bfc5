#include "ui/shell.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include "common/wide.h"

namespace autoreg {
namespace {

// Owns one COM interface pointer.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (p_) p_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  I* operator->() const { return p_; }
  I* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  I** put() { return &p_; }
  void** put_void() { return reinterpret_cast<void**>(&p_); }

 private:
  I* p_ = nullptr;
};

class Bstr {
 public:
  explicit Bstr(const std::wstring& s)
      : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// The desktop's shell (Explorer, running as the signed-in user without elevation) opens the
// address for us, so the browser or viewer it starts is not an administrator's. The way
// there: the desktop's window among the shell's windows, its view, the view's automation
// object, and that object's application, which can run ShellExecute in Explorer's process.
bool OpenThroughDesktopShell(const std::wstring& target) {
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                              windows.put_void())))
    return false;
  VARIANT desktop;
  VariantInit(&desktop);
  desktop.vt = VT_I4;
  desktop.lVal = CSIDL_DESKTOP;
  VARIANT empty;
  VariantInit(&empty);
  long hwnd = 0;
  ComPtr<IDispatch> found;
  if (windows->FindWindowSW(&desktop, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, found.put()) !=
          S_OK ||
      !found)
    return false;
  ComPtr<IServiceProvider> services;
  if (FAILED(found->QueryInterface(IID_IServiceProvider, services.put_void()))) return false;
  ComPtr<IShellBrowser> browser;
  if (FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.put_void())))
    return false;
  ComPtr<IShellView> view;
  if (FAILED(browser->QueryActiveShellView(view.put())) || !view) return false;
  ComPtr<IDispatch> background;
  if (FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.put_void())))
    return false;
  ComPtr<IShellFolderViewDual> folderView;
  if (FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.put_void())))
    return false;
  ComPtr<IDispatch> application;
  if (FAILED(folderView->get_Application(application.put())) || !application) return false;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(application->QueryInterface(IID_IShellDispatch2, shell.put_void()))) return false;

  const Bstr file(target);
  VARIANT none;
  VariantInit(&none);  // VT_EMPTY: no arguments, no directory, the default verb
  VARIANT show;
  VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return SUCCEEDED(shell->ShellExecute(file.get(), none, none, none, show));
}

}  // namespace

bool ShellOpen(const std::string& target) {
  // Where there is no desktop shell to ask (another shell, or none), nothing is opened here:
  // whatever this elevated process started would run as administrator.
  return OpenThroughDesktopShell(Widen(target));
}

}  // namespace autoreg
