/*
 * Maps platform module names to host shared libraries and keeps a table of the ones loaded.
 * find_module_file turns a name into a ".so" path, load dlopens it and registers it under g_mutex
 * or reuses its handle, DosQueryProcAddr finds exports by name through module_dl_handle, and
 * DosFreeModule drops one reference, calling dlclose only once the count reaches zero. Handle 0
 * stands for the running program itself.
 */
#include "dos/modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "dos/api.h"
#include "dos/drives.h"

namespace pl::dos {
namespace {

// One entry per distinct dlopen handle; references counts loads not yet matched by a
// DosFreeModule.
struct Module {
  void* dl = nullptr;
  int references = 0;
};

std::mutex g_mutex;
std::map<HMODULE, Module> g_modules;
// Starts at 1 because 0 means the program itself; handles only grow and are never handed out
// twice.
HMODULE g_next = 1;

// ASCII only: bytes outside a to z are left as they are.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The entry of dir equal to name but for case; the exact name wins.
std::optional<std::string> find_in(const std::string& dir, const std::string& name) {
  std::string exact = dir + "/" + name;
  struct stat st;
  if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return std::nullopt;
  // When several entries differ from name only in case, the first regular file that readdir yields
  // is taken.
  while (dirent* e = ::readdir(d.get())) {
    if (!same_name_ignoring_case(e->d_name, name)) continue;
    std::string path = dir + "/" + e->d_name;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::nullopt;
}

APIRET load(PSZ fail_name, ULONG fail_size, PCSZ module_name, PHMODULE phmod) {
  if (!module_name || !phmod) return ERROR_INVALID_PARAMETER;
  // Copies the module name into the caller's buffer, cut to fail_size - 1 bytes and always
  // terminated: with fail_size 4, "ABCDEF" gives "ABC".
  auto report = [&](APIRET rc) {
    if (fail_name && fail_size > 0) {
      size_t n = std::min<size_t>(std::strlen(module_name), fail_size - 1);
      std::memcpy(fail_name, module_name, n);
      fail_name[n] = '\0';
    }
    return rc;
  };
  auto file = find_module_file(module_name);
  if (!file) return report(ERROR_FILE_NOT_FOUND);
  // RTLD_NOW makes unresolved symbols fail here, reported as ERROR_BAD_FORMAT, rather than on a
  // later call.
  void* dl = ::dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) return report(ERROR_BAD_FORMAT);
  std::lock_guard lock(g_mutex);
  // dlopen of a library that is already open returns the same handle, so a match means the module
  // is already in the table; the extra dlopen count is then dropped and only the table's reference
  // count grows.
  for (auto& [handle, module] : g_modules) {
    if (module.dl == dl) {
      ++module.references;
      ::dlclose(dl);  // the table already holds one reference of its own
      *phmod = handle;
      return NO_ERROR;
    }
  }
  HMODULE handle = g_next++;
  g_modules[handle] = Module{dl, 1};
  *phmod = handle;
  return NO_ERROR;
}

}  // namespace

std::string program_dir() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  *slash = '\0';
  return path;
}

std::optional<std::string> find_module_file(std::string_view module_name) {
  std::string name(module_name);
  // ".DLL" anywhere in the name, in any case, cuts it there: "Foo.dll" becomes "Foo".
  size_t dll = upper(name).find(".DLL");
  if (dll != std::string::npos) name.resize(dll);
  if (name.empty() || name.size() >= CCHMAXPATH) return std::nullopt;

  size_t sep = name.find_last_of("\\/:");
  if (sep != std::string::npos) {
    HostPath dir;
    std::string dir_part = name.substr(0, sep + 1);
    if (resolve_path(dir_part, dir, Follow::yes) != NO_ERROR || !dir.exists) return std::nullopt;
    std::string base = name.substr(sep + 1);
    if (base.empty() || base == "..") return std::nullopt;
    return find_in(dir.host, base + ".so");
  }
  if (name == "." || name == "..") return std::nullopt;
  std::string file = name + ".so";
  if (auto found = find_in(program_dir(), file)) return found;
  if (const char* libpath = std::getenv("MIVOR_LIBPATH")) {
    std::string_view rest(libpath);
    while (!rest.empty()) {
      size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
      // Only absolute entries are searched: with "lib::/opt/x", only /opt/x is tried.
      if (dir.empty() || dir.front() != '/') continue;
      if (auto found = find_in(dir, file)) return found;
    }
  }
  return std::nullopt;
}

void* module_dl_handle(HMODULE hmod) {
  if (hmod == 0) {
    // Opened once per process; dlopen(nullptr) gives the program's own global symbols.
    static void* self = ::dlopen(nullptr, RTLD_NOW);
    return self;
  }
  std::lock_guard lock(g_mutex);
  auto it = g_modules.find(hmod);
  return it == g_modules.end() ? nullptr : it->second.dl;
}

}  // namespace pl::dos

using namespace pl::dos;

extern "C" APIRET DosLoadModule(PSZ pszName, ULONG cbName, PCSZ pszModname, PHMODULE phmod) {
  return api_call([&] { return load(pszName, cbName, pszModname, phmod); });
}

extern "C" APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PFN* ppfn) {
  return api_call([&]() -> APIRET {
    if (!ppfn) return ERROR_INVALID_PARAMETER;
    *ppfn = nullptr;
    void* dl = module_dl_handle(hmod);
    if (!dl) return ERROR_INVALID_HANDLE;
    // Exports are found by name only: host libraries carry no ordinals.
    if (!pszName || ordinal != 0) return ERROR_PROC_NOT_FOUND;
    void* sym = ::dlsym(dl, pszName);
    if (!sym) return ERROR_PROC_NOT_FOUND;
    *ppfn = reinterpret_cast<PFN>(sym);
    return NO_ERROR;
  });
}

extern "C" APIRET DosFreeModule(HMODULE hmod) {
  return api_call([&]() -> APIRET {
    void* closing = nullptr;
    {
      std::lock_guard lock(g_mutex);
      auto it = g_modules.find(hmod);
      if (it == g_modules.end()) return ERROR_INVALID_HANDLE;
      // The library is closed only after the lock is released.
      if (--it->second.references == 0) {
        closing = it->second.dl;
        g_modules.erase(it);
      }
    }
    if (closing) ::dlclose(closing);
    return NO_ERROR;
  });
}
