// Module loader: opens a module file, finds its entry and version query, and calls it.
#include "svHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef const char *(*svVersionQuery)(void);

// An opened module: its library handle, entry and optional version query.
struct svModule {
  void *handle;
  svMexEntry entry;
  svVersionQuery version;
};

namespace {

// x86 Windows modules export the entry under its decorated name.
#if defined(_WIN32) && !defined(_WIN64)
const char *const entryName = "_mexFunction";
#else
const char *const entryName = "mexFunction";
#endif

// Copies text into error (errorSize bytes, cut to fit), when there is room.
void reportOpenError(char *error, size_t errorSize, const std::string &text) {
  if (error == nullptr || errorSize == 0) return;
  std::snprintf(error, errorSize, "%s", text.c_str());
}

#if defined(_WIN32)
// Loads the library at path; its own folder is searched for the DLLs it needs.
void *openLibrary(const char *path, std::string *reason) {
  HMODULE h = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (h == nullptr) *reason = "cannot load " + std::string(path) + " (error " +
                              std::to_string(static_cast<unsigned long>(GetLastError())) + ")";
  return reinterpret_cast<void *>(h);
}

// Address of an exported symbol, NULL when absent.
void *findSymbol(void *handle, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

// Unloads the library.
void closeLibrary(void *handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
// Loads the library at path, resolving all its symbols now so a missing one shows here.
void *openLibrary(const char *path, std::string *reason) {
  void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char *why = dlerror();
    *reason = why ? why : ("cannot load " + std::string(path));
  }
  return h;
}

// Address of an exported symbol, NULL when absent.
void *findSymbol(void *handle, const char *name) { return dlsym(handle, name); }

// Unloads the library.
void closeLibrary(void *handle) { dlclose(handle); }
#endif

}  // namespace

// Opens the module at path and finds its entry; NULL with the reason in error on failure.
extern "C" svModule *svOpenModule(const char *path, char *error, size_t errorSize) {
  std::string reason;
  void *handle = openLibrary(path, &reason);
  if (handle == nullptr) {
    reportOpenError(error, errorSize, reason);
    return nullptr;
  }
  void *entry = findSymbol(handle, entryName);
  if (entry == nullptr) {
    closeLibrary(handle);
    reportOpenError(error, errorSize, std::string(path) + " exports no " + entryName);
    return nullptr;
  }
  svModule *module = static_cast<svModule *>(std::calloc(1, sizeof(svModule)));
  module->handle = handle;
  module->entry = reinterpret_cast<svMexEntry>(entry);
  module->version = reinterpret_cast<svVersionQuery>(findSymbol(handle, "mexVersion"));
  reportOpenError(error, errorSize, "");
  return module;
}

// The module's mexVersion answer, NULL when it exports none.
extern "C" const char *svModuleVersion(const svModule *module) {
  return module != nullptr && module->version != nullptr ? module->version() : nullptr;
}

// Calls the entry with max(nlhs, 1) empty output slots; on an error the matrices the
// call made, its stored outputs among them, are destroyed, so plhs holds only NULLs.
extern "C" int svCallModule(svModule *module, int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
  int slots = nlhs > 0 ? nlhs : 1;
  for (int i = 0; i < slots; ++i) plhs[i] = nullptr;
  return svHostInvoke(module->entry, nlhs, plhs, nrhs, prhs);
}

// Destroys plhs[0..count-1] and empties the slots.
extern "C" void svDestroyOutputs(int count, mxArray *plhs[]) {
  for (int i = 0; i < count; ++i) {
    mxDestroyArray(plhs[i]);
    plhs[i] = nullptr;
  }
}

// Unloads the module and frees its handle.
extern "C" void svCloseModule(svModule *module) {
  if (module == nullptr) return;
  closeLibrary(module->handle);
  std::free(module);
}
