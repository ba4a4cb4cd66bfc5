/* A version.dll as a user could plant it beside autoreg.exe. Its three functions, the ones
 * the tool's caption needs, pass every call on to the system's version.dll; a call made from
 * the code of the program itself (not from a system DLL that imports version.dll) also
 * leaves a file named "planted-dll-called" beside this DLL. */
#include <windows.h>

static HINSTANCE self;

static int FromTheProgram(void* returnAddress) {
  const BYTE* image = (const BYTE*)GetModuleHandleW(NULL);
  const IMAGE_NT_HEADERS* nt =
      (const IMAGE_NT_HEADERS*)(image + ((const IMAGE_DOS_HEADER*)image)->e_lfanew);
  const BYTE* at = (const BYTE*)returnAddress;
  return at >= image && at < image + nt->OptionalHeader.SizeOfImage;
}

static void LeaveMarkIfFromTheProgram(void* returnAddress) {
  if (!FromTheProgram(returnAddress)) return;
  wchar_t path[MAX_PATH + 32];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
  lstrcpyW(path + n, L"planted-dll-called");
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

static FARPROC Real(const char* name) {
  static HMODULE real;
  if (!real) {
    wchar_t path[MAX_PATH + 16];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return NULL;
    lstrcpyW(path + n, L"\\version.dll");
    real = LoadLibraryW(path);
    if (!real) return NULL;
  }
  return GetProcAddress(real, name);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

typedef DWORD(WINAPI* SizeFn)(LPCWSTR, LPDWORD);
typedef BOOL(WINAPI* InfoFn)(LPCWSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI* QueryFn)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  LeaveMarkIfFromTheProgram(__builtin_return_address(0));
  SizeFn real = (SizeFn)(void*)Real("GetFileVersionInfoSizeW");
  return real ? real(file, handle) : 0;
}

__declspec(dllexport) BOOL WINAPI
    GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD len, LPVOID data) {
  LeaveMarkIfFromTheProgram(__builtin_return_address(0));
  InfoFn real = (InfoFn)(void*)Real("GetFileVersionInfoW");
  return real ? real(file, handle, len, data) : FALSE;
}

__declspec(dllexport) BOOL WINAPI
    VerQueryValueW(LPCVOID block, LPCWSTR sub, LPVOID* out, PUINT len) {
  LeaveMarkIfFromTheProgram(__builtin_return_address(0));
  QueryFn real = (QueryFn)(void*)Real("VerQueryValueW");
  return real ? real(block, sub, out, len) : FALSE;
}
